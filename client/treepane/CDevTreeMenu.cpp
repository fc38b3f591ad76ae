#include "client/treepane/CDevTreeMenu.h"

#include "base/CodePage.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/ClientHelpers.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/CVideoRecord.h"
#include "client/model/DeviceMenuCommands.h"
#include "client/services/CMainServices.h"
#include "client/services/IDevPaneOwner.h"
#include "client/treepane/CDlgPopDevInfo.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

#include <map>
#include <utility>
#include <vector>

namespace {

std::function<void(const std::string&)>& ShowFileHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The freedesktop file manager shows the file selected; without one the
// folder opens. No command line is built.
void ShowFileInFileManager(const std::string& file)
{
    const QString path = QString::fromStdString(file);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                              service, QStringLiteral("ShowItems"));
        message << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        if (bus.send(message))
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QString EntryText(const devmenu::MenuEntry& entry)
{
    return entry.text.empty() ? LangText(entry.textId) : QString::fromStdString(entry.text);
}

void FillMenu(QMenu* menu, const devmenu::MenuPlan& plan)
{
    for (const devmenu::MenuEntry& entry : plan) {
        switch (entry.kind) {
        case devmenu::MenuEntry::Separator:
            menu->addSeparator();
            break;
        case devmenu::MenuEntry::SubMenu:
            FillMenu(menu->addMenu(EntryText(entry)), entry.children);
            break;
        case devmenu::MenuEntry::Command: {
            QAction* action = menu->addAction(EntryText(entry));
            action->setData(entry.command);
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            break;
        }
        }
    }
}

// The devices of a target (2 a group with its descendants, 1 all), in id
// order.
std::vector<CVDvsDevice*> DevicesOfTarget(CVMgrDevice& model, int kind, int groupId)
{
    std::vector<CVDvsDevice*> out;
    CVMgrDevice::DeviceInfoMap records;
    if (kind == 1) {
        model.GetAllDevices(&records);
    } else {
        _tagDeviceGroup group{};
        CVMgrDevice::GroupInfoMap descendants;
        if (!model.GetGroupWithChildren(groupId, &group, &descendants))
            return out;
        model.GetDevicesOfGroups(groupId, descendants, &records);
    }
    for (const auto& [id, info] : records) {
        if (CVDvsDevice* device = model.FindDevice(id))
            out.push_back(device);
    }
    return out;
}

} // namespace

CDevTreeMenu::CDevTreeMenu(IDevTreeSelection& tree, QWidget* window, IDevPaneOwner* owner, const CClientModel& model,
                           const CMainServices* services)
    : m_tree(tree), m_window(window), m_owner(owner), m_model(model), m_services(services)
{
}

CDevTreeMenu::~CDevTreeMenu()
{
    ReleaseMaintenance();
}

void CDevTreeMenu::SetShowFileHook(std::function<void(const std::string& path)> hook)
{
    ShowFileHook() = std::move(hook);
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
        if (!device)
            return {};
        const int id = device->GetId();
        state.devType = device->GetDevType();
        state.inMaintenance = device->IsInMaintenance();
        if (kind == ItemKind::Channel) {
            state.kind = devmenu::ItemKind::Channel;
            state.playing = preview->IsChannelPlaying(id, channel, 0);
            state.listening = m_services->voice->IsMonitorChannel(id, channel);
            state.recording = m_model.records.IsRecording(id, channel, theApp.GetDragMainStream());
            state.hasRecordFile = !m_model.records.GetFileName(id, channel, 0).empty();
        } else {
            state.kind = devmenu::ItemKind::Device;
            state.playing = preview->IsChannelPlaying(id, -1, 0);
            state.inRunningSubscription = m_model.running.HasDevice(id);
            state.monitorChecked = m_services->monitorList->IsMonitorChecked(id);
            state.talking = m_services->voice->IsTalkDevice(device->GetIdno());
            state.listening = m_services->voice->IsMonitorChannel(id, devmenu::kDeviceVoiceChannel);
        }
    } else {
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
    std::unique_ptr<QMenu> menu(BuildSelectionMenu(m_window));
    if (!menu)
        return;
    QAction* chosen = menu->exec(QCursor::pos());
    if (chosen && chosen->data().isValid())
        OnMenuCommand(chosen->data().toInt());
}

// ---- Preview helpers ------------------------------------------------------------

void CDevTreeMenu::PreviewChannel(int deviceId, int channel, int mainStream, int* played, int* covered)
{
    int playedValue = 1;
    int coveredValue = 0;
    IPreviewPane* preview = m_services->preview;
    int number = 0;
    if (preview->FindCell(deviceId, channel, mainStream != 0, &number)) {
        if (m_alreadyPlaying)
            m_alreadyPlaying->push_back(number);
        else
            ShowMessage(QString::fromStdString(GetLangText(16047)) + QString::number(number), m_window);
    } else if (!preview->PlayInFreeCell(deviceId, channel, mainStream != 0)) {
        if (theApp.GetPreVideoCoverTip()) {
            // One question for one action: the channels after the first of
            // a device's channels take its answer.
            bool cover = false;
            if (m_coverAnswer >= 0) {
                cover = m_coverAnswer != 0;
            } else {
                cover = preview->AskVideoCover();
                if (m_coverAnswer == kCoverAsking)
                    m_coverAnswer = cover ? 1 : 0;
            }
            if (cover) {
                preview->PlayInSelectedCell(deviceId, channel, mainStream != 0);
                coveredValue = 1;
            } else {
                playedValue = 0;
            }
        } else if (theApp.GetPreVideoCover()) {
            preview->PlayInSelectedCell(deviceId, channel, mainStream != 0);
            coveredValue = 1;
        } else {
            playedValue = 0;
        }
    }
    if (played)
        *played = playedValue;
    if (covered)
        *covered = coveredValue;
}

void CDevTreeMenu::PreviewAllChannels(CVDvsDevice* device)
{
    if (!device)
        return;
    IPreviewPane* preview = m_services->preview;
    int selected = 0;
    preview->SelectCell(selected);
    // The question of a full page is asked once for the whole action.
    const int outer = m_coverAnswer;
    if (outer == kCoverNoAction)
        m_coverAnswer = kCoverAsking;
    // The channels that already play are told of once, after the others
    // have started.
    std::vector<int> playing;
    std::vector<int>* outerPlaying = std::exchange(m_alreadyPlaying, &playing);
    const int deviceId = device->GetId();
    const int channels = device->GetChannelCount();
    for (int c = 0; c < channels; ++c) {
        int played = 0;
        int covered = 0;
        PreviewChannel(deviceId, c, 0, &played, &covered);
        if (covered)
            preview->SelectCell(++selected);
    }
    m_coverAnswer = outer;
    m_alreadyPlaying = outerPlaying;
    if (playing.empty())
        return;
    QStringList cells;
    for (int number : playing)
        cells << QString::number(number);
    if (playing.size() == 1)
        ShowMessage(QString::fromStdString(GetLangText(16047)) + cells.front(), m_window);
    else
        ShowMessage(QString::fromStdString(FormatLangText(80490, "%s", cells.join(", ").toStdString().c_str())),
                    m_window);
}

void CDevTreeMenu::PreviewSelected(int mainStream)
{
    const ItemKind kind = m_tree.SelectedKind();
    int channel = -1;
    CVDvsDevice* device = m_tree.GetSelectedDevice(&channel);
    if (!device)
        return;
    if (kind == ItemKind::Device)
        PreviewAllChannels(device);
    else if (kind == ItemKind::Channel)
        PreviewChannel(device->GetId(), channel, mainStream, nullptr, nullptr);
}

void CDevTreeMenu::CloseChannelEverywhere(CVDvsDevice* device, int channel)
{
    if (!device)
        return;
    for (int page = 0; page < 4; ++page) {
        if (IPreviewPage* view = m_services->preview->GetPage(page))
            view->StopChannel(device->GetId(), channel);
    }
    m_model.records.StopRecord(device->GetId(), channel, 0);
    if (m_services->voice->IsMonitorChannel(device->GetId(), channel))
        m_services->voice->RemoveTarget(VoiceKind::Monitor, device->GetId(), channel);
}

// ---- Requests ---------------------------------------------------------------------

void CDevTreeMenu::SendJT808(CVDvsDevice* device, uint32_t messageId, const std::string& body)
{
    if (!device)
        return;
    _tagJT808ConfigData data;
    if (!devmenu::MakeJT808Config(messageId, body, &data)) {
        ShowMessage(QString::fromStdString(FormatLangText(99002, "%d", int(devmenu::kJT808MaxBody))), m_window);
        return;
    }
    const std::string idno(device->GetIdnoRaw());
    VADERID_MCConfigData_808(idno.c_str(), &data, nullptr, nullptr, nullptr);
}

void CDevTreeMenu::SendControl(CVDvsDevice* device, int code)
{
    if (!device)
        return;
    std::string password;
    if (!m_services->deviceDialogs->RunCtrlPassword(device->GetId(), code, &password))
        return;
    char field[260];
    devmenu::MakePasswordField(password, field);
    const std::string idno(device->GetIdnoRaw());
    VADERID_MCSendCtrl(idno.c_str(), code, "", field);
}

void CDevTreeMenu::ShowFileOf(const std::string& file)
{
    if (file.empty())
        return;
    if (ShowFileHook())
        ShowFileHook()(file);
    else
        ShowFileInFileManager(file);
}

// ---- SMS commands ---------------------------------------------------------------------

// false when the operator cancelled the login dialog (the walk over a
// group ends there).
bool CDevTreeMenu::SmsCommandFor(CVDvsDevice* device, int command, bool quiet)
{
    IDeviceDialogs* dialogs = m_services->deviceDialogs;
    if (dialogs->IsInDevSendMessage(device->GetId())) {
        if (!quiet)
            ShowLangMessage(61021, m_window);
        return true;
    }
    std::string user;
    std::string password;
    if (m_smsRemembered) {
        user = m_smsUser;
        password = m_smsPassword;
    } else {
        m_model.userInfo.Get(device->GetId(), &user, &password);
        bool applyToOthers = false;
        if (!dialogs->RunDevUserInfo(&user, &password, &applyToOthers))
            return false;
        m_smsUser = user;
        m_smsPassword = password;
        if (applyToOthers)
            m_smsRemembered = true;
    }
    dialogs->AddDevSendMessage(command, device->GetId(), password, user);
    return true;
}

void CDevTreeMenu::RunSmsCommand(int command)
{
    const ItemKind kind = m_tree.SelectedKind();
    if (kind == ItemKind::Device || kind == ItemKind::Channel) {
        if (CVDvsDevice* device = m_tree.GetSelectedDevice(nullptr))
            SmsCommandFor(device, command, false);
        return;
    }
    CVDevGroup* group = m_tree.GetSelectedGroup();
    for (CVDvsDevice* device : DevicesOfTarget(m_model.devices, group ? 2 : 1, group ? group->GetId() : 0)) {
        if (!SmsCommandFor(device, command, true))
            break;
    }
}

// ---- Maintenance ----------------------------------------------------------------------

void CDevTreeMenu::ReleaseMaintenance()
{
    // Its reply is no longer posted, then the request is given back.
    m_maintenanceRequest.Reset();
    m_maintenance.Reset();
}

void CDevTreeMenu::OnSetInfoCB(_IDNMngCmdMsg* message, void* user)
{
    if (!message)
        return;
    // The request's number goes with the reply, so the menu knows it; a
    // reply no menu takes is released here.
    PostToLiveRequest<CDevTreeMenu>(user, MaintenanceReply{CMngCmdMsgPtr(message), reinterpret_cast<uintptr_t>(user)});
}

void CDevTreeMenu::RunMaintenance(CVDvsDevice* device, int suspend)
{
    if (!device)
        return;
    if (m_maintenance) {
        if (UiMessageBox(m_window, LangText(80132), MessageButtons::YesNo) != IDYES)
            return;
        ReleaseMaintenance();
    }
    m_maintenanceIds.assign(1, static_cast<uint32_t>(device->GetId()));
    m_maintenanceRequest = CLiveRequest::Register(this);
    VADERID_MCSetDevMaintenanceManage(m_maintenanceIds.data(), 1, suspend, m_maintenanceRequest.User(),
                                      &CDevTreeMenu::OnSetInfoCB, m_maintenance.Receive());
    if (!m_maintenance)
        m_maintenanceRequest.Reset();
}

void CDevTreeMenu::OnPosted(MaintenanceReply reply)
{
    const _IDNMngCmdMsg* message = reply.message.get();
    if (!message || !m_maintenance || reply.request != m_maintenanceRequest.Number())
        return; // a dropped request
    ReleaseMaintenance();
    if (message->errorCode != 0) {
        ShowMessage(QString::fromStdString(GetErrorCodeText(message->errorCode)), m_window);
        return;
    }
    ShowLangMessage(80130, m_window);
    const auto* ids = reinterpret_cast<const uint32_t*>(message->result[0]);
    // The reply names at most the ids this request sent.
    const size_t count = std::min<size_t>(message->result[1], m_maintenanceIds.size());
    const bool suspend = message->result[2] != 0;
    for (size_t i = 0; ids && i < count; ++i) {
        CVDvsDevice* device = m_model.devices.FindDevice(static_cast<int>(ids[i]));
        if (!device || device->IsInMaintenance() == suspend)
            continue;
        device->SetMaintenance(suspend);
        m_tree.UpdateDeviceImage(device, nullptr);
    }
}

// ---- Group and root commands -------------------------------------------------------------

void CDevTreeMenu::RunGroupCommand(int command)
{
    const ItemKind kind = m_tree.SelectedKind();
    if (kind == ItemKind::None)
        return;
    IMonitorListModel* events = m_services->monitorList;
    const bool deviceOrChannel = kind == ItemKind::Device || kind == ItemKind::Channel;
    CVDvsDevice* device = deviceOrChannel ? m_tree.GetSelectedDevice(nullptr) : nullptr;
    CVDevGroup* group = m_tree.GetSelectedGroup();
    const bool root = !device && !group && !deviceOrChannel;
    // A group or the root: "monitor" takes every vehicle, "show on map"
    // and "add to monitoring" those online.
    switch (command) {
    case devcmd::kMonitor:
    case devcmd::kMonitorNavTab:
    case devcmd::kShowOnMap:
        if (device) {
            events->AddMonitorVehicle(device, true, true);
            events->SelectMonitorVehicle(device->GetId(), true);
        } else if (group) {
            events->AddGroupToMonitor(group->GetId(), command == devcmd::kShowOnMap);
        } else if (root) {
            events->AddAllToMonitor(command == devcmd::kShowOnMap);
        }
        break;
    case devcmd::kAddToMonitoring:
        if (device)
            events->AddMonitorVehicle(device, true, false);
        else if (group)
            events->AddGroupToMonitor(group->GetId(), true);
        else if (root)
            events->AddAllToMonitor(true);
        break;
    case devcmd::kStopMonitoring:
    case devcmd::kHideFromMap: {
        const bool uncheckOnly = command == devcmd::kHideFromMap;
        if (device)
            events->DropMonitorVehicle(device, uncheckOnly);
        else if (group)
            events->RemoveGroupFromMonitor(group->GetId(), uncheckOnly);
        else if (root)
            events->RemoveAllFromMonitor(uncheckOnly);
        break;
    }
    default:
        break;
    }
}

// ---- The command table ---------------------------------------------------------------------

// The selection a command of the menu acts on, taken when it runs.
struct DevMenuTarget {
    bool item = false; // an item is selected
    CVDvsDevice* device = nullptr;
    int channel = -1;
    bool channelItem = false;
    CVDevGroup* group = nullptr;
    bool groupOrRoot = false; // a group or the root item
    // The target triple of the selection: 3 a device, 2 a group, 1 all.
    int kind = 1;
    int targetId = 0;
};

// The handlers of the menu's commands; each is given the menu, the
// selection and the command id.
struct CDevTreeMenu::Handlers {
    using Target = DevMenuTarget;

    static void Play(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && t.channelItem)
            p.PreviewChannel(t.device->GetId(), t.channel, 0, nullptr, nullptr);
        else if (t.device)
            p.PreviewAllChannels(t.device);
    }
    static void Stop(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && t.channelItem) {
            p.m_services->preview->StopChannelAll(t.device->GetId(), t.channel);
        } else if (t.device) {
            for (int c = 0; c < t.device->GetChannelCount(); ++c)
                p.m_services->preview->StopChannelAll(t.device->GetId(), c);
        }
    }
    static void Monitor(CDevTreeMenu& p, const Target&, int id) { p.RunGroupCommand(id); }
    // The one key-vehicle window is shown (its command) and follows the
    // device.
    static void PositionFocus(CDevTreeMenu& p, const Target& t, int)
    {
        if (!t.device)
            return;
        auto focus = p.m_services->commandDialogs.find(devcmd::kPositionFocus);
        if (focus != p.m_services->commandDialogs.end() && focus->second && !focus->second->IsVisible())
            focus->second->Run(p.m_window->window());
        if (p.m_services->positionFocus)
            p.m_services->positionFocus->SetFocusDevice(t.device);
    }
    static void TreePolling(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.groupOrRoot && p.m_owner && p.m_owner->IsPreviewVisible()) {
            if (IPreviewPage* page = p.m_services->preview->GetCurrentPage())
                page->StartTreePolling(t.group ? t.group->GetId() : -1);
        }
    }
    static void VehicleSummary(CDevTreeMenu& p, const Target&, int)
    {
        theUIConfig.map_show_vehicle_simple_data = theUIConfig.map_show_vehicle_simple_data ? 0 : 1;
        // The session takes the switch before the markers show it.
        if (p.m_owner)
            p.m_owner->SettingsChanged();
        p.m_services->monitorList->ShowVehicleSummary();
    }
    static void Talk(CDevTreeMenu& p, const Target& t, int)
    {
        if (p.m_owner) {
            p.m_owner->ShowVoIP(VoiceKind::Talkback);
            if (t.device)
                p.m_owner->StartVoice(VoiceKind::Talkback, t.device->GetId(), 3, false, 0);
        }
    }
    static void StopTalk(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && p.m_owner)
            p.m_owner->StopVoice(VoiceKind::Talkback);
    }
    static void Listen(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && p.m_owner) {
            p.m_owner->ShowVoIP(VoiceKind::Monitor);
            p.m_owner->StartVoice(VoiceKind::Monitor, t.device->GetId(), 3, false,
                                  t.channelItem ? t.channel : devmenu::kDeviceVoiceChannel);
        }
    }
    static void StopListen(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && p.m_owner)
            p.m_owner->StopVoiceOfDevice(VoiceKind::Monitor, t.device->GetId(),
                                         t.channelItem ? t.channel : devmenu::kDeviceVoiceChannel);
    }
    static void Broadcast(CDevTreeMenu& p, const Target& t, int)
    {
        if (!p.m_owner)
            return;
        p.m_owner->ShowVoIP(VoiceKind::Broadcast);
        if (t.device)
            p.m_owner->StartVoice(VoiceKind::Broadcast, t.device->GetId(), 3, false, 0);
        else if (t.group)
            p.m_owner->StartVoice(VoiceKind::Broadcast, t.group->GetId(), 2, true, 0);
        else if (t.item)
            p.m_owner->StartVoice(VoiceKind::Broadcast, 0, 1, true, 0);
    }
    static void StopBroadcast(CDevTreeMenu& p, const Target& t, int)
    {
        if (p.m_owner) {
            p.m_owner->ShowVoIP(VoiceKind::Broadcast);
            if (t.device)
                p.m_owner->StopVoiceOfDevice(VoiceKind::Broadcast, t.device->GetId(), 0);
        }
    }
    static void UserProgram(CDevTreeMenu&, const Target&, int)
    {
        std::string path = theUIConfig.UI_DevTreeControl_MenuItemUserDefExePath;
        if (path.empty())
            return;
        if (path.front() != '/' && path.find(':') == std::string::npos)
            path = theApp.GetProgramFolder() + path;
        RunProgram(path, theUIConfig.UI_DevTreeControl_MenuItemUserDefExeParam);
    }
    static void SendText(CDevTreeMenu& p, const Target& t, int id)
    {
        if (t.item)
            p.m_services->deviceDialogs->AddCmdSendTarget(id == devcmd::kSendSpeech ? 1 : 0, t.kind, t.targetId);
    }
    // The control codes of the oil, power, disk, reboot and factory items.
    static void Control(CDevTreeMenu& p, const Target& t, int id)
    {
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
        p.SendControl(t.device, codes.at(id));
    }
    static void FormatDisk(CDevTreeMenu& p, const Target& t, int)
    {
        if (!t.device)
            return;
        if (t.device->GetDevType() == 0x6001)
            p.m_services->deviceDialogs->RunFormatDisk(t.device->GetIdno());
        else
            ShowLangMessage(80179, p.m_window);
    }
    static void DevInfo(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && p.m_owner)
            p.m_owner->OpenDevInfo(t.device);
    }
    static void ParamConfig(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && p.m_owner)
            p.m_owner->OpenParamConfig(t.device);
    }
    static void ModifyVehicle(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device)
            p.m_services->deviceDialogs->RunModifyVehiInfo(t.device);
    }
    static void Promote(CDevTreeMenu& p, const Target& t, int)
    {
        if (!t.item)
            return;
        IDeviceDialogs* dialogs = p.m_services->deviceDialogs;
        const int windowType = dialogs->GetEquipmentPromoteDevType();
        if (windowType == 0) {
            dialogs->ResetEquipmentPromote();
            dialogs->AddToEquipmentPromote(t.kind, t.targetId);
            dialogs->ShowEquipmentPromote();
        } else if (t.device && t.device->GetDevType() != windowType) {
            ShowLangMessage(39915, p.m_window);
        } else {
            dialogs->AddToEquipmentPromote(t.kind, t.targetId);
            dialogs->ShowEquipmentPromote();
        }
    }
    // A device file, or a driving-school file.
    static void UploadFile(CDevTreeMenu& p, const Target& t, int id)
    {
        if (t.item)
            p.m_services->deviceDialogs->RunUploadDevFile(id == devcmd::kTerminalUpgrade ? 1 : 0, t.kind, t.targetId);
    }
    static void GpsInterval(CDevTreeMenu& p, const Target& t, int)
    {
        int seconds = 0;
        if (t.device && p.m_services->deviceDialogs->RunGpsInterval(&seconds)) {
            const std::string idno(t.device->GetIdnoRaw());
            VADERID_MCSetGpsInterval(idno.c_str(), 1, 0, seconds, 2);
        }
    }
    static void Sms(CDevTreeMenu& p, const Target&, int id)
    {
        static const std::map<int, int> commands = {
            {devcmd::kSmsReboot, 0}, {devcmd::kSmsServerAddress, 1}, {devcmd::kSmsNetworkSwitch, 2}};
        p.RunSmsCommand(commands.at(id));
    }
    static void SmsNumber(CDevTreeMenu& p, const Target& t, int id)
    {
        if (!t.device)
            return;
        std::string user;
        std::string password;
        p.m_model.userInfo.Get(t.device->GetId(), &user, &password);
        bool applyToOthers = false;
        IDeviceDialogs* dialogs = p.m_services->deviceDialogs;
        if (dialogs->RunDevUserInfo(&user, &password, &applyToOthers))
            dialogs->RunDevSendMsgModNum(id == devcmd::kSmsCentreNumber ? 0 : 1, user, password);
    }
    static void Maintenance(CDevTreeMenu& p, const Target& t, int id)
    {
        p.RunMaintenance(t.device, id == devcmd::kSuspendOperation ? 1 : 0);
    }
    static void GroupStatistics(CDevTreeMenu& p, const Target& t, int)
    {
        if (!t.groupOrRoot)
            return;
        if (t.group)
            RunGroupStatistics(p.m_window, p.m_model.devices, t.group->GetId(), t.group->GetName());
        else
            RunGroupStatistics(p.m_window, p.m_model.devices, -1, GetLangText(IDevTreeSelection::kRootTextId));
    }
    static void RecordStart(CDevTreeMenu& p, const Target& t, int)
    {
        if (!t.device || !t.channelItem)
            return;
        CVideoRecord& records = p.m_model.records;
        if (records.GetCount() < CDevTreeMenu::kMaxLocalRecordings)
            records.StartRecord(t.device->GetId(), t.channel, theApp.GetDragMainStream());
        else
            ShowMessage(QString::fromStdString(GetLangText(39704)) + " " +
                            QString::number(CDevTreeMenu::kMaxLocalRecordings),
                        p.m_window);
    }
    static void RecordStop(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && t.channelItem)
            p.m_model.records.StopRecord(t.device->GetId(), t.channel, theApp.GetDragMainStream());
    }
    static void RecordFile(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && t.channelItem)
            p.ShowFileOf(p.m_model.records.GetFileName(t.device->GetId(), t.channel, 0));
    }
    static void MotionDetect(CDevTreeMenu& p, const Target& t, int)
    {
        if (!t.device || !t.channelItem)
            return;
        QTemporaryFile file(QDir::tempPath() + "/zuqclientbmpXXXXXX");
        file.setAutoRemove(false);
        const std::string name = file.open() ? file.fileName().toStdString() + ".jpg" : std::string();
        if (file.isOpen()) {
            file.close();
            QFile::remove(file.fileName());
        }
        p.m_services->deviceDialogs->RunMotionDetect(t.device->GetId(), t.channel, name);
    }
    static void PreviewStream(CDevTreeMenu& p, const Target&, int id)
    {
        p.PreviewSelected(id == devcmd::kPreviewMainStream ? 1 : 0);
    }
    static void DragStream(CDevTreeMenu& p, const Target&, int id)
    {
        theApp.SetDragMainStream(id == devcmd::kDragMainStream ? 1 : 0);
        if (p.m_owner)
            p.m_owner->SettingsChanged();
    }
    static void DblClkStream(CDevTreeMenu&, const Target&, int id)
    {
        theApp.SetDblClkMainStream(id == devcmd::kDblClkMainStream ? 1 : 0);
    }
    static void Snapshot(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.device && t.channelItem && p.m_owner)
            p.m_owner->CaptureSnapshot(t.device->GetId(), t.channel);
    }
    static void Dev3gConfig(CDevTreeMenu& p, const Target& t, int)
    {
        p.m_services->deviceDialogs->RunDev3gConfig(t.device);
    }
    // The online devices of the selection.
    static void Dev3gFlow(CDevTreeMenu& p, const Target& t, int)
    {
        std::vector<int> ids;
        if (t.device) {
            if (t.device->GetOnline())
                ids.push_back(t.device->GetId());
        } else if (t.item) {
            for (CVDvsDevice* d : DevicesOfTarget(p.m_model.devices, t.group ? 2 : 1, t.group ? t.group->GetId() : 0)) {
                if (d->GetOnline())
                    ids.push_back(d->GetId());
            }
        }
        if (ids.empty() && t.item)
            ShowLangMessage(68030, p.m_window);
        else if (!ids.empty())
            p.m_services->deviceDialogs->RunDev3gFlow(ids);
    }

    // ---- JT/T 808 terminals ----
    static void JT808Position(CDevTreeMenu& p, const Target& t, int)
    {
        p.SendJT808(t.device, devmenu::kJT808PositionQuery, std::string());
    }
    static void JT808Track(CDevTreeMenu& p, const Target& t, int)
    {
        int interval = 0;
        int valid = 0;
        if (t.device && p.m_services->deviceDialogs->RunJT808LocationTrack(&interval, &valid))
            p.SendJT808(t.device, devmenu::kJT808TrackControl, devmenu::JT808TrackBody(interval, valid));
    }
    static void JT808StopTrack(CDevTreeMenu& p, const Target& t, int)
    {
        p.SendJT808(t.device, devmenu::kJT808TrackControl, devmenu::JT808StopTrackBody());
    }
    static void JT808AlarmAck(CDevTreeMenu& p, const Target& t, int)
    {
        if (!t.device)
            return;
        const uint32_t alarmWord = rec::Get<uint32_t>(&t.device->GetStatus(), rec::kRunGps + 44);
        uint32_t acknowledged = 0;
        if (p.m_services->deviceDialogs->RunJT808HumanAckAlarm(alarmWord, &acknowledged))
            p.SendJT808(t.device, devmenu::kJT808AlarmAck, devmenu::JT808AlarmAckBody(acknowledged));
    }
    static void JT808Text(CDevTreeMenu& p, const Target& t, int)
    {
        if (t.item)
            p.m_services->deviceDialogs->RunJT808SendText(t.kind, t.targetId);
    }
    static void JT808Control(CDevTreeMenu& p, const Target& t, int)
    {
        int choice = 0;
        std::string parameter;
        if (t.device && p.m_services->deviceDialogs->RunJT808DeviceControl(&choice, &parameter))
            p.SendJT808(t.device, devmenu::kJT808TerminalControl,
                        devmenu::JT808LeadTextBody(static_cast<uint8_t>(choice + 1), parameter));
    }
    static void JT808Vehicle(CDevTreeMenu& p, const Target& t, int)
    {
        int flag = 0;
        if (t.device && p.m_services->deviceDialogs->RunJT808VehicleControl(&flag))
            p.SendJT808(t.device, devmenu::kJT808VehicleControl, std::string(1, static_cast<char>(flag)));
    }
    static void JT808CallBack(CDevTreeMenu& p, const Target& t, int)
    {
        int mode = 0;
        std::string number;
        if (t.device && p.m_services->deviceDialogs->RunJT808CallBack(&mode, &number))
            p.SendJT808(t.device, devmenu::kJT808CallBack,
                        devmenu::JT808LeadTextBody(static_cast<uint8_t>(mode), number));
    }
    static void JT808Driver(CDevTreeMenu& p, const Target& t, int)
    {
        p.m_services->deviceDialogs->RunJT808DriverIdentity(t.device ? t.device->GetId() : -1);
    }
    static void JT808ZoneLine(CDevTreeMenu& p, const Target& t, int id)
    {
        p.m_services->deviceDialogs->RunJT808ZoneLine(t.device ? t.device->GetId() : -1, id == devcmd::kJT808Lines);
    }
};

namespace {

using Handler = void (*)(CDevTreeMenu&, const DevMenuTarget&, int);
using H = CDevTreeMenu::Handlers;

// Every command of the device tree's menu (and of the tree's other
// commands that share its ids) with its handler.
const std::vector<std::pair<int, Handler>>& MenuTable()
{
    static const std::vector<std::pair<int, Handler>> table = {
        {devcmd::kPlay, &H::Play},
        {devcmd::kStop, &H::Stop},
        {devcmd::kMonitor, &H::Monitor},
        {devcmd::kMonitorNavTab, &H::Monitor},
        {devcmd::kAddToMonitoring, &H::Monitor},
        {devcmd::kShowOnMap, &H::Monitor},
        {devcmd::kStopMonitoring, &H::Monitor},
        {devcmd::kHideFromMap, &H::Monitor},
        {devcmd::kPositionFocus, &H::PositionFocus},
        {devcmd::kTreePolling, &H::TreePolling},
        {devcmd::kVehicleSummary, &H::VehicleSummary},
        {devcmd::kTalk, &H::Talk},
        {devcmd::kTalkAlt, &H::Talk},
        {devcmd::kStopTalk, &H::StopTalk},
        {devcmd::kListen, &H::Listen},
        {devcmd::kStopListen, &H::StopListen},
        {devcmd::kBroadcast, &H::Broadcast},
        {devcmd::kStopBroadcast, &H::StopBroadcast},
        {devcmd::kUserProgram, &H::UserProgram},
        {devcmd::kSendText, &H::SendText},
        {devcmd::kSendTextAlt, &H::SendText},
        {devcmd::kSendSpeech, &H::SendText},
        {devcmd::kOilCutOff, &H::Control},
        {devcmd::kOilRestore, &H::Control},
        {devcmd::kPowerCutOff, &H::Control},
        {devcmd::kPowerRestore, &H::Control},
        {devcmd::kReboot, &H::Control},
        {devcmd::kFactoryReset, &H::Control},
        {devcmd::kFormatDisk1, &H::Control},
        {devcmd::kFormatDisk2, &H::Control},
        {devcmd::kIntelligentOilCutOff, &H::Control},
        {devcmd::kIntelligentPowerCutOff, &H::Control},
        {devcmd::kFormatDisk, &H::FormatDisk},
        {devcmd::kDevInfo, &H::DevInfo},
        {devcmd::kParamConfig, &H::ParamConfig},
        {devcmd::kModifyVehicle, &H::ModifyVehicle},
        {devcmd::kPromote, &H::Promote},
        {devcmd::kUploadFile, &H::UploadFile},
        {devcmd::kTerminalUpgrade, &H::UploadFile},
        {devcmd::kGpsInterval, &H::GpsInterval},
        {devcmd::kSmsReboot, &H::Sms},
        {devcmd::kSmsServerAddress, &H::Sms},
        {devcmd::kSmsNetworkSwitch, &H::Sms},
        {devcmd::kSmsCentreNumber, &H::SmsNumber},
        {devcmd::kSmsAlarmNumber, &H::SmsNumber},
        {devcmd::kSuspendOperation, &H::Maintenance},
        {devcmd::kResumeOperation, &H::Maintenance},
        {devcmd::kGroupStatistics, &H::GroupStatistics},
        {devcmd::kRecordStart, &H::RecordStart},
        {devcmd::kRecordStop, &H::RecordStop},
        {devcmd::kRecordFile, &H::RecordFile},
        {devcmd::kMotionDetect, &H::MotionDetect},
        {devcmd::kPreviewMainStream, &H::PreviewStream},
        {devcmd::kPreviewSubStream, &H::PreviewStream},
        {devcmd::kDragMainStream, &H::DragStream},
        {devcmd::kDragSubStream, &H::DragStream},
        {devcmd::kDblClkMainStream, &H::DblClkStream},
        {devcmd::kDblClkSubStream, &H::DblClkStream},
        {devcmd::kSnapshot, &H::Snapshot},
        {devcmd::kSnapshotAlt, &H::Snapshot},
        {devcmd::kDev3gConfig, &H::Dev3gConfig},
        {devcmd::kDev3gFlow, &H::Dev3gFlow},
        {devcmd::kJT808Position, &H::JT808Position},
        {devcmd::kJT808Track, &H::JT808Track},
        {devcmd::kJT808StopTrack, &H::JT808StopTrack},
        {devcmd::kJT808AlarmAck, &H::JT808AlarmAck},
        {devcmd::kJT808Text, &H::JT808Text},
        {devcmd::kJT808Control, &H::JT808Control},
        {devcmd::kJT808Vehicle, &H::JT808Vehicle},
        {devcmd::kJT808CallBack, &H::JT808CallBack},
        {devcmd::kJT808Driver, &H::JT808Driver},
        {devcmd::kJT808Zones, &H::JT808ZoneLine},
        {devcmd::kJT808Lines, &H::JT808ZoneLine},
    };
    return table;
}

Handler FindHandler(int command)
{
    for (const auto& [id, handler] : MenuTable()) {
        if (id == command)
            return handler;
    }
    return nullptr;
}

} // namespace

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
    DevMenuTarget target;
    const ItemKind kind = m_tree.SelectedKind();
    target.item = kind != ItemKind::None;
    target.device = m_tree.GetSelectedDevice(&target.channel);
    target.channelItem = kind == ItemKind::Channel;
    target.group = m_tree.GetSelectedGroup();
    target.groupOrRoot = target.item && !target.device && !target.channelItem;
    target.kind = target.device ? 3 : target.group ? 2 : 1;
    target.targetId = target.device ? target.device->GetId() : target.group ? target.group->GetId() : 0;
    handler(*this, target, command);
}
