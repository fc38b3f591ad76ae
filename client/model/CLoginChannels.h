// The server channels the client keeps open for a login: the status poll,
// the alarm subscription and the server's messages of the command channel.
//
// Each channel is an owner of the server client library's family
// (CStatusPollChannel, CAlarmChannel of VaderIdHandles.h): opened here, it
// is stopped and closed when it goes (one that holds nothing does nothing).
// Handles move, never copy, so a channel is closed exactly once. CLoginChannels owns the three for one login:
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
#include "serverclient/include/VaderIdHandles.h"
#include "serverclient/include/VaderIdLife.h"

#include <utility>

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
    // The command channel's pushed messages go to one callback at a time:
    // the registration holds it and takes it back when it goes.
    CServerMessageRegistration m_messages;
};
