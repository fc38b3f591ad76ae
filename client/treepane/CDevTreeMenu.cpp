/*
 * Turns the tree's selection into a context menu and a chosen entry into a call. PlanSelectionMenu
 * gathers the selected item's state into a MenuState, PlanMenu makes a plan of it, and FillMenu
 * turns the plan into Qt actions that carry their command ids. OnTreeRClick hands the chosen id to
 * OnMenuCommand, which finds the handler in a static table and calls it with a target built from
 * the selection. Commands that do not come from the menu can enter at OnMenuCommand too, as it
 * needs no menu to exist.
 */
#include "client/treepane/CDevTreeMenu.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/CVideoRecord.h"
#include "client/model/DeviceMenuCommands.h"
#include "client/services/CMainServices.h"
#include "client/treepane/CDevMenuDeviceCommands.h"
#include "client/treepane/CDevMenuJT808.h"
#include "client/treepane/CDevMenuMonitoring.h"
#include "client/treepane/DevMenuTarget.h"

#include <QCursor>
#include <QMenu>

#include <memory>
#include <utility>
#include <vector>

namespace {

// A literal text wins over the text id, which is looked up only when the text is empty.
QString EntryText(const devmenu::MenuEntry& entry)
{
    return entry.text.empty() ? LangText(entry.textId) : QString::fromStdString(entry.text);
}

// Calls itself for a submenu's children, so a plan may nest to any depth. The Qt menu owns the
// actions and submenus added here.
void FillMenu(QMenu* menu, const devmenu::MenuPlan& plan)
{
    for (const devmenu::MenuEntry& entry : plan) {
        switch (entry.kind) {
        case devmenu::MenuEntry::Separator:
            menu->addSeparator();
            break;
        case devmenu::MenuEntry::SubMenu:
            // The submenu's own action gets no data, so OnTreeRClick would not take it for a
            // command.
            FillMenu(menu->addMenu(EntryText(entry)), entry.children);
            break;
        case devmenu::MenuEntry::Command: {
            QAction* action = menu->addAction(EntryText(entry));
            action->setData(entry.command);
            // Only a checked entry becomes checkable; an unchecked one looks like a plain command.
            // setCheckable comes first because only a checkable action can be checked.
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            break;
        }
        }
    }
}

using Handler = DevMenuHandler;

// Every command of the device tree's menu (and of the tree's other
// commands that share its ids) with its handler.
const std::vector<std::pair<int, Handler>>& MenuTable()
{
    // Built at the first call and constant afterwards. Ids that share a handler are told apart by
    // the command passed to it: kDragMainStream and kDragSubStream both reach DragStream, which
    // compares the id. A new command needs a row here, or OnMenuCommand drops it.
    static const std::vector<std::pair<int, Handler>> table = {
        {devcmd::kPlay, &CDevMenuVideoVoice::Play},
        {devcmd::kStop, &CDevMenuVideoVoice::Stop},
        {devcmd::kMonitor, &CDevMenuMonitoring::Monitor},
        {devcmd::kMonitorNavTab, &CDevMenuMonitoring::Monitor},
        {devcmd::kAddToMonitoring, &CDevMenuMonitoring::Monitor},
        {devcmd::kShowOnMap, &CDevMenuMonitoring::Monitor},
        {devcmd::kStopMonitoring, &CDevMenuMonitoring::Monitor},
        {devcmd::kHideFromMap, &CDevMenuMonitoring::Monitor},
        {devcmd::kPositionFocus, &CDevMenuMonitoring::PositionFocus},
        {devcmd::kTreePolling, &CDevMenuVideoVoice::TreePolling},
        {devcmd::kVehicleSummary, &CDevMenuMonitoring::VehicleSummary},
        {devcmd::kTalk, &CDevMenuVideoVoice::Talk},
        {devcmd::kTalkAlt, &CDevMenuVideoVoice::Talk},
        {devcmd::kStopTalk, &CDevMenuVideoVoice::StopTalk},
        {devcmd::kListen, &CDevMenuVideoVoice::Listen},
        {devcmd::kStopListen, &CDevMenuVideoVoice::StopListen},
        {devcmd::kBroadcast, &CDevMenuVideoVoice::Broadcast},
        {devcmd::kStopBroadcast, &CDevMenuVideoVoice::StopBroadcast},
        {devcmd::kUserProgram, &CDevMenuDeviceCommands::UserProgram},
        {devcmd::kSendText, &CDevMenuDeviceCommands::SendText},
        {devcmd::kSendTextAlt, &CDevMenuDeviceCommands::SendText},
        {devcmd::kSendSpeech, &CDevMenuDeviceCommands::SendText},
        {devcmd::kOilCutOff, &CDevMenuDeviceCommands::Control},
        {devcmd::kOilRestore, &CDevMenuDeviceCommands::Control},
        {devcmd::kPowerCutOff, &CDevMenuDeviceCommands::Control},
        {devcmd::kPowerRestore, &CDevMenuDeviceCommands::Control},
        {devcmd::kReboot, &CDevMenuDeviceCommands::Control},
        {devcmd::kFactoryReset, &CDevMenuDeviceCommands::Control},
        {devcmd::kFormatDisk1, &CDevMenuDeviceCommands::Control},
        {devcmd::kFormatDisk2, &CDevMenuDeviceCommands::Control},
        {devcmd::kIntelligentOilCutOff, &CDevMenuDeviceCommands::Control},
        {devcmd::kIntelligentPowerCutOff, &CDevMenuDeviceCommands::Control},
        {devcmd::kFormatDisk, &CDevMenuDeviceCommands::FormatDisk},
        {devcmd::kDevInfo, &CDevMenuDeviceCommands::DevInfo},
        {devcmd::kParamConfig, &CDevMenuDeviceCommands::ParamConfig},
        {devcmd::kModifyVehicle, &CDevMenuDeviceCommands::ModifyVehicle},
        {devcmd::kPromote, &CDevMenuDeviceCommands::Promote},
        {devcmd::kUploadFile, &CDevMenuDeviceCommands::UploadFile},
        {devcmd::kTerminalUpgrade, &CDevMenuDeviceCommands::UploadFile},
        {devcmd::kGpsInterval, &CDevMenuDeviceCommands::GpsInterval},
        {devcmd::kSmsReboot, &CDevMenuDeviceCommands::Sms},
        {devcmd::kSmsServerAddress, &CDevMenuDeviceCommands::Sms},
        {devcmd::kSmsNetworkSwitch, &CDevMenuDeviceCommands::Sms},
        {devcmd::kSmsCentreNumber, &CDevMenuDeviceCommands::SmsNumber},
        {devcmd::kSmsAlarmNumber, &CDevMenuDeviceCommands::SmsNumber},
        {devcmd::kSuspendOperation, &CDevMenuDeviceCommands::Maintenance},
        {devcmd::kResumeOperation, &CDevMenuDeviceCommands::Maintenance},
        {devcmd::kGroupStatistics, &CDevMenuDeviceCommands::GroupStatistics},
        {devcmd::kRecordStart, &CDevMenuVideoVoice::RecordStart},
        {devcmd::kRecordStop, &CDevMenuVideoVoice::RecordStop},
        {devcmd::kRecordFile, &CDevMenuVideoVoice::RecordFile},
        {devcmd::kMotionDetect, &CDevMenuDeviceCommands::MotionDetect},
        {devcmd::kPreviewMainStream, &CDevMenuVideoVoice::PreviewStream},
        {devcmd::kPreviewSubStream, &CDevMenuVideoVoice::PreviewStream},
        {devcmd::kDragMainStream, &CDevMenuVideoVoice::DragStream},
        {devcmd::kDragSubStream, &CDevMenuVideoVoice::DragStream},
        {devcmd::kDblClkMainStream, &CDevMenuVideoVoice::DblClkStream},
        {devcmd::kDblClkSubStream, &CDevMenuVideoVoice::DblClkStream},
        {devcmd::kSnapshot, &CDevMenuVideoVoice::Snapshot},
        {devcmd::kSnapshotAlt, &CDevMenuVideoVoice::Snapshot},
        {devcmd::kDev3gConfig, &CDevMenuDeviceCommands::Dev3gConfig},
        {devcmd::kDev3gFlow, &CDevMenuDeviceCommands::Dev3gFlow},
        {devcmd::kJT808Position, &CDevMenuJT808::JT808Position},
        {devcmd::kJT808Track, &CDevMenuJT808::JT808Track},
        {devcmd::kJT808StopTrack, &CDevMenuJT808::JT808StopTrack},
        {devcmd::kJT808AlarmAck, &CDevMenuJT808::JT808AlarmAck},
        {devcmd::kJT808Text, &CDevMenuJT808::JT808Text},
        {devcmd::kJT808Control, &CDevMenuJT808::JT808Control},
        {devcmd::kJT808Vehicle, &CDevMenuJT808::JT808Vehicle},
        {devcmd::kJT808CallBack, &CDevMenuJT808::JT808CallBack},
        {devcmd::kJT808Driver, &CDevMenuJT808::JT808Driver},
        {devcmd::kJT808Zones, &CDevMenuJT808::JT808ZoneLine},
        {devcmd::kJT808Lines, &CDevMenuJT808::JT808ZoneLine},
    };
    return table;
}

// A linear search in which the first match wins, so a second row with the same id would never be
// reached.
Handler FindHandler(int command)
{
    for (const auto& [id, handler] : MenuTable()) {
        if (id == command)
            return handler;
    }
    return nullptr;
}

} // namespace

// The tree is kept by reference, the window, owner and services as plain pointers, so they must
// stay valid while this object uses them. The parts are built from the constructor's arguments and
// not from other members, so they do not depend on the order of the members.
CDevTreeMenu::CDevTreeMenu(IDevTreeSelection& tree, QWidget* window, IDevPaneOwner* owner, const CClientModel& model,
                           const CMainServices* services)
    : m_tree(tree), m_window(window), m_owner(owner), m_model(model), m_services(services),
      m_preview(tree, window, model, services), m_sms(tree, window, model, services),
      m_maintenance(tree, window, model.devices)
{
}

devmenu::MenuPlan CDevTreeMenu::PlanSelectionMenu()
{
    const ItemKind kind = m_tree.SelectedKind();
    if (kind == ItemKind::None)
        return {};
    devmenu::MenuState state;
    state.mapType = m_services->map->GetMapType();
    IPreviewPane* preview = m_services->preview;
    if (kind == ItemKind::Channel || kind == ItemKind::Device) {
        int channel = -1;
        CVDvsDevice* device = m_tree.GetSelectedDevice(&channel);
        // Without a device none of the states below can be asked, so the plan stays empty and no
        // menu opens.
        if (!device)
            return {};
        const int id = device->GetId();
        state.devType = device->GetDevType();
        state.inMaintenance = device->IsInMaintenance();
        if (kind == ItemKind::Channel) {
            state.kind = devmenu::ItemKind::Channel;
            state.playing = preview->IsChannelPlaying(id, channel, 0);
            state.listening = m_services->voice->IsMonitorChannel(id, channel);
            // Looked up under the drag stream because RecordStart records with that same setting.
            state.recording = m_model.records.IsRecording(id, channel, theApp.GetDragMainStream());
            state.hasRecordFile = !m_model.records.GetFileName(id, channel, 0).empty();
        } else {
            state.kind = devmenu::ItemKind::Device;
            // Passes -1 where the channel branch passes a channel number, as no single channel is
            // meant.
            state.playing = preview->IsChannelPlaying(id, -1, 0);
            state.inRunningSubscription = m_model.running.HasDevice(id);
            state.monitorChecked = m_services->monitorList->IsMonitorChecked(id);
            // Talk is looked up by the device's idno, the other states here by its id.
            state.talking = m_services->voice->IsTalkDevice(device->GetIdno());
            state.listening = m_services->voice->IsMonitorChannel(id, devmenu::kDeviceVoiceChannel);
        }
    } else {
        // A group or the root sets only its kind and the map type; the other fields keep their
        // MenuState defaults.
        state.kind = kind == ItemKind::Group ? devmenu::ItemKind::Group : devmenu::ItemKind::Root;
    }
    return devmenu::PlanMenu(state, theUIConfig);
}

QMenu* CDevTreeMenu::BuildSelectionMenu(QWidget* parent)
{
    const devmenu::MenuPlan plan = PlanSelectionMenu();
    if (plan.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("deviceTreeMenu"));
    FillMenu(menu, plan);
    return menu;
}

void CDevTreeMenu::OnTreeRClick()
{
    // The menu has a parent and this pointer as well. Deleting a QObject takes it out of its
    // parent's children, so it is freed just once, here. It has to live until the chosen action's
    // data is read, since the action belongs to it.
    std::unique_ptr<QMenu> menu(BuildSelectionMenu(m_window));
    if (!menu)
        return;
    // exec runs its own event loop until the menu closes, and returns null when nothing was
    // chosen.
    QAction* chosen = menu->exec(QCursor::pos());
    if (chosen && chosen->data().isValid())
        OnMenuCommand(chosen->data().toInt());
}

// Reads the table FindHandler searches, so the list holds exactly the ids OnMenuCommand accepts.
std::vector<int> CDevTreeMenu::MenuCommandIds()
{
    std::vector<int> ids;
    for (const auto& entry : MenuTable())
        ids.push_back(entry.first);
    return ids;
}

void CDevTreeMenu::OnMenuCommand(int command)
{
    const Handler handler = FindHandler(command);
    if (!handler)
        return;
    // The target is read from the tree now and not remembered from when the menu was built, so a
    // command acts on what is selected as it runs.
    DevMenuTarget target;
    const ItemKind kind = m_tree.SelectedKind();
    target.item = kind != ItemKind::None;
    target.device = m_tree.GetSelectedDevice(&target.channel);
    target.channelItem = kind == ItemKind::Channel;
    target.group = m_tree.GetSelectedGroup();
    // True for a group or the root, false with no selection. Handlers such as TreePolling rely on
    // it to shut out devices and channels.
    target.groupOrRoot = target.item && !target.device && !target.channelItem;
    // The device is tested before the group. A channel of device 7 gives kind 3 and id 7 with
    // channelItem set; group 12 gives kind 2 and id 12; the root gives kind 1 and id 0. No
    // selection also ends at 1 and 0, so a handler that must tell it from the root has to test
    // item, as Broadcast does.
    target.kind = target.device ? 3 : target.group ? 2 : 1;
    target.targetId = target.device ? target.device->GetId() : target.group ? target.group->GetId() : 0;
    // Context and target are locals of this call. A handler whose work ends later must copy what
    // it needs and keep no reference to either.
    const DevMenuContext context{m_tree, m_window, m_owner, m_model, m_services, m_preview, m_sms, m_maintenance};
    handler(context, target, command);
}
