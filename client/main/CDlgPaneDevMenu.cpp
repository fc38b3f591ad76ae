// The device tree pane's context menu and the commands behind it: preview,
// monitoring, voice, device dialogs, control, JT/T 808 and maintenance
// requests, SMS commands, local recording.
#include "CDlgPaneDev.h"

#include "CDGTreeCtrl.h"
#include "CDevUserInfo.h"
#include "CDlgPopDevInfo.h"
#include "CQtDevTreeView.h"
#include "CUIConfig.h"
#include "CVDevGroup.h"
#include "CVDvsDevice.h"
#include "CVMgrDevice.h"
#include "CVehicleRunning.h"
#include "CVideoRecord.h"
#include "CZuqClientApp.h"
#include "ClientHelpers.h"
#include "CodePage.h"
#include "DeviceRecords.h"
#include "IDevPaneOwner.h"
#include "LangMessageBox.h"
#include "LangTexts.h"
#include "MessageBoxService.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryFile>
#include <QTreeWidgetItem>
#include <QUrl>

#include <map>
#include <mutex>

namespace {

// Names the whole tree in the group statistics, where no group is selected to supply a name.
constexpr int kRootTextId = 11003;

// Live maintenance requests by generation: the library's callback posts a
// reply only to a pane that still waits for that request.
std::mutex g_requestLock;
// Guarded by g_requestLock. RunMaintenance adds an entry before it calls the library;
// ReleaseMaintenance removes it, as does RunMaintenance when it gets no handle.
std::map<int, CDlgPaneDev*> g_requests;
// Incremented before use and under g_requestLock, so the first request has generation 1.
int g_nextGeneration = 0;

// The hook is a function-local static, built on first use. While it is empty, ShowFileOf goes to
// the file manager.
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
    // The order matters: interface() can be null on a bus that is not connected, so it is tested
    // before it is used.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                              service, QStringLiteral("ShowItems"));
        // ShowItems expects URIs and not plain paths, so the path is converted first.
        message << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // send only queues the message and does not wait for an answer; true means it was queued,
        // not that a window opened.
        if (bus.send(message))
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QString EntryText(const devmenu::MenuEntry& entry)
{
    // A text carried by the entry itself wins over its text id.
    return entry.text.empty() ? LangText(entry.textId) : QString::fromStdString(entry.text);
}

// Builds the menu recursively, one call for each submenu level. The command number travels as the
// action's data, which OnTreeRClick reads back and hands to OnMenuCommand.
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
            // Only a checked entry becomes checkable; the others stay plain actions.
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
std::vector<CVDvsDevice*> DevicesOfTarget(int kind, int groupId)
{
    std::vector<CVDvsDevice*> out;
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    if (!model)
        return out;
    CVMgrDevice::DeviceInfoMap records;
    // Any kind other than 1 is treated as a group. A group the model does not know gives an empty
    // list.
    if (kind == 1) {
        model->GetAllDevices(&records);
    } else {
        _tagDeviceGroup group{};
        CVMgrDevice::GroupInfoMap descendants;
        if (!model->GetGroupWithChildren(groupId, &group, &descendants))
            return out;
        model->GetDevicesOfGroups(groupId, descendants, &records);
    }
    for (const auto& [id, info] : records) {
        // The records only supply ids; an id for which the model has no device object is left out,
        // so callers need no null check.
        if (CVDvsDevice* device = model->FindDevice(id))
            out.push_back(device);
    }
    return out;
}

} // namespace

void CDlgPaneDev::SetShowFileHook(std::function<void(const std::string& path)> hook)
{
    ShowFileHook() = std::move(hook);
}

// Collects the state of the selected item and leaves the choice of entries to devmenu::PlanMenu.
// An empty plan, as with no selection or a device the model cannot supply, means that no menu
// opens.
devmenu::MenuPlan CDlgPaneDev::PlanSelectionMenu()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return {};
    devmenu::MenuState state;
    state.mapType = m_services->map->GetMapType();
    IPreviewPane* preview = m_services->preview;
    if (IsChannelItem(item) || IsDeviceItem(item)) {
        int channel = -1;
        CVDvsDevice* device = GetSelectedDevice(&channel);
        if (!device)
            return {};
        const int id = device->GetId();
        state.devType = device->GetDevType();
        state.inMaintenance = device->IsInMaintenance();
        if (IsChannelItem(item)) {
            state.kind = devmenu::ItemKind::Channel;
            state.playing = preview->IsChannelPlaying(id, channel, 0);
            state.listening = m_services->voice->IsMonitorChannel(id, channel);
            CVideoRecord* records = CVideoRecord::GetInstance();
            // Asks for the stream that the drag setting names, the same one commands 32880 and
            // 32882 use to start and stop a recording.
            state.recording = records && records->IsRecording(id, channel, theApp.GetDragMainStream());
            state.hasRecordFile = records && !records->GetFileName(id, channel, 0).empty();
        } else {
            state.kind = devmenu::ItemKind::Device;
            state.playing = preview->IsChannelPlaying(id, -1, 0);
            CVehicleRunning* running = CVehicleRunning::GetInstance();
            state.inRunningSubscription = running && running->HasDevice(id);
            state.monitorChecked = m_services->eventPane->IsMonitorChecked(id);
            state.talking = m_services->voice->IsTalkDevice(device->GetIdno());
            // The device item has its own voice channel number; commands 32869 and 32868 use the
            // same constant, so this state matches what they start and stop.
            state.listening = m_services->voice->IsMonitorChannel(id, devmenu::kDeviceVoiceChannel);
        }
    } else {
        // Whatever is neither channel, device nor group counts as the root.
        state.kind = IsGroupItem(item) ? devmenu::ItemKind::Group : devmenu::ItemKind::Root;
    }
    return devmenu::PlanMenu(state, theUIConfig);
}

// Returns null for an empty plan. The caller may delete the menu although it has a parent, since a
// destroyed QObject removes itself from its parent's children.
QMenu* CDlgPaneDev::BuildSelectionMenu(QWidget* parent)
{
    const devmenu::MenuPlan plan = PlanSelectionMenu();
    if (plan.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("deviceTreeMenu"));
    FillMenu(menu, plan);
    return menu;
}

void CDlgPaneDev::OnTreeRClick()
{
    std::unique_ptr<QMenu> menu(BuildSelectionMenu(this));
    if (!menu)
        return;
    // exec blocks until the menu closes and returns null when it is dismissed. The menu, and with
    // it the chosen action, lives until this method returns, so the action's data can still be
    // read.
    QAction* chosen = menu->exec(QCursor::pos());
    if (chosen && chosen->data().isValid())
        OnMenuCommand(chosen->data().toInt());
}

// ---- Preview helpers ------------------------------------------------------------

void CDlgPaneDev::PreviewChannel(int deviceId, int channel, int mainStream, int* played, int* covered)
{
    // These defaults describe a channel that already has a cell or found a free one. Played drops
    // to 0 only when the page is full and covering is refused or switched off.
    int playedValue = 1;
    int coveredValue = 0;
    IPreviewPane* preview = m_services->preview;
    int cell = -1;
    // A channel already shown with this stream is not opened again; the operator is told its cell
    // number instead.
    if (preview->FindCell(deviceId, channel, mainStream != 0, &cell)) {
        ShowMessage(QString::fromStdString(GetLangText(16047)) + QString::number(cell), this);
    } else if (!preview->PlayInFreeCell(deviceId, channel, mainStream != 0)) {
        // With the tip setting on, the operator decides about covering; with it off,
        // GetPreVideoCover decides without a question.
        if (theApp.GetPreVideoCoverTip()) {
            // One question for one action: the channels after the first of
            // a device's channels take its answer.
            bool cover = false;
            // Zero or more is an answer already given in this action: 1 covers, 0 does not. A
            // negative value means the question still has to be asked.
            if (m_coverAnswer >= 0) {
                cover = m_coverAnswer != 0;
            } else {
                cover = preview->AskVideoCover();
                // The answer is kept only while PreviewAllChannels is collecting one. A single
                // channel leaves m_coverAnswer alone, so the next single preview asks again.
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

void CDlgPaneDev::PreviewAllChannels(CVDvsDevice* device)
{
    if (!device)
        return;
    IPreviewPane* preview = m_services->preview;
    int selected = 0;
    // Covering starts at cell 0, and the selection moves on only after a cover, so one channel
    // does not replace the one before it. With four channels and only cell 3 free, channel 0 plays
    // there; after a yes, channels 1, 2 and 3 cover cells 0, 1 and 2.
    preview->SelectCell(selected);
    // The question of a full page is asked once for the whole action.
    const int outer = m_coverAnswer;
    // Only the outermost action starts a new question; if one is already under way, its state or
    // answer is used.
    if (outer == kCoverNoAction)
        m_coverAnswer = kCoverAsking;
    const int deviceId = device->GetId();
    const int channels = device->GetChannelCount();
    for (int c = 0; c < channels; ++c) {
        int played = 0;
        int covered = 0;
        PreviewChannel(deviceId, c, 0, &played, &covered);
        if (covered)
            preview->SelectCell(++selected);
    }
    // Restoring the earlier value forgets the answer, so the next action asks anew.
    m_coverAnswer = outer;
}

// The stream choice applies to a channel item. A device item previews all its channels with stream
// 0, whatever is passed.
void CDlgPaneDev::PreviewSelected(int mainStream)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    int channel = -1;
    CVDvsDevice* device = GetSelectedDevice(&channel);
    if (!device)
        return;
    if (IsDeviceItem(item))
        PreviewAllChannels(device);
    else if (IsChannelItem(item))
        PreviewChannel(device->GetId(), channel, mainStream, nullptr, nullptr);
}

void CDlgPaneDev::CloseChannelEverywhere(CVDvsDevice* device, int channel)
{
    if (!device)
        return;
    // The channel may be open on several pages, so all four are tried; a page may be null.
    for (int page = 0; page < 4; ++page) {
        if (IPreviewPage* view = m_services->preview->GetPage(page))
            view->StopChannel(device->GetId(), channel);
    }
    if (CVideoRecord* records = CVideoRecord::GetInstance())
        records->StopRecord(device->GetId(), channel, 0);
    // Listening is ended only if this channel is being monitored. Target kind 3 is a single
    // device, as in the target triple of OnMenuCommand.
    if (m_services->voice->IsMonitorChannel(device->GetId(), channel))
        m_services->voice->RemoveTarget(3, device->GetId(), channel);
}

// ---- Requests ---------------------------------------------------------------------

void CDlgPaneDev::SendJT808(CVDvsDevice* device, uint32_t messageId, const std::string& body)
{
    // Accepting null lets the command table pass its selected device on without a check of its
    // own.
    if (!device)
        return;
    _tagJT808ConfigData data;
    // A body that MakeJT808Config refuses is not sent; the message names the size limit
    // kJT808MaxBody.
    if (!devmenu::MakeJT808Config(messageId, body, &data)) {
        ShowMessage(QString::fromStdString(FormatLangText(99002, "%d", int(devmenu::kJT808MaxBody))), this);
        return;
    }
    const std::string idno(device->GetIdnoRaw());
    VADERID_MCConfigData_808(idno.c_str(), &data, nullptr, nullptr, nullptr);
}

// Each control command needs a password from the operator first, and cancelling that dialog sends
// nothing. The codes 1 to 10 come from the command table in OnMenuCommand.
void CDlgPaneDev::SendControl(CVDvsDevice* device, int code)
{
    if (!device)
        return;
    std::string password;
    if (!m_services->deviceDialogs->RunCtrlPassword(device->GetId(), code, &password))
        return;
    // The library takes the password as a fixed field of 260 bytes, which MakePasswordField fills
    // from the string.
    char field[260];
    devmenu::MakePasswordField(password, field);
    const std::string idno(device->GetIdnoRaw());
    VADERID_MCSendCtrl(idno.c_str(), code, "", field);
}

// An empty name does nothing, so command 32901 can call this for a channel without a recorded
// file. A hook that is set replaces the file manager completely.
void CDlgPaneDev::ShowFileOf(const std::string& file)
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
bool CDlgPaneDev::SmsCommandFor(CVDvsDevice* device, int command, bool quiet)
{
    IDeviceDialogs* dialogs = m_services->deviceDialogs;
    // A device already in the send window is not added twice. The result is still true, because
    // only a cancelled dialog may end the walk over a group.
    if (dialogs->IsInDevSendMessage(device->GetId())) {
        if (!quiet)
            ShowLangMessage(61021, this);
        return true;
    }
    std::string user;
    std::string password;
    // Once the operator has applied a login to the other devices, neither the stored login nor the
    // dialog is consulted.
    if (m_smsRemembered) {
        user = m_smsUser;
        password = m_smsPassword;
    } else {
        // The stored login only prefills the dialog. Without a record both strings stay empty,
        // since Get leaves them untouched.
        if (CDevUserInfo* infos = CDevUserInfo::GetInstance())
            infos->Get(device->GetId(), &user, &password);
        bool applyToOthers = false;
        if (!dialogs->RunDevUserInfo(&user, &password, &applyToOthers))
            return false;
        // Both are stored after every confirmed dialog but are read only once m_smsRemembered is
        // set.
        m_smsUser = user;
        m_smsPassword = password;
        if (applyToOthers)
            m_smsRemembered = true;
    }
    // The password goes before the user name here, the reverse of RunDevUserInfo. Both are
    // strings, so the compiler would not notice a swap.
    dialogs->AddDevSendMessage(command, device->GetId(), password, user);
    return true;
}

// One device is handled with messages; a group or the root is walked quietly, so devices already
// in the window are passed over without a box for each. If the operator applies the login to
// others at the first of three devices, the second and third follow without a dialog; a cancel at
// the second leaves out the third.
void CDlgPaneDev::RunSmsCommand(int command)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (IsDeviceItem(item) || IsChannelItem(item)) {
        if (CVDvsDevice* device = GetSelectedDevice(nullptr))
            SmsCommandFor(device, command, false);
        return;
    }
    CVDevGroup* group = GetSelectedGroup();
    for (CVDvsDevice* device : DevicesOfTarget(group ? 2 : 1, group ? group->GetId() : 0)) {
        if (!SmsCommandFor(device, command, true))
            break;
    }
}

// ---- Maintenance ----------------------------------------------------------------------

void CDlgPaneDev::ReleaseMaintenance()
{
    // Without a handle there is no pending request and nothing to undo.
    if (!m_maintenance)
        return;
    {
        // The entry goes before the handle, so a reply arriving meanwhile finds no pane and the
        // callback frees it. The lock ends with this block because OnSetInfoCB takes it too;
        // holding it across the library call could block both sides.
        std::lock_guard<std::mutex> guard(g_requestLock);
        g_requests.erase(m_maintenanceGeneration);
    }
    VADERID_MCReleaseHandle(m_maintenance);
    m_maintenance = nullptr;
}

// The user value is a generation number and not a pane pointer, so a late reply cannot reach a
// pane that has given up its request. The pane is not touched here beyond posting to it;
// OnDevInfoSetResult does the work.
void CDlgPaneDev::OnSetInfoCB(_IDNMngCmdMsg* message, void* user)
{
    if (!message)
        return;
    const int generation = static_cast<int>(reinterpret_cast<intptr_t>(user));
    // Held until the message is posted, so the pane cannot withdraw its entry between the lookup
    // and the post.
    std::lock_guard<std::mutex> guard(g_requestLock);
    auto it = g_requests.find(generation);
    // The message has one owner at a time. If no pane waits or posting fails, it is released here;
    // once posted, OnDevInfoSetResult releases it.
    if (it == g_requests.end() ||
        !PostWindowMessage(it->second, WM_DEVINFO_SET_RESULT, reinterpret_cast<WPARAM>(message), generation,
                           [message] { VADERID_MCReleaseMsg(message); }))
        VADERID_MCReleaseMsg(message);
}

void CDlgPaneDev::RunMaintenance(CVDvsDevice* device, int suspend)
{
    if (!device)
        return;
    // A pane has one request at a time. A new one needs the operator's consent to drop the pending
    // one, whose reply is then ignored.
    if (m_maintenance) {
        if (UiMessageBox(this, LangText(80132), MessageButtons::YesNo) != IDYES)
            return;
        ReleaseMaintenance();
    }
    // The ids are kept in a member and not a local, because the reply is checked against their
    // number after this method has returned.
    m_maintenanceIds.assign(1, static_cast<uint32_t>(device->GetId()));
    int generation = 0;
    {
        // The entry must exist before the library is called, since the callback may come before
        // that call returns and would otherwise discard the reply.
        std::lock_guard<std::mutex> guard(g_requestLock);
        generation = ++g_nextGeneration;
        g_requests[generation] = this;
    }
    m_maintenanceGeneration = generation;
    VADERID_HANDLE handle = nullptr;
    // The generation is carried as a number inside the pointer argument and is never dereferenced;
    // OnSetInfoCB casts it back.
    VADERID_MCSetDevMaintenanceManage(m_maintenanceIds.data(), 1, suspend,
                                      reinterpret_cast<void*>(intptr_t(generation)), &CDlgPaneDev::OnSetInfoCB,
                                      &handle);
    // No handle means no request: the entry is withdrawn, and m_maintenance stays null so that the
    // next attempt asks no question.
    if (!handle) {
        std::lock_guard<std::mutex> guard(g_requestLock);
        g_requests.erase(generation);
        return;
    }
    m_maintenance = handle;
}

void CDlgPaneDev::OnDevInfoSetResult(_IDNMngCmdMsg* message, int generation)
{
    if (!message)
        return;
    // Releases the message on every way out, including the return for a dropped request. It has to
    // outlive the loop below, which reads ids the message points to.
    struct Release {
        _IDNMngCmdMsg* message;
        ~Release() { VADERID_MCReleaseMsg(message); }
    } release{message};
    // A reply may already be posted when its request is dropped. If request 3 was replaced by
    // request 4, the late reply 3 differs from the current generation and changes nothing.
    if (!m_maintenance || generation != m_maintenanceGeneration)
        return; // a dropped request
    // The request is finished whether it failed or not; clearing it before the message boxes keeps
    // it from counting as pending while they are open.
    ReleaseMaintenance();
    if (message->errorCode != 0) {
        ShowMessage(QString::fromStdString(GetErrorCodeText(message->errorCode)), this);
        return;
    }
    ShowLangMessage(80130, this);
    // In the reply, result[0] holds the address of the ids, result[1] their count and result[2]
    // the new state.
    const auto* ids = reinterpret_cast<const uint32_t*>(message->result[0]);
    // The reply names at most the ids this request sent.
    const size_t count = std::min<size_t>(message->result[1], m_maintenanceIds.size());
    const bool suspend = message->result[2] != 0;
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    for (size_t i = 0; ids && model && i < count; ++i) {
        CVDvsDevice* device = model->FindDevice(static_cast<int>(ids[i]));
        // Devices unknown to the model or already in the wanted state are passed over, so a tree
        // image is updated only on a change.
        if (!device || device->IsInMaintenance() == suspend)
            continue;
        device->SetMaintenance(suspend);
        UpdateDeviceImage(device, nullptr);
    }
}

// ---- Group and root commands -------------------------------------------------------------

void CDlgPaneDev::RunGroupCommand(int command)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    IEventPane* events = m_services->eventPane;
    CVDvsDevice* device = (IsDeviceItem(item) || IsChannelItem(item)) ? GetSelectedDevice(nullptr) : nullptr;
    CVDevGroup* group = GetSelectedGroup();
    // The root is what remains when an item is selected that is neither device, channel nor group.
    // The branches below test it last, after device and group.
    const bool root = !device && !group && !IsChannelItem(item) && !IsDeviceItem(item);
    switch (command) {
    case 32783:
    case 32929:
    case 32989:
        // The three commands act alike on a device. For a group or the root only 32989 sets the
        // two flags; 32783 and 32929 pass false for both.
        if (device) {
            events->AddMonitorVehicle(device, true, true);
            events->SelectMonitorVehicle(device->GetId(), true);
        } else if (group) {
            events->AddGroupToMonitor(group->GetId(), command == 32989, command == 32989);
        } else if (root) {
            events->AddAllToMonitor(command == 32989, command == 32989);
        }
        break;
    case 32972:
        if (device)
            events->AddMonitorVehicle(device, true, false);
        else if (group)
            events->AddGroupToMonitor(group->GetId(), true, false);
        else if (root)
            events->AddAllToMonitor(true, false);
        break;
    case 32785:
    case 32990: {
        // Both commands take the same path; 32990 passes true to uncheck only, while 32785
        // removes.
        const bool uncheckOnly = command == 32990;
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

void CDlgPaneDev::OnMenuCommand(int command)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    int channel = -1;
    // The selection is resolved once, before the switch. A channel item also yields its device, so
    // the cases that treat the two differently test channelItem first.
    CVDvsDevice* device = GetSelectedDevice(&channel);
    const bool channelItem = IsChannelItem(item);
    CVDevGroup* group = GetSelectedGroup();
    const bool groupOrRoot = item && !device && !channelItem;
    // The target triple of the selection.
    const int kind = device ? 3 : group ? 2 : 1;
    // Device 42 gives kind 3 with id 42, group 7 gives kind 2 with id 7, and anything else gives
    // kind 1 with id 0. Cases that pass the pair on check item first, because kind 1 also results
    // when nothing is selected.
    const int targetId = device ? device->GetId() : group ? group->GetId() : 0;
    IDeviceDialogs* dialogs = m_services->deviceDialogs;
    IDevPaneOwner* owner = m_owner;
    const std::string idno = device ? std::string(device->GetIdnoRaw()) : std::string();

    switch (command) {
    case 32983:
        if (device && channelItem)
            PreviewChannel(device->GetId(), channel, 0, nullptr, nullptr);
        else if (device)
            PreviewAllChannels(device);
        break;
    case 32982:
        if (device && channelItem) {
            m_services->preview->StopChannelAll(device->GetId(), channel);
        } else if (device) {
            // StopChannelAll takes one channel, so a device is closed channel by channel.
            for (int c = 0; c < device->GetChannelCount(); ++c)
                m_services->preview->StopChannelAll(device->GetId(), c);
        }
        break;
    case 32783:
    case 32929:
    case 32972:
    case 32989:
    case 32785:
    case 32990:
        RunGroupCommand(command);
        break;
    case 33104:
        // The one key-vehicle window is shown (its command) and follows the
        // device.
        if (device) {
            auto focus = m_services->commandDialogs.find(33104);
            // An open window is not run again; it just follows the new device below.
            if (focus != m_services->commandDialogs.end() && focus->second && !focus->second->IsVisible())
                focus->second->Run(window());
            if (m_services->positionFocus)
                m_services->positionFocus->SetFocusDevice(device);
            else
                m_services->map->ShowPositionFocus(device->GetId());
        }
        break;
    case 32981:
        if (groupOrRoot && owner && owner->IsPreviewVisible()) {
            // The whole tree is -1 here and not the 0 of the target triple. Polling needs a
            // visible preview and a current page.
            if (IPreviewPage* page = m_services->preview->GetCurrentPage())
                page->StartTreePolling(group ? group->GetId() : -1);
        }
        break;
    case 33107:
        theUIConfig.map_show_vehicle_simple_data = theUIConfig.map_show_vehicle_simple_data ? 0 : 1;
        m_services->eventPane->ShowVehicleSummary();
        break;
    case 32821:
    case 32931:
        if (owner) {
            // The voice window opens even without a device; only the call itself needs one.
            owner->ShowVoIP(2);
            if (device)
                owner->StartVoice(2, device->GetId(), 3, false, 0);
        }
        break;
    case 32851:
        if (device && owner)
            owner->StopVoice(2);
        break;
    case 32869:
        if (device && owner) {
            owner->ShowVoIP(3);
            // A device item uses kDeviceVoiceChannel in place of a channel number. Command 32868
            // has to make the same choice, or it would stop a different channel than the one
            // started here.
            owner->StartVoice(3, device->GetId(), 3, false, channelItem ? channel : devmenu::kDeviceVoiceChannel);
        }
        break;
    case 32868:
        if (device && owner)
            owner->StopVoiceOfDevice(3, device->GetId(), channelItem ? channel : devmenu::kDeviceVoiceChannel);
        break;
    case 32871:
        if (owner) {
            owner->ShowVoIP(1);
            // Kind and id follow the target triple: 3 for a device, 2 for a group, 1 with id 0 for
            // all. The fourth argument is true only for the last two.
            if (device)
                owner->StartVoice(1, device->GetId(), 3, false, 0);
            else if (group)
                owner->StartVoice(1, group->GetId(), 2, true, 0);
            else if (item)
                owner->StartVoice(1, 0, 1, true, 0);
        }
        break;
    case 32854:
        if (owner) {
            owner->ShowVoIP(1);
            if (device)
                owner->StopVoiceOfDevice(1, device->GetId(), 0);
        }
        break;
    case 32976: {
        std::string path = theUIConfig.UI_DevTreeControl_MenuItemUserDefExePath;
        if (path.empty())
            break;
        // A path that neither starts with a slash nor contains a colon is taken relative to the
        // program folder: "tools/run" gets the folder in front, "/opt/run" stays as it is.
        if (path.front() != '/' && path.find(':') == std::string::npos)
            path = theApp.GetProgramFolder() + path;
        RunProgram(path, theUIConfig.UI_DevTreeControl_MenuItemUserDefExeParam);
        break;
    }
    case 32898:
    case 32889:
        if (item)
            dialogs->AddCmdSendTarget(0, kind, targetId);
        break;
    case 32965:
        if (item)
            dialogs->AddCmdSendTarget(1, kind, targetId);
        break;
    case 32894:
        SendControl(device, 1);
        break;
    case 32895:
        SendControl(device, 2);
        break;
    case 32896:
        SendControl(device, 3);
        break;
    case 32897:
        SendControl(device, 4);
        break;
    case 32899:
        SendControl(device, 5);
        break;
    case 32900:
        SendControl(device, 6);
        break;
    case 32999:
        SendControl(device, 7);
        break;
    case 33000:
        SendControl(device, 8);
        break;
    case 33016:
        SendControl(device, 9);
        break;
    case 33017:
        SendControl(device, 10);
        break;
    case 32998:
        if (device) {
            if (device->GetDevType() == 0x6001)
                dialogs->RunFormatDisk(device->GetIdno());
            else
                ShowLangMessage(80179, this);
        }
        break;
    case 32903:
        if (device && owner)
            owner->OpenDevInfo(device);
        break;
    case 32915:
        if (device && owner)
            owner->OpenParamConfig(device);
        break;
    case 32996:
        if (device)
            dialogs->RunModifyVehiInfo(device);
        break;
    case 32908: {
        if (!item)
            break;
        // A window type of 0 starts a fresh list with this target. Otherwise a single device must
        // match the type already there, while a group or the root is added without that check.
        const int windowType = dialogs->GetEquipmentPromoteDevType();
        if (windowType == 0) {
            dialogs->ResetEquipmentPromote();
            dialogs->AddToEquipmentPromote(kind, targetId);
            dialogs->ShowEquipmentPromote();
        } else if (device && device->GetDevType() != windowType) {
            ShowLangMessage(39915, this);
        } else {
            dialogs->AddToEquipmentPromote(kind, targetId);
            dialogs->ShowEquipmentPromote();
        }
        break;
    }
    case 33001:
        if (item)
            dialogs->RunUploadDevFile(0, kind, targetId);
        break;
    case 33005:
        if (item)
            dialogs->RunUploadDevFile(1, kind, targetId);
        break;
    case 32933: {
        int seconds = 0;
        // The device is tested first, so the dialog does not open without one; the JT/T 808 cases
        // below follow the same order.
        if (device && dialogs->RunGpsInterval(&seconds))
            VADERID_MCSetGpsInterval(idno.c_str(), 1, 0, seconds, 2);
        break;
    }
    case 32917:
        RunSmsCommand(0);
        break;
    case 32919:
        RunSmsCommand(1);
        break;
    case 32920:
        RunSmsCommand(2);
        break;
    case 32918:
    case 32921: {
        if (!device)
            break;
        std::string user;
        std::string password;
        // As in SmsCommandFor, the stored login prefills the dialog. Here the dialog is always
        // shown, and the answer about other devices is not used.
        if (CDevUserInfo* infos = CDevUserInfo::GetInstance())
            infos->Get(device->GetId(), &user, &password);
        bool applyToOthers = false;
        if (dialogs->RunDevUserInfo(&user, &password, &applyToOthers))
            dialogs->RunDevSendMsgModNum(command == 32918 ? 0 : 1, user, password);
        break;
    }
    case 32991:
    case 32992:
        // 1 suspends and 0 resumes, the same meaning as result[2] in the reply.
        RunMaintenance(device, command == 32991 ? 1 : 0);
        break;
    case 32995:
        if (groupOrRoot) {
            if (group)
                RunGroupStatistics(this, group->GetId(), group->GetName());
            else
                RunGroupStatistics(this, -1, GetLangText(kRootTextId));
        }
        break;
    case 32880:
        if (device && channelItem) {
            CVideoRecord* records = CVideoRecord::GetInstance();
            if (!records)
                break;
            // The limit counts all local recordings, not those of this device; at the limit
            // nothing starts and the message names the number.
            if (records->GetCount() < kMaxLocalRecordings)
                records->StartRecord(device->GetId(), channel, theApp.GetDragMainStream());
            else
                ShowMessage(QString::fromStdString(GetLangText(39704)) + " " + QString::number(kMaxLocalRecordings),
                            this);
        }
        break;
    case 32882:
        if (device && channelItem) {
            if (CVideoRecord* records = CVideoRecord::GetInstance())
                records->StopRecord(device->GetId(), channel, theApp.GetDragMainStream());
        }
        break;
    case 32901:
        if (device && channelItem) {
            CVideoRecord* records = CVideoRecord::GetInstance();
            ShowFileOf(records ? records->GetFileName(device->GetId(), channel, 0) : std::string());
        }
        break;
    case 32935:
        if (device && channelItem) {
            QTemporaryFile file(QDir::tempPath() + "/zuqclientbmpXXXXXX");
            file.setAutoRemove(false);
            // The file is opened only to obtain a name, which exists once open has succeeded. It
            // is then removed, and the dialog gets that name with .jpg added, or an empty string
            // if opening failed.
            const std::string name = file.open() ? file.fileName().toStdString() + ".jpg" : std::string();
            if (file.isOpen()) {
                file.close();
                QFile::remove(file.fileName());
            }
            dialogs->RunMotionDetect(device->GetId(), channel, name);
        }
        break;
    case 32874:
        PreviewSelected(1);
        break;
    case 32875:
        PreviewSelected(0);
        break;
    case 32877:
    case 32878:
        // This setting also picks the stream that commands 32880 and 32882 record and stop.
        theApp.SetDragMainStream(command == 32877 ? 1 : 0);
        break;
    case 32879:
    case 32876:
        theApp.SetDblClkMainStream(command == 32879 ? 1 : 0);
        break;
    case 32820:
    case 32926:
        if (device && channelItem && owner)
            owner->CaptureSnapshot(device->GetId(), channel);
        break;
    case 32950:
        dialogs->RunDev3gConfig(device);
        break;
    case 32949: {
        std::vector<int> ids;
        if (device) {
            // Only online devices are passed on. An offline device, or a group with none online,
            // gets message 68030 in place of the dialog.
            if (device->GetOnline())
                ids.push_back(device->GetId());
        } else if (item) {
            for (CVDvsDevice* d : DevicesOfTarget(group ? 2 : 1, group ? group->GetId() : 0)) {
                if (d->GetOnline())
                    ids.push_back(d->GetId());
            }
        }
        if (ids.empty() && item)
            ShowLangMessage(68030, this);
        else if (!ids.empty())
            dialogs->RunDev3gFlow(ids);
        break;
    }
    // JT/T 808 terminals.
    case 33033:
        SendJT808(device, devmenu::kJT808PositionQuery, std::string());
        break;
    case 33035: {
        int interval = 0;
        int valid = 0;
        if (device && dialogs->RunJT808LocationTrack(&interval, &valid))
            SendJT808(device, devmenu::kJT808TrackControl, devmenu::JT808TrackBody(interval, valid));
        break;
    }
    case 33036:
        // Stopping uses the same message id as starting the tracking in 33035; only the body
        // differs.
        SendJT808(device, devmenu::kJT808TrackControl, devmenu::JT808StopTrackBody());
        break;
    case 33038: {
        if (!device)
            break;
        // The alarm word is read from the device's status record, 44 bytes into its GPS part. The
        // dialog turns it into the acknowledged bits, and cancelling sends nothing.
        const uint32_t alarmWord = rec::Get<uint32_t>(&device->GetStatus(), rec::kRunGps + 44);
        uint32_t acknowledged = 0;
        if (dialogs->RunJT808HumanAckAlarm(alarmWord, &acknowledged))
            SendJT808(device, devmenu::kJT808AlarmAck, devmenu::JT808AlarmAckBody(acknowledged));
        break;
    }
    case 33039:
        if (item)
            dialogs->RunJT808SendText(kind, targetId);
        break;
    case 33045: {
        int choice = 0;
        std::string parameter;
        if (device && dialogs->RunJT808DeviceControl(&choice, &parameter))
            SendJT808(device, devmenu::kJT808TerminalControl,
                      devmenu::JT808LeadTextBody(static_cast<uint8_t>(choice + 1), parameter));
        break;
    }
    case 33046: {
        int flag = 0;
        if (device && dialogs->RunJT808VehicleControl(&flag))
            SendJT808(device, devmenu::kJT808VehicleControl, std::string(1, static_cast<char>(flag)));
        break;
    }
    case 33047: {
        int mode = 0;
        std::string number;
        if (device && dialogs->RunJT808CallBack(&mode, &number))
            SendJT808(device, devmenu::kJT808CallBack, devmenu::JT808LeadTextBody(static_cast<uint8_t>(mode), number));
        break;
    }
    case 33064:
        // This dialog and the two zone and line variants below also open without a device, and are
        // then given -1.
        dialogs->RunJT808DriverIdentity(device ? device->GetId() : -1);
        break;
    case 33063:
        dialogs->RunJT808ZoneLine(device ? device->GetId() : -1, false);
        break;
    case 33062:
        dialogs->RunJT808ZoneLine(device ? device->GetId() : -1, true);
        break;
    default:
        break;
    }
}
