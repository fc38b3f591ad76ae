// The server client calls of the user-log page: the user-list download and
// the user-log query, behind a small interface so a fake can answer them.
// BrevantUserLogCalls() forwards to the VADERID_ functions.
// Callbacks run on the server client's threads.
#pragma once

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
    virtual int StopUserList(VADERID_HANDLE handle) = 0;
    virtual int CloseUserList(VADERID_HANDLE handle) = 0;

    virtual int OpenLogQuery(VADERID_HANDLE* handle, int page, int pageSize) = 0;
    virtual int SetLogMsgCB(VADERID_HANDLE handle, void* user, QueryMsgCallback function) = 0;
    virtual int SetLogDataCB(VADERID_HANDLE handle, void* user, OtherNomalDataCallback function) = 0;
    virtual int StartLogQuery(VADERID_HANDLE handle, const uint32_t* userIds, int count, const uint32_t* beginPair,
                              const uint32_t* endPair) = 0;
    virtual int StopLogQuery(VADERID_HANDLE handle) = 0;
    virtual int CloseLogQuery(VADERID_HANDLE handle) = 0;
};

// The server client library's calls (process-wide object).
IUserLogCalls& BrevantUserLogCalls();

// Record sizes the page copies.
constexpr int kUserRecordBytes = 420;
constexpr int kUserLogRowBytes = 96;
