// The device commands' windows on the main window's interface and their
// entries in the Devices menu.
#include "client/device/CDeviceDialogs.h"
#include "client/device/CDlgDev3gFlow.h"
#include "client/device/CDlgDevInfo.h"
#include "client/device/CDlgDevInfo808.h"
#include "client/device/CDlgDevList.h"
#include "client/device/CDlgDevSms.h"
#include "client/device/CDlgJT809Event.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceTypes.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CVMgrDevice.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace devkit;

// Creates the window on the first request and returns the same one for as long as m_devInfo still
// holds it, so repeated calls don't stack up windows. Qt::Window gives a widget that has a parent
// its own top-level frame.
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
        // Installed together with the window, so no caller of JT809Event() gets one without its
        // reply path. The lambda passes the result of VADERID_DoCBLoginData back to the window
        // unchanged.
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
        // The window gets a plain pointer while m_loginMemory keeps ownership, so the memory must
        // not be reset while the window can still use it.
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

// Returns whether the window was already open before this call. The state has to be read before
// ShowCentred, which would otherwise make the answer meaningless.
bool CDeviceDialogs::ShowDevSendMessage()
{
    CDlgDevSendMessage* window = DevSendMessage();
    const bool wasVisible = window->isVisible();
    ShowCentred(window, m_parent);
    return wasVisible;
}

void CDeviceDialogs::ShowDevInfo(CVDvsDevice* device)
{
    if (!device)
        return;
    CDlgDevInfo* window = DevInfo();
    // The device is set before the window is shown, and a window that is already open is switched
    // over to the new device.
    window->ShowDevice(device->GetId());
    ShowCentred(window, m_parent);
}

// The dialog lives on the stack and runs modally, so the idno must be set before DoModal, and the
// call returns only once the dialog has closed.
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
    // JT/T 808 terminals get the modal dialog, addressed by idno; other device types share the one
    // lasting window, addressed by id.
    if (device->GetDevType() == kDevTypeJT808)
        RunDevInfo808(device->GetIdno());
    else
        ShowDevInfo(device);
}

// Order matters here: the platform, flow statistic and SMS commands come before the null check
// because they also work without a device. Everything after it needs one, and an unknown id is
// dropped silently.
void CDeviceDialogs::RunDeviceCommand(int command, int deviceId, int channel)
{
    (void)channel;
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (command == kCmdJT809) {
        ShowCentred(JT809Event(), m_parent);
        return;
    }
    if (command == kCmdFlowStatistic) {
        // Every recorder of the model, or the one chosen.
        CDlgDev3gFlowStatistic dialog(m_model, m_parent);
        CVMgrDevice::DeviceInfoMap all;
        m_model.devices.GetAllDevices(&all);
        // If the id matched no device, the whole map goes to the dialog; otherwise just the entry
        // with that id does.
        for (const auto& [id, info] : all)
            if (!device || id == deviceId)
                dialog.m_devices[id] = info;
        dialog.DoModal();
        return;
    }
    if (command == kCmdSmsSend) {
        CDlgDevSendMessage* window = DevSendMessage();
        // Without a device the window opens with whatever login and recipients it already holds.
        // With one, an empty stored user name becomes "admin", while the password is passed on as
        // stored, even if empty.
        if (device) {
            std::string user, password;
            m_model.userInfo.Get(deviceId, &user, &password);
            window->SetDevUser(deviceId, user.empty() ? "admin" : user, password);
            window->AddDevices(3, deviceId);
        }
        ShowCentred(window, m_parent);
        return;
    }
    if (!device)
        return;
    switch (command) {
    case kCmdDevInfo:
        OpenDevInfo(deviceId);
        break;
    case kCmdDriverIdentity: {
        CDlgJt808DriverIndentity dialog(m_model, m_parent);
        dialog.SetDevice(deviceId);
        dialog.DoModal();
        break;
    }
    case kCmdTerminalControl:
    case kCmdVehicleControl:
    case kCmdCallBack:
    case kCmdLocationTrack:
    case kCmdAckAlarm: {
        // Indexed by the distance from kCmdTerminalControl, so the five command constants must be
        // consecutive and in this order. A command two above kCmdTerminalControl, for instance,
        // takes ids[2], the call-back message 0x8400. Renumbering them would send the wrong
        // message or read past the array.
        const uint32_t ids[] = {jt808::kTerminalControl, jt808::kVehicleControl, jt808::kCallBack, jt808::kTrack,
                                jt808::kAckAlarm};
        const int code = RunJT808Collector(m_model.devices, ids[command - kCmdTerminalControl], deviceId, m_parent);
        // Only a positive code is a text to show; zero and negative results end without a message.
        if (code > 0)
            ShowMessage(CodeText(code), m_parent);
        break;
    }
    case kCmdFormatDisk: {
        CDlgFormatDisk dialog(m_model, m_parent);
        dialog.m_idno = device->GetIdno();
        dialog.DoModal();
        break;
    }
    case kCmdSmsModNum: {
        std::string user, password;
        m_model.userInfo.Get(deviceId, &user, &password);
        // The stored login only prefills this dialog. What the user confirms there goes on to the
        // number dialog, and cancelling ends the command.
        CDlgDevUserInfo login(m_model, m_parent);
        login.SetDevUser(deviceId, user, password);
        if (login.DoModal() != 1)
            break;
        CDlgDevSendMsgModNum dialog(m_model, m_parent);
        dialog.SetDevUser(deviceId, login.GetUserName(), login.GetPassword());
        dialog.m_command = 0;
        dialog.DoModal();
        break;
    }
    case kCmdGpsInterval: {
        CDlgDevGpsIntervalSet dialog(m_parent);
        if (dialog.DoModal() == 1)
            VADERID_MCSetGpsInterval(device->GetIdno().c_str(), 1, 0, dialog.m_interval, 2);
        break;
    }
    default:
        // Takes the remaining menu commands, such as areas, vehicle information, flow
        // configuration and motion; the device is non-null by this point.
        RunMoreCommands(command, device, channel);
        break;
    }
}

namespace {

// The device of the tree's selection, or one the picker asks for.
int PickDevice(CDeviceDialogs* dialogs, QMainWindow* window)
{
    CVMgrDevice& live = dialogs->Model().devices;
    auto [kind, id] = dialogs->TreeSelection();
    // Kind 3 is a device row, so its id is used directly; any other selection opens the picker.
    if (kind == 3)
        return id;
    CDlgDevList picker(live, window);
    picker.UseCopyOfLive();
    picker.SetMultiSelect(false);
    picker.SetShowChannels(false);
    // Zero stands for a cancelled pick, and the menu action then does nothing.
    if (picker.DoModal() != 1)
        return 0;
    return picker.GetDevId();
}

} // namespace

void InstallDeviceCommandMenu(QMainWindow* window, CDeviceDialogs* dialogs)
{
    if (!window || !dialogs)
        return;
    QMenu* menu = window->menuBar()->findChild<QMenu*>("devicesMenu");
    // The terminal submenu's object name marks the entries as installed, so a second call adds
    // nothing. Renaming it below without changing this check would duplicate the entries.
    if (!menu || menu->findChild<QMenu*>("deviceTerminalMenu"))
        return;
    menu->addSeparator();
    auto add = [&](QMenu* to, const char* name, int text, int command, bool needsDevice = true) {
        QAction* action = to->addAction(T(text));
        action->setObjectName(name);
        // The inner lambda copies its values because it runs long after this function and the
        // by-reference helper are gone. The dialogs pointer is copied too, so that object must
        // outlive the actions; the window as context ends the connection when it is destroyed.
        QObject::connect(action, &QAction::triggered, window, [=] {
            const int id = needsDevice ? PickDevice(dialogs, window) : 0;
            if (needsDevice && id == 0)
                return;
            dialogs->RunDeviceCommand(command, id);
        });
    };
    add(menu, "deviceInfo", 83414, kCmdDevInfo);
    QMenu* terminal = menu->addMenu(T(83415));
    terminal->setObjectName("deviceTerminalMenu");
    add(terminal, "deviceZoneLine", 83416, kCmdZoneLine);
    add(terminal, "deviceZoneLineDelete", 83417, kCmdZoneLineDelete);
    add(terminal, "deviceDriver", 83418, kCmdDriverIdentity);
    add(terminal, "deviceTerminalControl", 80414, kCmdTerminalControl);
    add(terminal, "deviceVehicleControl", 80438, kCmdVehicleControl);
    add(terminal, "deviceCallBack", 83413, kCmdCallBack);
    add(terminal, "deviceTrack", 83411, kCmdLocationTrack);
    add(terminal, "deviceAckAlarm", 83412, kCmdAckAlarm);
    QMenu* recorder = menu->addMenu(T(83419));
    recorder->setObjectName("deviceRecorderMenu");
    add(recorder, "deviceFormatDisk", 80175, kCmdFormatDisk);
    add(recorder, "deviceVehicleInfo", 80162, kCmdModifyVehiInfo);
    add(recorder, "deviceGpsInterval", 83410, kCmdGpsInterval);
    add(recorder, "deviceFlowConfig", 68001, kCmdFlowConfig);
    // Passing false skips the picker and sends id 0. That suits only commands RunDeviceCommand
    // handles before its null check, as it does this one, SMS sending and the JT809 window.
    add(recorder, "deviceFlowStatistic", 68000, kCmdFlowStatistic, false);
    add(recorder, "deviceMotion", 67000, kCmdMotion);
    QMenu* sms = menu->addMenu(T(83420));
    sms->setObjectName("deviceSmsMenu");
    add(sms, "deviceSmsSend", 61002, kCmdSmsSend, false);
    add(sms, "deviceSmsModNum", 83421, kCmdSmsModNum);
    add(menu, "deviceJT809", 83390, kCmdJT809, false);
}
