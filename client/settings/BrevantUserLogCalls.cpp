/*
 * Passes the user-log page's calls straight to the server client library and keeps no state
 * between them. Both kinds of session run alike: an open fills in the handle, the setters and the
 * start take it, and an end gives it up. Results come back unchanged, except that the two ends
 * answer 0 whatever happened.
 */
#include "client/settings/IUserLogCalls.h"
#include "serverclient/include/VaderIdHandles.h"

namespace {

class CBrevantUserLogCalls final : public IUserLogCalls {
public:
    int OpenUserList(VADERID_HANDLE* handle) override { return VADERID_USROpenDownUsrList(handle, 0, -1); }
    int SetUserListMsgCB(VADERID_HANDLE handle, void* user, UserListMsgCallback function) override
    {
        // The cast turns off the compiler's check of the signature, so a change to
        // UserListMsgCallback has to be matched with the library's by hand.
        return VADERID_USRSetDownUsrMsgCB(handle, user, reinterpret_cast<VADERID_UNUSED_CALLBACK>(function));
    }
    int SetUserListDataCB(VADERID_HANDLE handle, void* user, UserListDataCallback function) override
    {
        return VADERID_USRSetDownUsrDataCB(handle, user, reinterpret_cast<VADERID_UNUSED_CALLBACK>(function));
    }
    int StartUserList(VADERID_HANDLE handle) override { return VADERID_USRStartDownUsrList(handle); }
    int EndUserList(VADERID_HANDLE handle) override
    {
        vaderid::EndDownUsrList(handle);
        // The 0 fills the int return that CUserLogSession demands of its End member.
        return 0;
    }

    int OpenLogQuery(VADERID_HANDLE* handle, int page, int pageSize) override
    {
        return VADERID_OpenUsrLogQueryEx(handle, page, pageSize);
    }
    int SetLogMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function) override
    {
        return VADERID_SetUsrLogMsgCB(handle, user, function);
    }
    int SetLogDataCB(VADERID_HANDLE handle, void* user, OtherNomalDataCallback function) override
    {
        return VADERID_SetUsrLogDataCB(handle, user, function);
    }
    int StartLogQuery(VADERID_HANDLE handle, const uint32_t* userIds, int count, const uint32_t* beginPair,
                      const uint32_t* endPair) override
    {
        return VADERID_StartUsrLogQuery(handle, userIds, count, beginPair, endPair);
    }
    int EndLogQuery(VADERID_HANDLE handle) override
    {
        vaderid::EndUsrLogQuery(handle);
        return 0;
    }
};

} // namespace

IUserLogCalls& BrevantUserLogCalls()
{
    static CBrevantUserLogCalls calls;
    return calls;
}
