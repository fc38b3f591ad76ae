/*
 * Keeps one process-wide record of the current login and lets callers on different threads write
 * it and read it back through plain C functions. A setter stores its values under the record's
 * mutex, drops the lock and then reports itself as one text line to the trace callback, if one is
 * set. No call depends on an earlier one: the setters store their values whether or not the
 * library is initialised.
 */
#include "platform/livrane/Livrane.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct LivraneState {
    std::mutex mutex; // guards every field below
    bool initialised = false;
    uint32_t initValue = 0;
    std::string address;
    int port = 0;
    std::string sessionId;
    int linkAddrType = 0;
    LivraneTraceCallback trace = nullptr;
    void* traceUser = nullptr;
};

LivraneState& State()
{
    static LivraneState state;
    return state;
}

// Copies the callback and its user pointer under the lock but calls it after the lock is gone. The
// mutex is not recursive, so a callback that itself calls an IRP_ function would otherwise lock it
// twice on one thread.
void Trace(const std::string& line)
{
    LivraneTraceCallback trace;
    void* user;
    {
        std::lock_guard lock(State().mutex);
        trace = State().trace;
        user = State().traceUser;
    }
    if (trace)
        trace(line.c_str(), user);
}

std::string Cut(const char* text, size_t maxBytes)
{
    if (!text)
        return {};
    return std::string(text, strnlen(text, maxBytes));
}

} // namespace

int IRP_Initialize(uint32_t value)
{
    {
        std::lock_guard lock(State().mutex);
        State().initialised = true;
        State().initValue = value;
    }
    Trace("IRP_Initialize " + std::to_string(value));
    return 0;
}

int IRP_UnInitialize(void)
{
    {
        std::lock_guard lock(State().mutex);
        State().initialised = false;
        State().address.clear();
        State().port = 0;
        State().sessionId.clear();
    }
    Trace("IRP_UnInitialize");
    return 0;
}

int IRP_SetServerAddr(const char* address, int port)
{
    // 79 bytes plus the terminator fill exactly the 80 that IRP_GetLoginState writes; the session
    // id pairs 39 with 40 likewise.
    const std::string text = Cut(address, 79);
    {
        std::lock_guard lock(State().mutex);
        State().address = text;
        State().port = port;
    }
    Trace("IRP_SetServerAddr " + text + " " + std::to_string(port));
    return 0;
}

int IRP_SetSessionID(const char* sessionId)
{
    const std::string text = Cut(sessionId, 39);
    {
        std::lock_guard lock(State().mutex);
        State().sessionId = text;
    }
    Trace("IRP_SetSessionID " + text);
    return 0;
}

int IRP_SetLinkAddrType(int type)
{
    {
        std::lock_guard lock(State().mutex);
        State().linkAddrType = type;
    }
    Trace("IRP_SetLinkAddrType " + std::to_string(type));
    return 0;
}

int IRP_GetLoginState(char* address, int* port, char* sessionId, int* linkAddrType)
{
    std::lock_guard lock(State().mutex);
    if (address)
        snprintf(address, 80, "%s", State().address.c_str());
    if (port)
        *port = State().port;
    if (sessionId)
        snprintf(sessionId, 40, "%s", State().sessionId.c_str());
    if (linkAddrType)
        *linkAddrType = State().linkAddrType;
    return State().initialised ? 1 : 0;
}

void IRP_SetCallTrace(LivraneTraceCallback callback, void* user)
{
    std::lock_guard lock(State().mutex);
    State().trace = callback;
    State().traceUser = user;
}
