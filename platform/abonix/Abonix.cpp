/*
 * Keeps one login state for the whole process and an optional trace callback, all behind a single
 * mutex. The calls that change the login state do so under the lock, release it and then report
 * themselves through Trace. Reading the state returns a copy, and neither that nor setting the
 * callback is traced.
 */
#include "platform/abonix/Abonix.h"

#include <cstring>
#include <mutex>

namespace {

struct AbonixState {
    std::mutex mutex; // guards every field below
    AbonixLoginState login;
    AbonixTraceCallback trace = nullptr;
    void* traceUser = nullptr;
};

AbonixState& State()
{
    static AbonixState state;
    return state;
}

void Trace(const std::string& line)
{
    AbonixTraceCallback trace;
    void* user;
    {
        // Copies the pair together and calls it unlocked, so a callback may use these functions
        // without deadlocking. A callback just replaced may therefore still run once more.
        std::lock_guard lock(State().mutex);
        trace = State().trace;
        user = State().traceUser;
    }
    if (trace)
        trace(line.c_str(), user);
}

} // namespace

int ABX_Initialize(uint32_t value)
{
    {
        std::lock_guard lock(State().mutex);
        State().login.initialised = true;
        State().login.initValue = value;
    }
    Trace("ABX_Initialize " + std::to_string(value));
    return 0;
}

int ABX_UnInitialize()
{
    {
        std::lock_guard lock(State().mutex);
        State().login = AbonixLoginState{};
    }
    Trace("ABX_UnInitialize");
    return 0;
}

int ABX_SetSessionID(const char* sessionId)
{
    // Null becomes an empty id; a longer text is cut to its first 39 bytes.
    const std::string text = sessionId ? std::string(sessionId, strnlen(sessionId, 39)) : std::string();
    {
        std::lock_guard lock(State().mutex);
        State().login.sessionId = text;
    }
    Trace("ABX_SetSessionID " + text);
    return 0;
}

AbonixLoginState ABX_GetLoginState()
{
    std::lock_guard lock(State().mutex);
    return State().login;
}

void ABX_SetCallTrace(AbonixTraceCallback callback, void* user)
{
    std::lock_guard lock(State().mutex);
    State().trace = callback;
    State().traceUser = user;
}
