// The server client calls of the user-log page: the user-list download and
// the user-log query, behind a small interface so a fake can answer them.
// BrevantUserLogCalls() forwards to the VADERID_ functions.
// Callbacks run on the server client's threads.
#pragma once

#include "common/CUniqueHandle.h"
#include "serverclient/include/VaderId.h"

#include <cstdint>

// The user-list download's callbacks: (type, value) messages and (kind,
// 420-byte user record) data.
using UserListMsgCallback = void (*)(int type, int value, void* user);
using UserListDataCallback = void (*)(int kind, const void* record, void* user);

class IUserLogCalls {
public:
    virtual ~IUserLogCalls() = default;
    virtual int OpenUserList(VADERID_HANDLE* handle) = 0;
    virtual int SetUserListMsgCB(VADERID_HANDLE handle, void* user, UserListMsgCallback function) = 0;
    virtual int SetUserListDataCB(VADERID_HANDLE handle, void* user, UserListDataCallback function) = 0;
    virtual int StartUserList(VADERID_HANDLE handle) = 0;
    // Stops the download, then closes it.
    virtual int EndUserList(VADERID_HANDLE handle) = 0;

    virtual int OpenLogQuery(VADERID_HANDLE* handle, int page, int pageSize) = 0;
    virtual int SetLogMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function) = 0;
    virtual int SetLogDataCB(VADERID_HANDLE handle, void* user, OtherNomalDataCallback function) = 0;
    virtual int StartLogQuery(VADERID_HANDLE handle, const uint32_t* userIds, int count, const uint32_t* beginPair,
                              const uint32_t* endPair) = 0;
    // Stops the query, then closes it.
    virtual int EndLogQuery(VADERID_HANDLE handle) = 0;
};

// Sole owner of one session the calls opened (the user list's download or
// a log query): ended through the same calls when it goes or is reset, so
// the page never pairs an open with its end by hand.
template <int (IUserLogCalls::*End)(VADERID_HANDLE)>
using CUserLogSession = CUniqueCallsHandle<IUserLogCalls, VADERID_HANDLE, End>;

// The server client library's calls (process-wide object).
IUserLogCalls& BrevantUserLogCalls();

// Record sizes the page copies.
constexpr int kUserRecordBytes = 420;
constexpr int kUserLogRowBytes = 96;
