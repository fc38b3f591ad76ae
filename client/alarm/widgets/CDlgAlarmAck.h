// The alarm acknowledgement dialog: shows the newest unacknowledged alarm
// of the event pane with its details; OK acknowledges it with the server,
// and each acknowledgement reply (which the main window hands to
// LoadCurrentAlarm) shows the next pending alarm or closes the dialog.
// User-interface thread only.
#pragma once

#include "client/services/IAlarmAckDialog.h"

#include <QDialog>

#include <functional>

class CVMgrDevice;
class IEventPane;
class QLineEdit;
class QPlainTextEdit;
struct _IDNAlarmInfo;

class CDlgAlarmAck : public QDialog, public IAlarmAckDialog {
public:
    // Sends the acknowledgement of a record; 0 when the command was queued.
    using AckFn = std::function<int(const _IDNAlarmInfo* record)>;
    // devices: the device model the alarm's vehicle is looked up in;
    // register: called with this dialog at start and with null at the end.
    CDlgAlarmAck(CVMgrDevice& devices, IEventPane* eventPane, AckFn ack,
                 std::function<void(IAlarmAckDialog*)> registerDialog, QWidget* parent = nullptr);
    ~CDlgAlarmAck() override;

    void LoadCurrentAlarm() override;
    // The OK button: acknowledges the shown alarm once.
    void OnOK();
    const void* CurrentAlarm() const { return m_current; }
    QString FieldText(int id) const;

private:
    void Show(const _IDNAlarmInfo& record);
    void Unregister();

    CVMgrDevice& m_devices;
    IEventPane* m_eventPane;
    AckFn m_ack;
    std::function<void(IAlarmAckDialog*)> m_register;
    const void* m_current = nullptr;
    int m_currentKey = 0; // the pane's key of the alarm shown
    bool m_registered = false;
};
