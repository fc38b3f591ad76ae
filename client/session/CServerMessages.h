// The main window's handling of the server's command-result messages (the
// records the command channel pushes outside a request): parameter,
// control, GPS-interval and terminal-message results as notices and event
// lines, and alarm acknowledgement replies to the event pane. No widgets:
// what it shows goes through IServerMessageHost. User-interface thread only.
#pragma once

#include "serverclient/include/VaderId.h"

#include <string>

class CVDvsDevice;
class CVMgrDevice;
class IEventPane;

// What the messages show and whom they tell.
class IServerMessageHost {
public:
    virtual ~IServerMessageHost() = default;
    // A notice at the corner of the screen.
    virtual void ShowPopupMessage(const std::string& text, const std::string& title) = 0;
    virtual void AddEventLine(int kind, const std::string& text, bool warning) = 0;
    // An acknowledgement reply arrived (the open acknowledgement dialog
    // shows the current alarm again).
    virtual void OnAlarmAckReplied() = 0;
};

class CServerMessages {
public:
    // devices, events and host are kept (they outlive this object).
    CServerMessages(CVMgrDevice& devices, IEventPane& events, IServerMessageHost& host)
        : m_devices(devices), m_events(events), m_host(host)
    {
    }
    // One message by its kind; a message about a device not in the list
    // shows nothing (but kind 6, which names none, and 21).
    void Handle(const _IDNMngCmdMsg& message);

private:
    void HandleControlResult(const _IDNMngCmdMsg& message, CVDvsDevice* device);
    void HandleGpsIntervalResult(const _IDNMngCmdMsg& message, CVDvsDevice* device);
    void HandleTerminalMessageResult(const _IDNMngCmdMsg& message, CVDvsDevice* device);
    void CommandNotice(const std::string& title, CVDvsDevice* device, bool failed, const std::string& errorText);

    CVMgrDevice& m_devices;
    IEventPane& m_events;
    IServerMessageHost& m_host;
};
