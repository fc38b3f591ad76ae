// What the alarm windows ask of the main window while it exists: the
// device tree leads to a device, the alarm video mode and restore, the
// acknowledgement through the event pane and the open acknowledgement
// dialog, the alarm-sound folder and a test play. Before and after the main window every call does nothing (an
// acknowledgement is not sent).
//
// User-interface thread only.
#pragma once

#include "client/services/IAlarmWindowsHost.h"

class CZuqClientDlg;

class CAlarmWindowsHost : public IAlarmWindowsHost {
public:
    // current: the main window while it exists (null before and after);
    // kept, not owned, it outlives the host.
    explicit CAlarmWindowsHost(CZuqClientDlg** current) : m_current(current) {}

    void LocateDevice(int deviceId) override;
    void SetAlarmVideoMode(bool on) override;
    void RestoreMainWindow() override;
    int SendAlarmAck(const _IDNAlarmInfo* record) override;
    void SetAlarmAckDialog(IAlarmAckDialog* dialog) override;
    std::string AlarmWavFolder() override;
    bool PlayAlarmSound(const std::string& path) override;
    IAlarmListModel* AlarmList() override;

private:
    CZuqClientDlg** m_current;
};
