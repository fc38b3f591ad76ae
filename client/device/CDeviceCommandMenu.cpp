/*
 * Builds a menu from a fixed table of entries and turns a click on one of them into a call on the
 * device dialogs. A click reaches Trigger, which looks up the entry's target, settles a kind and
 * an id from the tree or the picker, and hands them to Run. Run serves the commands that take a
 * selection or nothing and passes the rest to RunOnDevice, which checks the device before it opens
 * a dialog or sends an order. KindOf is the single rule for which devices a command accepts, used
 * both to choose a device and to refuse one.
 */
#include "client/device/CDeviceCommandMenu.h"

#include "client/device/CDeviceDialogs.h"
#include "client/device/CDlgDevInfo808.h"
#include "client/device/CDlgDevList.h"
#include "client/device/CDlgDevSms.h"
#include "client/device/CDlgJT809Event.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/DeviceDialogKit.h"
#include "client/device/DeviceTypes.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CVMgrDevice.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <vector>

using namespace devkit;
using devmenu::Command;

namespace {

// The JT/T 808 command of a collector entry.
uint32_t CollectorCommand(Command command)
{
    // RunOnDevice calls this for just these five commands, so the 0 is not reached from there. A
    // new collector command needs its case here as well as in KindOf and RunOnDevice, or the
    // collector would be run with 0.
    switch (command) {
    case Command::TerminalControl:
        return jt808::kTerminalControl;
    case Command::VehicleControl:
        return jt808::kVehicleControl;
    case Command::CallBack:
        return jt808::kCallBack;
    case Command::LocationTrack:
        return jt808::kTrack;
    case Command::AckAlarm:
        return jt808::kAckAlarm;
    default:
        return 0;
    }
}

} // namespace

DeviceKind CDeviceCommandMenu::KindOf(Command command)
{
    switch (command) {
    case Command::ZoneLine:
    case Command::ZoneLineDelete:
    case Command::DriverIdentity:
    case Command::TerminalControl:
    case Command::VehicleControl:
    case Command::CallBack:
    case Command::LocationTrack:
    case Command::AckAlarm:
        return DeviceKind::Terminal;
    case Command::FormatDisk:
    case Command::FlowConfig:
    case Command::Motion:
    case Command::SmsModNum:
        return DeviceKind::Recorder;
    // A command named in neither group above counts as fit for any device: the picker is then left
    // unfiltered. A new command meant for one kind of device has to be listed above.
    default:
        return DeviceKind::Any;
    }
}

CDeviceCommandMenu::CDeviceCommandMenu(QMainWindow* window, CDeviceDialogs& dialogs, QObject* parent)
    : QObject(parent), m_window(window), m_dialogs(dialogs)
{
}

CDeviceCommandMenu* CDeviceCommandMenu::Install(QMainWindow* window, CDeviceDialogs* dialogs)
{
    // The object name marks a menu that is already installed, so a second call on the same window
    // changes nothing and returns null.
    if (!window || !dialogs || window->menuBar()->findChild<QMenu*>(devmenu::kMenuName))
        return nullptr;
    QMenu* menu = new QMenu(T(devmenu::kMenuTextId), window->menuBar());
    menu->setObjectName(devmenu::kMenuName);
    // Read before the insertion, so that the last action is still an old one. With File, View and
    // Help on the bar the new menu lands between View and Help; on an empty bar the null position
    // appends it.
    const QList<QAction*> actions = window->menuBar()->actions();
    window->menuBar()->insertMenu(actions.isEmpty() ? nullptr : actions.back(), menu);
    // Owned by the menu, so the object and the connections made for it below end together with the
    // menu.
    auto* commands = new CDeviceCommandMenu(window, *dialogs, menu);
    // A submenu joins the menu where its first entry comes in the list.
    std::map<devmenu::Submenu, QMenu*> submenus;
    auto menuOf = [&](devmenu::Submenu submenu) {
        if (submenu == devmenu::Submenu::None)
            return menu;
        // A reference into the map: the first request for a submenu inserts a null pointer and
        // fills it in place, and later requests get the same menu back.
        QMenu*& made = submenus[submenu];
        if (!made) {
            // Each submenu that an entry names needs its row in this table, because the caller
            // uses the returned pointer without checking it.
            for (const devmenu::SubmenuEntry& entry : devmenu::kSubmenus)
                if (entry.submenu == submenu) {
                    made = menu->addMenu(T(entry.textId));
                    made->setObjectName(entry.name);
                }
        }
        return made;
    };
    for (const devmenu::Entry& entry : devmenu::kEntries) {
        QMenu* to = menuOf(entry.submenu);
        // The separator goes into the menu that receives the entry, so inside a submenu it divides
        // that submenu and not the Devices menu.
        if (entry.separatorBefore)
            to->addSeparator();
        QAction* action = to->addAction(T(entry.textId));
        action->setObjectName(entry.name);
        const Command command = entry.command;
        // The command is captured by value, because the loop variable is gone by the time of a
        // click.
        QObject::connect(action, &QAction::triggered, commands, [commands, command] { commands->Trigger(command); });
    }
    return commands;
}

int CDeviceCommandMenu::PickDevice(Command command)
{
    const DeviceKind wanted = KindOf(command);
    auto [kind, id] = m_dialogs.TreeSelection();
    // Only kind 3 names a single device. With a group or every device selected, or with a selected
    // device of the wrong kind, the picker asks instead.
    if (kind == 3) {
        const CVDvsDevice* device = m_dialogs.Model().devices.FindDevice(id);
        if (device && IsOfKind(*device, wanted))
            return id;
    }
    CDlgDevList picker(m_dialogs.Model().devices, m_window);
    picker.UseCopyOfLive();
    picker.SetMultiSelect(false);
    picker.SetShowChannels(false);
    if (wanted != DeviceKind::Any)
        picker.SetDeviceFilter([wanted](const CVDvsDevice& device) { return IsOfKind(device, wanted); });
    // The 0 stands for no device, and Trigger then runs nothing.
    if (picker.DoModal() != 1)
        return 0;
    return picker.GetDevId();
}

void CDeviceCommandMenu::Trigger(Command command)
{
    const devmenu::Entry* entry = devmenu::Find(command);
    if (!entry)
        return;
    switch (entry->target) {
    case devmenu::Target::Selection: {
        // The selection is passed on unchecked, including (0, 0) when there is no host to ask.
        auto [kind, id] = m_dialogs.TreeSelection();
        Run(command, kind, id);
        break;
    }
    case devmenu::Target::Device:
        // Kind 3 goes with the id because PickDevice settles on one device.
        if (const int id = PickDevice(command))
            Run(command, 3, id);
        break;
    case devmenu::Target::Nothing:
        Run(command, 0, 0);
        break;
    }
}

void CDeviceCommandMenu::Run(Command command, int kind, int id)
{
    QWidget* parent = m_dialogs.Parent();
    switch (command) {
    case Command::Text:
        m_dialogs.AddCmdSendTarget(0, kind, id);
        return;
    case Command::Speech:
        m_dialogs.AddCmdSendTarget(1, kind, id);
        return;
    case Command::JT808Text:
        m_dialogs.RunJT808SendText(kind, id);
        return;
    case Command::Upload:
        m_dialogs.RunUploadDevFile(0, kind, id);
        return;
    case Command::PosUpgrade:
        m_dialogs.RunUploadDevFile(1, kind, id);
        return;
    case Command::Upgrade:
        // The devices are added first, so that the list already holds them when the window comes
        // to the front.
        m_dialogs.AddToEquipmentPromote(kind, id);
        m_dialogs.ShowEquipmentPromote();
        return;
    case Command::FlowStatistic: {
        // Every device of the model.
        CVMgrDevice::DeviceInfoMap all;
        m_dialogs.Model().devices.GetAllDevices(&all);
        std::vector<int> ids;
        for (const auto& [deviceId, info] : all)
            ids.push_back(deviceId);
        // The full list can be passed because RunDev3gFlow leaves out devices that are not
        // recorders.
        m_dialogs.RunDev3gFlow(ids);
        return;
    }
    case Command::SmsSend:
        m_dialogs.ShowDevSendMessage();
        return;
    case Command::JT809:
        // Unlike the View menu's command on the same window, this one never hides it: a visible
        // window is just brought to the front.
        ShowCentred(m_dialogs.JT809Event(), parent);
        return;
    default:
        // The kind is dropped here, so the id has to be a device's own id and not a group's.
        RunOnDevice(command, id);
        return;
    }
}

void CDeviceCommandMenu::RunOnDevice(Command command, int deviceId)
{
    CVDvsDevice* device = m_dialogs.Model().devices.FindDevice(deviceId);
    if (!device)
        return;
    QWidget* parent = m_dialogs.Parent();
    const DeviceKind wanted = KindOf(command);
    // PickDevice has already matched the kind, but Run is public and accepts any id, so the check
    // is repeated before a dialog opens or an order goes out.
    if (!IsOfKind(*device, wanted)) {
        // Nothing goes to a device that cannot take the order.
        const int why = wanted == DeviceKind::Terminal ? kTextNotATerminalNothingSent : kTextNotARecorderNothingSent;
        ShowMessage(T(why).arg(QString::fromStdString(device->GetName())), parent);
        return;
    }
    switch (command) {
    case Command::Params:
        m_dialogs.OpenParamConfig(deviceId);
        break;
    case Command::DevInfo:
        m_dialogs.OpenDevInfo(deviceId);
        break;
    case Command::ZoneLine:
        m_dialogs.RunJT808ZoneLine(deviceId, false);
        break;
    case Command::ZoneLineDelete:
        m_dialogs.RunJT808ZoneLine(deviceId, true);
        break;
    case Command::DriverIdentity:
        m_dialogs.RunJT808DriverIdentity(deviceId);
        break;
    case Command::TerminalControl:
    case Command::VehicleControl:
    case Command::CallBack:
    case Command::LocationTrack:
    case Command::AckAlarm: {
        const int code = RunJT808Collector(m_dialogs.Model().devices, CollectorCommand(command), deviceId, parent);
        // Only a positive code is reported; 0 or a negative one ends the command without a
        // message.
        if (code > 0)
            ShowMessage(CodeText(code), parent);
        break;
    }
    case Command::FormatDisk:
        m_dialogs.RunFormatDisk(device->GetIdno());
        break;
    case Command::ModifyVehiInfo:
        m_dialogs.RunModifyVehiInfo(device);
        break;
    case Command::GpsInterval: {
        int seconds = 0;
        // A cancelled dialog leaves the seconds at 0, and nothing is sent.
        if (m_dialogs.RunGpsInterval(&seconds))
            VADERID_MCSetGpsInterval(device->GetIdno().c_str(), 1, 0, seconds, 2);
        break;
    }
    case Command::FlowConfig:
        m_dialogs.RunDev3gConfig(device);
        break;
    case Command::Motion:
        // Opens on channel 0 with no snapshot file named.
        m_dialogs.RunMotionDetect(deviceId, 0, {});
        break;
    case Command::SmsModNum: {
        // The device's login first; the number change with the login given.
        const CClientModel& model = m_dialogs.Model();
        std::string user, password;
        // These strings only prefill the login dialog. The number change below takes the login as
        // it stands in that dialog after OK.
        model.userInfo.Get(deviceId, &user, &password);
        CDlgDevUserInfo login(model, parent);
        login.SetDevUser(deviceId, user, password);
        // This break leaves the whole switch, so a cancelled login ends the command before the
        // second dialog is made.
        if (login.DoModal() != 1)
            break;
        CDlgDevSendMsgModNum dialog(model, parent);
        dialog.SetDevUser(deviceId, login.GetUserName(), login.GetPassword());
        dialog.m_command = 0;
        dialog.DoModal();
        break;
    }
    default:
        break;
    }
}
