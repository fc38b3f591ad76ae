/*
 * Opens the device windows and dialogs for the menu, the device tree and the main window. Kept
 * windows are made on first use by their accessor, held in guarded pointers and then shown again
 * by ShowCentred, so their contents last from one call to the next. Modal dialogs live on the
 * stack instead: their inputs are set before DoModal, and results are copied out only when it
 * returns 1. The Open methods look a device up by id and choose between the JT808 dialog and the
 * other one by its type. SetParent has to come before the first window is made, since a kept
 * window takes its parent at creation.
 */
#include "client/device/CDeviceDialogs.h"

#include "client/core/LangMessageBox.h"
#include "client/device/CDlgDev3gFlow.h"
#include "client/device/CDlgDevChnMotionDetectConfig.h"
#include "client/device/CDlgDevInfo.h"
#include "client/device/CDlgDevInfo808.h"
#include "client/device/CDlgDevList.h"
#include "client/device/CDlgDevSms.h"
#include "client/device/CDlgEquipmentPromote.h"
#include "client/device/CDlgJT808Param.h"
#include "client/device/CDlgJT809Event.h"
#include "client/device/CDlgJt808ZoneLine.h"
#include "client/device/CDlgModifyVehiInfo.h"
#include "client/device/CDlgParamerConf.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/CDlgTextCommand.h"
#include "client/device/CDlgUploadDevFile.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceTypes.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/ICommandDialog.h"
#include "client/settings/widgets/SmallSettingsDialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTreeWidget>

void ShowCentred(QWidget* window, QWidget* parent)
{
    // Only a hidden window is moved, so one the user has placed stays where it is.
    if (window->isHidden()) {
        // The parent should be a top-level window, since only then is its geometry in screen
        // coordinates.
        const QRect area = parent ? parent->geometry() : window->screen()->availableGeometry();
        // Aligns the two centres. For a parent of 1920 x 1080 at (0, 0) the centre is (959, 539);
        // a window of 400 x 300 has its own at (199, 149), so it moves to (760, 390).
        window->move(area.center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// The model object is copied into a member, and Model returns that copy. The host is kept as a
// plain pointer and has to outlive this object.
CDeviceDialogs::CDeviceDialogs(const CClientModel& model, IDeviceDialogsHost* host) : m_model(model), m_host(host) {}

std::pair<int, int> CDeviceDialogs::TreeSelection() const
{
    return m_host ? m_host->DeviceTreeSelection() : std::pair<int, int>{0, 0};
}

CDeviceDialogs::~CDeviceDialogs()
{
    // A window already destroyed with its parent has cleared its guarded pointer, so deleting it
    // here does nothing. The windows go before the members do, so the send window never outlives
    // the login memory it was given.
    delete m_cmdSend[0];
    delete m_cmdSend[1];
    delete m_promote;
    delete m_devInfo;
    delete m_jt809;
    delete m_sendMessage;
}

void CDeviceDialogs::AddJT809Message(_tagJT809Message* message)
{
    CDlgJT809Event* window = JT809Event();
    // Each message also shows the window and brings it to the front, even if the user had hidden
    // it.
    window->AddMessage(message);
    ShowCentred(window, m_parent);
}

namespace {

// A toggle over the window that CDeviceDialogs keeps. It holds a plain pointer back to the object
// that owns it, so it must not be used after that object is gone.
class CSuperiorMessagesCommand : public ICommandDialog {
public:
    explicit CSuperiorMessagesCommand(CDeviceDialogs* dialogs) : m_dialogs(dialogs) {}
    void Run(QWidget* parent) override
    {
        // Makes the window if it does not exist yet, so the first run shows it. The parent given
        // here only serves for centring; the window itself belongs to the parent set in
        // CDeviceDialogs.
        CDlgJT809Event* window = m_dialogs->JT809Event();
        if (window->isVisible())
            window->hide();
        else
            ShowCentred(window, parent);
    }
    // Goes through IsJT809Shown and not JT809Event, so that asking for the state does not create
    // the window.
    bool IsVisible() override { return m_dialogs->IsJT809Shown(); }

private:
    CDeviceDialogs* m_dialogs;
};

} // namespace

bool CDeviceDialogs::IsJT809Shown() const
{
    return m_jt809 && m_jt809->isVisible();
}

ICommandDialog* CDeviceDialogs::SuperiorMessagesCommand()
{
    if (!m_superiorCommand)
        m_superiorCommand = std::make_unique<CSuperiorMessagesCommand>(this);
    // Still owned here: the caller gets the same pointer each time and must not delete it.
    return m_superiorCommand.get();
}

bool CDeviceDialogs::IsUploadDialogOpen()
{
    // The upload dialog is a local of RunUploadDevFile and no member points to it, so the dialog
    // class itself is asked for the open one.
    return CDlgUploadDevFile::OpenPosDialog() != nullptr;
}

void CDeviceDialogs::OnUploadAlarmInfo(const _IDNAlarmInfo* record)
{
    // A record that arrives while no such dialog is open is dropped here.
    if (CDlgUploadDevFile* dialog = CDlgUploadDevFile::OpenPosDialog())
        dialog->OnAlarmInfo(record);
}

void CDeviceDialogs::RunJT808Param(int deviceId)
{
    CDlgJT808Param dialog(m_model, m_parent);
    // The id is passed on without a lookup; OpenParamConfig is the way in that first checks that
    // the device exists.
    dialog.m_nDevId = deviceId;
    dialog.DoModal();
}

void CDeviceDialogs::RunParamConf(CVDvsDevice* device)
{
    if (!device)
        return;
    CDlgParamerConf dialog(m_model, m_parent);
    dialog.m_nDevId = device->GetId();
    dialog.DoModal();
}

void CDeviceDialogs::OpenParamConfig(int deviceId)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return;
    // Only this exact type gets the JT808 dialog; every other type gets the general one.
    if (device->GetDevType() == kDevTypeJT808)
        RunJT808Param(deviceId);
    else
        RunParamConf(device);
}

CDlgCmdSend* CDeviceDialogs::CmdSend(int tts)
{
    // Any value of tts other than 0 means the speech window. The reference lets the new window be
    // stored straight into its slot.
    QPointer<CDlgCmdSend>& window = m_cmdSend[tts ? 1 : 0];
    if (!window) {
        window = new CDlgCmdSend(m_model, tts ? 1 : 0, m_parent);
        // The flag makes it a separate top-level window although it has a parent, which still owns
        // it. It is set before the first show because changing window flags hides a visible
        // widget.
        window->setWindowFlag(Qt::Window);
    }
    return window.data();
}

CDlgEquipmentPromote* CDeviceDialogs::EquipmentPromote()
{
    if (!m_promote) {
        m_promote = new CDlgEquipmentPromote(m_model, m_parent);
        m_promote->setWindowFlag(Qt::Window);
    }
    return m_promote.data();
}

void CDeviceDialogs::AddCmdSendTarget(int tts, int kind, int id)
{
    CDlgCmdSend* window = CmdSend(tts);
    // Nothing here clears the targets of earlier calls, as the window is kept between them.
    window->AddDevices(kind, id);
    ShowCentred(window, m_parent);
}

void CDeviceDialogs::SendText(CVDvsDevice* device, const std::string& data)
{
    CDlgCmdSend* window = CmdSend(0);
    // A null device leaves the window's targets as they are, and empty data leaves its text as it
    // is. Nothing is sent here; the window is only filled and shown.
    if (device)
        window->AddDevice(device->GetId());
    if (!data.empty())
        window->TextEdit()->setText(QString::fromStdString(data));
    ShowCentred(window, m_parent);
}

void CDeviceDialogs::RunJT808SendText(int kind, int id)
{
    CDlgJT808SendTextInfo dialog(m_model, m_parent);
    dialog.m_nInitKind = kind;
    dialog.m_nInitId = id;
    dialog.DoModal();
}

void CDeviceDialogs::RunUploadDevFile(int mode, int kind, int id)
{
    // The dialog numbers its modes differently: the caller's 1 becomes 2, and any other value
    // becomes 1.
    CDlgUploadDevFile dialog(m_model, mode == 1 ? 2 : 1, m_parent);
    dialog.m_nInitKind = kind;
    dialog.m_nInitId = id;
    dialog.DoModal();
}

void CDeviceDialogs::AddToEquipmentPromote(int kind, int id)
{
    // Fills the window without showing it, making it hidden if need be; ShowEquipmentPromote
    // brings it up.
    EquipmentPromote()->AddDevices(kind, id);
}

bool CDeviceDialogs::ShowEquipmentPromote()
{
    CDlgEquipmentPromote* window = EquipmentPromote();
    // Read before the window is shown, otherwise the result would always be true. A window made by
    // this very call counts as not visible.
    const bool wasVisible = window->isVisible();
    ShowCentred(window, m_parent);
    return wasVisible;
}

int CDeviceDialogs::GetEquipmentPromoteDevType()
{
    const int type = EquipmentPromote()->ModelType();
    // A negative type from the window is returned as 0, so callers cannot tell the two apart.
    return type < 0 ? 0 : type;
}

void CDeviceDialogs::ResetEquipmentPromote()
{
    // A running upgrade keeps its list: the reset is then skipped without a message.
    if (!EquipmentPromote()->IsRunning())
        EquipmentPromote()->OnRemoveAll();
}

// ---- The kept windows and the information dialogs ----------------------------------------

CDlgDevInfo* CDeviceDialogs::DevInfo()
{
    if (!m_devInfo) {
        m_devInfo = new CDlgDevInfo(m_model, m_parent);
        m_devInfo->setWindowFlag(Qt::Window);
    }
    return m_devInfo.data();
}

CDlgJT809Event* CDeviceDialogs::JT809Event()
{
    if (!m_jt809) {
        m_jt809 = new CDlgJT809Event(m_parent);
        m_jt809->setWindowFlag(Qt::Window);
        // Set once, when the window is made. The function captures nothing, so it does not depend
        // on the lifetime of this object, and it hands the data pointer straight on to the library
        // call.
        m_jt809->SetReplyFunction(
            [](int command, const void* data, int length) { return VADERID_DoCBLoginData(command, data, length); });
    }
    return m_jt809.data();
}

CDlgDevSendMessage* CDeviceDialogs::DevSendMessage()
{
    if (!m_sendMessage) {
        m_sendMessage = new CDlgDevSendMessage(m_model, m_parent);
        m_sendMessage->setWindowFlag(Qt::Window);
        // The window borrows the memory, which is owned here. If the window goes with its parent
        // and is made again, the new one gets the same memory.
        m_sendMessage->SetLoginMemory(LoginMemory());
    }
    return m_sendMessage.data();
}

DevLoginMemory* CDeviceDialogs::LoginMemory()
{
    if (!m_loginMemory)
        m_loginMemory = std::make_unique<DevLoginMemory>();
    return m_loginMemory.get();
}

bool CDeviceDialogs::ShowDevSendMessage()
{
    CDlgDevSendMessage* window = DevSendMessage();
    // Taken before showing, as in ShowEquipmentPromote, so that the result tells the state before
    // the call.
    const bool wasVisible = window->isVisible();
    ShowCentred(window, m_parent);
    return wasVisible;
}

void CDeviceDialogs::ShowDevInfo(CVDvsDevice* device)
{
    if (!device)
        return;
    CDlgDevInfo* window = DevInfo();
    // The one window is reused: showing another device replaces the one shown before.
    window->ShowDevice(device->GetId());
    ShowCentred(window, m_parent);
}

void CDeviceDialogs::RunDevInfo808(const std::string& idno)
{
    CDlgDevInfo808 dialog(m_model, m_parent);
    dialog.m_idno = idno;
    dialog.DoModal();
}

void CDeviceDialogs::OpenDevInfo(int deviceId)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return;
    // The same split by type as in OpenParamConfig. The JT808 dialog is modal and finds its device
    // by idno, while the other is a kept window that takes the device id.
    if (device->GetDevType() == kDevTypeJT808)
        RunDevInfo808(device->GetIdno());
    else
        ShowDevInfo(device);
}

// ---- The device tree's menu commands ---------------------------------------------------------

bool CDeviceDialogs::RunCtrlPassword(int deviceId, int commandKind, std::string* password)
{
    CDlgSendCtrlSet dialog(m_model.devices, m_parent);
    dialog.m_deviceId = deviceId;
    dialog.m_commandKind = commandKind;
    // On cancel the caller's string is left untouched. On OK it receives the password in UTF-8.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *password = dialog.GetPassword().toStdString();
    return true;
}

void CDeviceDialogs::RunFormatDisk(const std::string& idno)
{
    CDlgFormatDisk dialog(m_model, m_parent);
    dialog.m_idno = idno;
    dialog.DoModal();
}

void CDeviceDialogs::RunModifyVehiInfo(CVDvsDevice* device)
{
    if (!device)
        return;
    CDlgModifyVehiInfo dialog(m_model, m_parent);
    dialog.m_pDevice = device;
    dialog.DoModal();
}

bool CDeviceDialogs::RunGpsInterval(int* seconds)
{
    CDlgDevGpsIntervalSet dialog(m_parent);
    // A result other than 1 means that the dialog was not confirmed, and the caller's value stays
    // as it was.
    if (dialog.DoModal() != 1)
        return false;
    *seconds = dialog.m_interval;
    return true;
}

bool CDeviceDialogs::RunDevUserInfo(std::string* user, std::string* password, bool* applyToOthers)
{
    CDlgDevUserInfo dialog(m_model, m_parent);
    const auto [kind, id] = TreeSelection();
    // The user and password are inputs as well as results, so both pointers must be valid. Without
    // a single device selected in the tree the id is 0.
    dialog.SetDevUser(kind == 3 ? id : 0, *user, *password);
    // A null pointer means that the caller has no use for the choice, so the dialog does not offer
    // it and nothing is written back.
    dialog.SetShowApplyOthers(applyToOthers != nullptr);
    if (dialog.DoModal() != 1)
        return false;
    *user = dialog.GetUserName();
    *password = dialog.GetPassword();
    if (applyToOthers)
        *applyToOthers = dialog.ApplyToOthers();
    return true;
}

void CDeviceDialogs::RunDevSendMsgModNum(int command, const std::string& user, const std::string& password)
{
    const auto [kind, id] = TreeSelection();
    // The device comes from the tree's selection, so with a group or nothing selected the call
    // ends silently. The menu's own number change does not pass through here, because it may act
    // on a device from the picker.
    if (kind != 3)
        return;
    CDlgDevSendMsgModNum dialog(m_model, m_parent);
    dialog.SetDevUser(id, user, password);
    dialog.m_command = command;
    dialog.DoModal();
}

bool CDeviceDialogs::IsInDevSendMessage(int deviceId)
{
    // Makes the window, still hidden, if it does not exist yet.
    QTreeWidget* list = DevSendMessage()->List();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == deviceId)
            return true;
    return false;
}

// The password comes before the user here, while SetDevUser takes the user first. Both are
// strings, so a swapped call would still compile.
void CDeviceDialogs::AddDevSendMessage(int command, int deviceId, const std::string& password, const std::string& user)
{
    CDlgDevSendMessage* window = DevSendMessage();
    window->SelectCommand(command);
    window->SetDevUser(deviceId, user, password);
    // Kind 3 adds just this one device; the rows already in the list are not cleared here.
    window->AddDevices(3, deviceId);
    ShowCentred(window, m_parent);
}

void CDeviceDialogs::RunMotionDetect(int deviceId, int channel, const std::string& snapshotFile)
{
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return;
    // Motion detection is a recorder's: a terminal's channel is refused.
    if (!IsOfKind(*device, DeviceKind::Recorder)) {
        ShowMessage(LangText(kTextNotARecorderNothingSent).arg(QString::fromStdString(device->GetName())), m_parent);
        return;
    }
    CDlgDevChnMotionDetectConfig dialog(m_model, m_parent);
    // The snapshot is made for the same device and channel as the dialog, so both have to change
    // together.
    dialog.SetChannel(deviceId, channel, MakeChannelSnapshot(m_model.devices, deviceId, channel, snapshotFile));
    dialog.DoModal();
}

void CDeviceDialogs::RunDev3gConfig(CVDvsDevice* device)
{
    if (!device)
        return;
    CDlgDev3gConfig dialog(m_parent);
    dialog.m_pDevice = device;
    dialog.DoModal();
}

void CDeviceDialogs::RunDev3gFlow(const std::vector<int>& deviceIds)
{
    CDlgDev3gFlowStatistic dialog(m_model, m_parent);
    // Only recorders count their traffic: no other device is listed.
    for (int id : deviceIds)
        if (CVDvsDevice* device = m_model.devices.FindDevice(id); device && IsOfKind(*device, DeviceKind::Recorder))
            dialog.m_devices[id] = device->GetInfo();
    dialog.DoModal();
}

bool CDeviceDialogs::RunJT808LocationTrack(int* intervalSeconds, int* validSeconds)
{
    CDlgJT808LocationTrack dialog(m_parent);
    // This dialog and the four after it follow one rule: the results are written only on OK, so
    // after false the caller must not read them unless it has set them itself.
    if (dialog.DoModal() != 1)
        return false;
    *intervalSeconds = dialog.m_interval;
    *validSeconds = dialog.m_validity;
    return true;
}

bool CDeviceDialogs::RunJT808HumanAckAlarm(uint32_t alarmWord, uint32_t* acknowledged)
{
    CDlgJt808HumanAckAlarm dialog(m_parent);
    // The alarm word goes in before the dialog runs; what comes back is a separate mask, not the
    // word itself.
    dialog.m_alarm = alarmWord;
    if (dialog.DoModal() != 1)
        return false;
    *acknowledged = dialog.m_mask;
    return true;
}

bool CDeviceDialogs::RunJT808DeviceControl(int* choice, std::string* parameter)
{
    CDlgJT808DeviceControl dialog(m_parent);
    if (dialog.DoModal() != 1)
        return false;
    *choice = dialog.m_command;
    *parameter = dialog.m_param;
    return true;
}

bool CDeviceDialogs::RunJT808VehicleControl(int* flag)
{
    CDlgJT808VehicleControl dialog(m_parent);
    if (dialog.DoModal() != 1)
        return false;
    *flag = dialog.m_flag;
    return true;
}

bool CDeviceDialogs::RunJT808CallBack(int* mode, std::string* number)
{
    CDlgJT808TelephoneCallBack dialog(m_parent);
    if (dialog.DoModal() != 1)
        return false;
    *mode = dialog.m_flag;
    *number = dialog.m_number;
    return true;
}

void CDeviceDialogs::RunJT808DriverIdentity(int deviceId)
{
    CDlgJt808DriverIndentity dialog(m_model, m_parent);
    // The device has to be set before the dialog runs. Its kind is not checked here; the menu does
    // that in RunOnDevice.
    dialog.SetDevice(deviceId);
    dialog.DoModal();
}

void CDeviceDialogs::RunJT808ZoneLine(int deviceId, bool remove)
{
    // Deleting and setting have separate dialogs with no common state here, so each gets the
    // device itself before it runs.
    if (remove) {
        CDlgJt808ZoneLineDelete dialog(m_model, m_parent);
        dialog.AddDevice(deviceId);
        dialog.DoModal();
    } else {
        CDlgJt808ZoneLine dialog(m_model, m_parent);
        dialog.AddDevice(deviceId);
        dialog.DoModal();
    }
}
