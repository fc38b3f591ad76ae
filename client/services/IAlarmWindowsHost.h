// What the alarm windows of a login session (the alarm pane, the alarm
// video window, the acknowledgement dialog and the linkage dialog's host)
// ask of the main window, in one object the client's start hands to them.
// User-interface thread only.
#pragma once

#include "client/services/IAlarmAckHost.h"
#include "client/services/IAlarmPaneHost.h"
#include "client/services/IAlarmVideoHost.h"

#include <string>

class IAlarmListModel;

class IAlarmWindowsHost : public IAlarmPaneHost, public IAlarmVideoHost, public IAlarmAckHost {
public:
    // The main window's alarm-sound folder, ending in '/'; empty while no
    // main window exists.
    virtual std::string AlarmWavFolder() = 0;
    // Plays a file once through the main window's alarm sound; false when
    // it cannot (or no main window exists).
    virtual bool PlayAlarmSound(const std::string& path) = 0;
    // The alarm list whose pending alarms the acknowledgement shows.
    virtual IAlarmListModel* AlarmList() = 0;
};
