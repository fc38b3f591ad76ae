// The device commands' windows as the main window reaches them
// (IDeviceDialogs): the two text command windows (text and speech) and the
// firmware upgrade window, made once and kept hidden, and the modal dialogs
// opened with a device or a (kind, id) selection: 1 every device, 2 a group
// with its sub-groups, 3 one device.
//
// The Devices menu (CDeviceCommandMenu) opens them from the main window's
// menu bar with the device tree's selection; the superior-platform message
// window also opens from the View menu (SuperiorMessagesCommand).
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/services/IDeviceDialogs.h"
#include "client/services/IDeviceDialogsHost.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDlgCmdSend;
class CDlgDevInfo;
class CDlgDevSendMessage;
class CDlgJT809Event;
struct DevLoginMemory;
class CDlgEquipmentPromote;
class ICommandDialog;
class QWidget;

class CDeviceDialogs : public IDeviceDialogs {
public:
    // model: the client's model the dialogs show.
    // host: the device tree's selection, for the commands that name no
    // device (kept, not owned; null: none).
    explicit CDeviceDialogs(const CClientModel& model, IDeviceDialogsHost* host = nullptr);
    // The device tree's selection as (kind, id) through the host; (0, 0)
    // without one.
    std::pair<int, int> TreeSelection() const;
    ~CDeviceDialogs() override;
    const CClientModel& Model() const { return m_model; }
    // The parent of the kept windows and the modal dialogs.
    void SetParent(QWidget* parent) { m_parent = parent; }
    QWidget* Parent() const { return m_parent; }

    void AddJT809Message(_tagJT809Message* message) override;
    bool IsUploadDialogOpen() override;
    void OnUploadAlarmInfo(const _IDNAlarmInfo* record) override;
    void RunJT808Param(int deviceId) override;
    void RunParamConf(CVDvsDevice* device) override;
    void AddToEquipmentPromote(int kind, int id) override;
    bool ShowEquipmentPromote() override;
    void SendText(CVDvsDevice* device, const std::string& data) override;
    void RunDevInfo808(const std::string& idno) override;
    void ShowDevInfo(CVDvsDevice* device) override;
    bool ShowDevSendMessage() override;

    // The device tree's commands.
    void AddCmdSendTarget(int tts, int kind, int id) override;
    void RunJT808SendText(int kind, int id) override;
    // mode 0 the upload of files, 1 the POS terminal upgrade.
    void RunUploadDevFile(int mode, int kind, int id) override;
    int GetEquipmentPromoteDevType() override;
    void ResetEquipmentPromote() override;
    // The operator's password before a control command (oil, power,
    // reboot, format) to the tree's device.
    bool RunCtrlPassword(int deviceId, int commandKind, std::string* password) override;

    // Parameters of one device by its type: terminal or recorder.
    void OpenParamConfig(int deviceId);

    // The information of a device by its type: terminal or recorder.
    void OpenDevInfo(int deviceId);
    // The device tree's menu commands (the same names as the main window's
    // interface gives them); values are returned on OK.
    void RunFormatDisk(const std::string& idno) override;
    void RunModifyVehiInfo(CVDvsDevice* device) override;
    bool RunGpsInterval(int* seconds) override;
    bool RunDevUserInfo(std::string* user, std::string* password, bool* applyToOthers) override;
    void RunDevSendMsgModNum(int command, const std::string& user, const std::string& password) override;
    bool IsInDevSendMessage(int deviceId) override;
    void AddDevSendMessage(int command, int deviceId, const std::string& password, const std::string& user) override;
    void RunMotionDetect(int deviceId, int channel, const std::string& snapshotFile) override;
    void RunDev3gConfig(CVDvsDevice* device) override;
    void RunDev3gFlow(const std::vector<int>& deviceIds) override;
    bool RunJT808LocationTrack(int* intervalSeconds, int* validSeconds) override;
    bool RunJT808HumanAckAlarm(uint32_t alarmWord, uint32_t* acknowledged) override;
    bool RunJT808DeviceControl(int* choice, std::string* parameter) override;
    bool RunJT808VehicleControl(int* flag) override;
    bool RunJT808CallBack(int* mode, std::string* number) override;
    void RunJT808DriverIdentity(int deviceId) override;
    void RunJT808ZoneLine(int deviceId, bool remove) override;

    CDlgCmdSend* CmdSend(int tts);
    CDlgDevInfo* DevInfo();
    CDlgJT809Event* JT809Event();
    // The main window's command 32971 (View, superior-platform messages)
    // over the same window: hides it when visible, else shows it centred at
    // the front; checked while visible.
    ICommandDialog* SuperiorMessagesCommand();
    // The superior-platform message window exists and is visible.
    bool IsJT809Shown() const;
    CDlgDevSendMessage* DevSendMessage();
    CDlgEquipmentPromote* EquipmentPromote();

private:
    CClientModel m_model;
    QWidget* m_parent = nullptr;
    IDeviceDialogsHost* m_host;
    // The login the device tree remembers for the SMS commands.
    DevLoginMemory* LoginMemory();
    std::unique_ptr<DevLoginMemory> m_loginMemory;
    // Children of the parent: gone with it, else deleted here.
    QPointer<CDlgCmdSend> m_cmdSend[2];
    QPointer<CDlgEquipmentPromote> m_promote;
    QPointer<CDlgDevInfo> m_devInfo;
    QPointer<CDlgJT809Event> m_jt809;
    std::unique_ptr<ICommandDialog> m_superiorCommand;
    QPointer<CDlgDevSendMessage> m_sendMessage;
};

// Shows a kept window centred over parent when it was hidden, at the front.
void ShowCentred(QWidget* window, QWidget* parent);
