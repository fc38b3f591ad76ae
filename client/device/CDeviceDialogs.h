// The device commands' windows as the main window reaches them
// (IDeviceDialogs): the two text command windows (text and speech) and the
// firmware upgrade window, made once and kept hidden, and the modal dialogs
// opened with a device or a (kind, id) selection: 1 every device, 2 a group
// with its sub-groups, 3 one device.
//
// The Devices menu (InstallDeviceMenu) opens them from the main window's
// menu bar with the device tree's selection.
// User-interface thread only.
#pragma once

#include "device/IDeviceDialogs.h"

#include <QPointer>

#include <functional>

class CDlgCmdSend;
class CDlgEquipmentPromote;
class QMainWindow;
class QWidget;

class CDeviceDialogs : public IDeviceDialogs {
public:
    CDeviceDialogs();
    ~CDeviceDialogs() override;
    // The parent of the kept windows and the modal dialogs.
    void SetParent(QWidget* parent) { m_parent = parent; }

    void AddJT809Message(_tagJT809Message* message) override;
    bool IsUploadDialogOpen() override;
    void OnUploadAlarmInfo(const _IDNAlarmInfo* record) override;
    void RunJT808Param(int deviceId) override;
    void RunParamConf(CVDvsDevice* device) override;
    void AddToEquipmentPromote(int kind, int id) override;
    bool ShowEquipmentPromote() override;
    void SendText(CVDvsDevice* device, const std::string& data) override;
    void SendSpeech(CVDvsDevice* device, const std::string& data) override;

    // The device tree's commands.
    void AddCmdSendTarget(int tts, int kind, int id);
    void RunJT808SendText(int kind, int id);
    // mode 0 the upload of files, 1 the POS terminal upgrade.
    void RunUploadDevFile(int mode, int kind, int id);
    int GetEquipmentPromoteDevType();
    void ResetEquipmentPromote();

    // Parameters of one device by its type: terminal or recorder.
    void OpenParamConfig(int deviceId);

    CDlgCmdSend* CmdSend(int tts);
    CDlgEquipmentPromote* EquipmentPromote();

private:
    QWidget* m_parent = nullptr;
    // Children of the parent: gone with it, else deleted here.
    QPointer<CDlgCmdSend> m_cmdSend[2];
    QPointer<CDlgEquipmentPromote> m_promote;
};

// Adds the Devices menu to the window's menu bar. selection gives the
// device tree's selection as (kind, id); openParamConfig opens the
// parameters of a device by its type.
void InstallDeviceMenu(QMainWindow* window, CDeviceDialogs* dialogs, std::function<std::pair<int, int>()> selection);
