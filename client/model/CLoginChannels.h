// The server channels the client keeps open for a login: the status poll,
// the alarm subscription and the server's messages of the command channel.
//
// Each channel is an RAII handle over the server client library's C calls:
// the constructor opens it, the destructor stops and closes it (a handle
// that holds nothing does nothing). Handles move, never copy, so a channel
// is closed exactly once. CLoginChannels owns the three for one login:
// made when the main window starts, destroyed when it shuts down, closing
// them in the reverse order of their opening (no status batch for a device
// list the alarm channel has dropped, no server message once both are gone).
//
// Threads: open, start, the device lists and the close run on the
// user-interface thread; the callbacks run on the library's threads, so
// their users copy and post (platform/ui). Closing a channel joins its
// thread: once a handle is closed its callback no longer runs.
#pragma once

#include "serverclient/include/VaderId.h"

#include <utility>

// One channel of the library: OpenFn makes the handle, StopFn ends its
// thread, CloseFn frees it.
template <int (*OpenFn)(VADERID_HANDLE*), int (*StartFn)(VADERID_HANDLE), int (*StopFn)(VADERID_HANDLE),
          int (*CloseFn)(VADERID_HANDLE)>
class CVaderChannel {
public:
    // Holds no channel.
    CVaderChannel() = default;
    // Opens a channel (not started); Get() is null when the library refused.
    static CVaderChannel Open()
    {
        CVaderChannel channel;
        if (OpenFn(&channel.m_handle) != 0)
            channel.m_handle = nullptr;
        return channel;
    }
    ~CVaderChannel() { Close(); }
    CVaderChannel(CVaderChannel&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    CVaderChannel& operator=(CVaderChannel&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    CVaderChannel(const CVaderChannel&) = delete;
    CVaderChannel& operator=(const CVaderChannel&) = delete;

    VADERID_HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    // 0 when the channel's thread started.
    int Start() const { return m_handle ? StartFn(m_handle) : 1; }
    // Stops its thread and frees the handle; the handle holds nothing then.
    void Close()
    {
        if (!m_handle)
            return;
        StopFn(m_handle);
        CloseFn(m_handle);
        m_handle = nullptr;
    }

private:
    VADERID_HANDLE m_handle = nullptr;
};

using CStatusPollChannel =
    CVaderChannel<&VADERID_VSOpenVehiStatus, &VADERID_VSStartVSChan, &VADERID_VSStopVSChan, &VADERID_VSCloseVehiStatus>;
using CAlarmChannel =
    CVaderChannel<&VADERID_VAOpenVehiAlarm, &VADERID_VAStartVAChan, &VADERID_VAStopVAChan, &VADERID_VACloseVehiAlarm>;

// The command channel's pushed messages go to one callback at a time: the
// registration holds it and takes it back when it goes.
class CServerMessageRegistration {
public:
    CServerMessageRegistration() = default;
    CServerMessageRegistration(void* user, MngCmdMsgCallback function);
    ~CServerMessageRegistration() { Reset(); }
    CServerMessageRegistration(CServerMessageRegistration&& other) noexcept
        : m_registered(std::exchange(other.m_registered, false))
    {
    }
    CServerMessageRegistration& operator=(CServerMessageRegistration&& other) noexcept;
    CServerMessageRegistration(const CServerMessageRegistration&) = delete;
    CServerMessageRegistration& operator=(const CServerMessageRegistration&) = delete;

    bool IsRegistered() const { return m_registered; }
    // No callback from here on.
    void Reset();

private:
    bool m_registered = false;
};

class CLoginChannels {
public:
    // Where each channel's callbacks go. A null function leaves that
    // callback out; a null status function leaves the poll closed, a null
    // alarm function the alarm channel, a null message function the
    // server's messages.
    struct Callbacks {
        void* statusUser = nullptr;
        VehiStatusCallback status = nullptr;
        // The service records (damage and maintenance) of the poll.
        DisOnlineStatusCallback service = nullptr;
        void* alarmUser = nullptr;
        AlarmInfoCallback alarm = nullptr;
        void* messageUser = nullptr;
        MngCmdMsgCallback message = nullptr;
    };

    // Opens and starts the alarm channel, then the status poll, then takes
    // the server's messages. The poll asks for no device until
    // SetDevices names them.
    explicit CLoginChannels(const Callbacks& callbacks);
    // Closes them in reverse: the messages, the poll, the alarm channel.
    ~CLoginChannels();
    CLoginChannels(const CLoginChannels&) = delete;
    CLoginChannels& operator=(const CLoginChannels&) = delete;

    // The devices (count identity numbers of 32 bytes) the poll asks about
    // and the alarm channel subscribes to.
    void SetDevices(const char* idnos, int count);
    // Closes every channel now, in the destructor's order (idempotent).
    void Close();

    bool IsStatusPollOpen() const { return static_cast<bool>(m_status); }
    bool IsAlarmChannelOpen() const { return static_cast<bool>(m_alarm); }
    bool IsTakingMessages() const { return m_messages.IsRegistered(); }

private:
    CAlarmChannel m_alarm;
    CStatusPollChannel m_status;
    CServerMessageRegistration m_messages;
};
