// The information and live status of one recorder: its device record and
// the status it reports through the server (firmware, model, disks,
// mobile and WiFi modules, channel states). Made once by the main window,
// kept hidden and shown for a device; a device dropped on it is shown.
// User-interface thread only.
#pragma once

#include "client/device/CDeviceRows.h"
#include "client/device/CommandReplies.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/model/CClientModel.h"

#include <string>

class QLabel;
class QLineEdit;
class QTreeWidget;

class CDlgDevInfo : public CDeviceDropDialog {
public:
    explicit CDlgDevInfo(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgDevInfo() override;

    // Nothing happens for a device the model does not hold.
    void ShowDevice(int deviceId);
    void OnRefresh();
    void AddDevices(int kind, int id) override;

    const std::string& Idno() const { return m_idno; }
    QLabel* Status() const { return m_status; }
    QLineEdit* FieldOf(int control) const;
    QTreeWidget* Disks() const { return m_disks; }
    QTreeWidget* Channels() const { return m_channels; }

    static void OnReplyCB(_IDNMngCmdMsg* message, void* user);

protected:
    bool event(QEvent* event) override;

private:
    friend class CPostedAccess;
    void OnPosted(CCommandReply<CDlgDevInfo> reply) { OnReply(reply.message.get()); }
    void OnReply(const _IDNMngCmdMsg* message);
    void ClearStatus();

    CClientModel m_model;
    std::string m_idno;
    DeviceStatus m_last;
    QLabel* m_status;
    QTreeWidget* m_disks;
    QTreeWidget* m_channels;
    CLiveTargetScope m_live;
};
