/*
 * Carries out one device menu item per handler, by opening a dialog, calling the server library or
 * handing the device to the pane's owner. The menu resolves the clicked item into a DevMenuTarget
 * beforehand, and the handlers work from that and the services in DevMenuContext, keeping no state
 * between calls. Where several items share a handler, the command id selects the number passed on.
 * Control codes go through SendControl, which sends only after the control password dialog is
 * confirmed.
 */
#include "client/treepane/CDevMenuDeviceCommands.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/ClientHelpers.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/DeviceMenuCommands.h"
#include "client/model/DeviceMenuPlan.h"
#include "client/services/CMainServices.h"
#include "client/services/IDevPaneOwner.h"
#include "client/treepane/CDevMaintenanceRequest.h"
#include "client/treepane/CDevSmsCommands.h"
#include "client/treepane/CDlgPopDevInfo.h"
#include "client/treepane/IDevTreeSelection.h"

#include <map>
#include <string>
#include <vector>

// The single way out for control codes. The password dialog gets the device and the code, and when
// it is cancelled nothing reaches the device. The password then travels with the command in the
// fixed 260-character field that MakePasswordField fills.
void CDevMenuDeviceCommands::SendControl(const DevMenuContext& c, CVDvsDevice* device, int code)
{
    if (!device)
        return;
    std::string password;
    if (!c.services->deviceDialogs->RunCtrlPassword(device->GetId(), code, &password))
        return;
    char field[260];
    devmenu::MakePasswordField(password, field);
    const std::string idno(device->GetIdnoRaw());
    VADERID_MCSendCtrl(idno.c_str(), code, "", field);
}

void CDevMenuDeviceCommands::UserProgram(const DevMenuContext&, const DevMenuTarget&, int)
{
    // The empty test has to come before front(), which is undefined on an empty string. A path
    // that starts with a slash or contains a colon is taken as absolute; anything else is placed
    // under the program folder, so "tools/a.exe" gets the folder in front while "C:/a.exe" runs as
    // written.
    std::string path = theUIConfig.UI_DevTreeControl_MenuItemUserDefExePath;
    if (path.empty())
        return;
    if (path.front() != '/' && path.find(':') == std::string::npos)
        path = theApp.GetProgramFolder() + path;
    RunProgram(path, theUIConfig.UI_DevTreeControl_MenuItemUserDefExeParam);
}

void CDevMenuDeviceCommands::SendText(const DevMenuContext& c, const DevMenuTarget& t, int id)
{
    // The target goes over as kind and id, not as a device, so this needs only an item. Speech is
    // passed as 1, text as 0.
    if (t.item)
        c.services->deviceDialogs->AddCmdSendTarget(id == devcmd::kSendSpeech ? 1 : 0, t.kind, t.targetId);
}

// The control codes of the oil, power, disk, reboot and factory items.
void CDevMenuDeviceCommands::Control(const DevMenuContext& c, const DevMenuTarget& t, int id)
{
    // Built once, on the first call. The lookup uses at(), which throws for an id without an
    // entry, so a new menu item routed to this handler must be added here as well. For example,
    // kReboot becomes code 5.
    static const std::map<int, int> codes = {{devcmd::kOilCutOff, 1},
                                             {devcmd::kOilRestore, 2},
                                             {devcmd::kPowerCutOff, 3},
                                             {devcmd::kPowerRestore, 4},
                                             {devcmd::kReboot, 5},
                                             {devcmd::kFactoryReset, 6},
                                             {devcmd::kFormatDisk1, 7},
                                             {devcmd::kFormatDisk2, 8},
                                             {devcmd::kIntelligentOilCutOff, 9},
                                             {devcmd::kIntelligentPowerCutOff, 10}};
    SendControl(c, t.device, codes.at(id));
}

void CDevMenuDeviceCommands::FormatDisk(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (!t.device)
        return;
    // Only devices of this type get the format dialog; for the others a message is shown and no
    // command is sent.
    if (t.device->GetDevType() == 0x6001)
        c.services->deviceDialogs->RunFormatDisk(t.device->GetIdno());
    else
        ShowLangMessage(80179, c.window);
}

void CDevMenuDeviceCommands::DevInfo(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && c.owner)
        c.owner->OpenDevInfo(t.device);
}

void CDevMenuDeviceCommands::ParamConfig(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device && c.owner)
        c.owner->OpenParamConfig(t.device);
}

void CDevMenuDeviceCommands::ModifyVehicle(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (t.device)
        c.services->deviceDialogs->RunModifyVehiInfo(t.device);
}

void CDevMenuDeviceCommands::Promote(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    if (!t.item)
        return;
    IDeviceDialogs* dialogs = c.services->deviceDialogs;
    // The upgrade window works with one device type at a time. Type 0 starts a fresh list: reset,
    // add, show. Otherwise a device of another type is turned away with a message: with a window
    // type of 3, a device of type 4 is refused and one of type 3 is added to the existing list. A
    // target without a device has no type to compare and is added directly.
    const int windowType = dialogs->GetEquipmentPromoteDevType();
    if (windowType == 0) {
        dialogs->ResetEquipmentPromote();
        dialogs->AddToEquipmentPromote(t.kind, t.targetId);
        dialogs->ShowEquipmentPromote();
    } else if (t.device && t.device->GetDevType() != windowType) {
        ShowLangMessage(39915, c.window);
    } else {
        dialogs->AddToEquipmentPromote(t.kind, t.targetId);
        dialogs->ShowEquipmentPromote();
    }
}

// A device file, or a driving-school file.
void CDevMenuDeviceCommands::UploadFile(const DevMenuContext& c, const DevMenuTarget& t, int id)
{
    if (t.item)
        c.services->deviceDialogs->RunUploadDevFile(id == devcmd::kTerminalUpgrade ? 1 : 0, t.kind, t.targetId);
}

void CDevMenuDeviceCommands::GpsInterval(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    int seconds = 0;
    // The device is tested first, so the dialog does not open without one, and seconds is used
    // only when the dialog was confirmed.
    if (t.device && c.services->deviceDialogs->RunGpsInterval(&seconds)) {
        const std::string idno(t.device->GetIdnoRaw());
        VADERID_MCSetGpsInterval(idno.c_str(), 1, 0, seconds, 2);
    }
}

void CDevMenuDeviceCommands::Sms(const DevMenuContext& c, const DevMenuTarget&, int id)
{
    // The lookup throws for an id missing here, as in Control. The target is ignored, since the
    // SMS commands are given only the number.
    static const std::map<int, int> commands = {
        {devcmd::kSmsReboot, 0}, {devcmd::kSmsServerAddress, 1}, {devcmd::kSmsNetworkSwitch, 2}};
    c.sms.Run(commands.at(id));
}

void CDevMenuDeviceCommands::SmsNumber(const DevMenuContext& c, const DevMenuTarget& t, int id)
{
    if (!t.device)
        return;
    std::string user;
    std::string password;
    // The stored user and password of the device prefill the first dialog, which edits both
    // strings in place. The second dialog then receives the edited values; cancelling the first
    // one ends the command before it.
    c.model.userInfo.Get(t.device->GetId(), &user, &password);
    bool applyToOthers = false;
    IDeviceDialogs* dialogs = c.services->deviceDialogs;
    if (dialogs->RunDevUserInfo(&user, &password, &applyToOthers))
        dialogs->RunDevSendMsgModNum(id == devcmd::kSmsCentreNumber ? 0 : 1, user, password);
}

void CDevMenuDeviceCommands::Maintenance(const DevMenuContext& c, const DevMenuTarget& t, int id)
{
    // No device test is needed, because Run returns at once on null. Run also asks the operator
    // before it replaces a request still pending.
    c.maintenance.Run(t.device, id == devcmd::kSuspendOperation ? 1 : 0);
}

void CDevMenuDeviceCommands::GroupStatistics(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    // A target that passes this test without a group is the root: it is counted under id -1 and
    // takes the root item's text as its title.
    if (!t.groupOrRoot)
        return;
    if (t.group)
        RunGroupStatistics(c.window, c.model.devices, t.group->GetId(), t.group->GetName());
    else
        RunGroupStatistics(c.window, c.model.devices, -1, GetLangText(IDevTreeSelection::kRootTextId));
}

void CDevMenuDeviceCommands::MotionDetect(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    // Both are required: a device item alone names no channel to take the picture from.
    if (!t.device || !t.channelItem)
        return;
    // The dialog's snapshot makes its own temporary picture, exclusively.
    c.services->deviceDialogs->RunMotionDetect(t.device->GetId(), t.channel, {});
}

void CDevMenuDeviceCommands::Dev3gConfig(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    c.services->deviceDialogs->RunDev3gConfig(t.device);
}

// The online devices of the selection.
void CDevMenuDeviceCommands::Dev3gFlow(const DevMenuContext& c, const DevMenuTarget& t, int)
{
    // Collects ids in one of two ways. A device contributes itself if online. Any other item is
    // expanded by DevicesOfTarget, with kind 2 and the group's id for a group, or kind 1 and id 0
    // without one, and offline devices are skipped. A group of three with one online therefore
    // opens the dialog with a single id.
    std::vector<int> ids;
    if (t.device) {
        if (t.device->GetOnline())
            ids.push_back(t.device->GetId());
    } else if (t.item) {
        for (CVDvsDevice* d : DevicesOfTarget(c.model.devices, t.group ? 2 : 1, t.group ? t.group->GetId() : 0)) {
            if (d->GetOnline())
                ids.push_back(d->GetId());
        }
    }
    // An empty list with an item means that nothing in it is online, and the operator is told so.
    // Without an item the command ends silently.
    if (ids.empty() && t.item)
        ShowLangMessage(68030, c.window);
    else if (!ids.empty())
        c.services->deviceDialogs->RunDev3gFlow(ids);
}
