// The alarm acknowledgement dialog: shows the newest unacknowledged alarm
// of the alarm list with its details; OK acknowledges it with the server,
// and each acknowledgement reply (which the main window hands to
// LoadCurrentAlarm) shows the next pending alarm or closes the dialog.
// User-interface thread only.
#pragma once

#include "client/services/IAlarmAckDialog.h"
#include "client/services/IAlarmAckHost.h"

#include <QDialog>

class CVMgrDevice;
class IAlarmListModel;
class IFormatLookup;
class QLineEdit;
class QPlainTextEdit;
struct _IDNAlarmInfo;

class CDlgAlarmAck : public QDialog, public IAlarmAckDialog {
public:
    // devices: the device model the alarm's vehicle is looked up in;
    // lookup: the alarm texts' look-ups (both outlive the dialog); host:
    // sends the acknowledgements and is told this dialog at start and null
    // at the end (kept, not owned; null: nothing is sent or told).
    CDlgAlarmAck(CVMgrDevice& devices, const IFormatLookup& lookup, IAlarmListModel* alarms, IAlarmAckHost* host,
                 QWidget* parent = nullptr);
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
    const IFormatLookup& m_lookup;
    IAlarmListModel* m_alarms;
    IAlarmAckHost* m_host;
    const void* m_current = nullptr;
    int m_currentKey = 0; // the list's key of the alarm shown
    bool m_registered = false;
};
