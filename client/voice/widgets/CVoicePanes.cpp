/*
 * Implements the pane base and the three panes that run monitoring, talk-back and broadcast. A
 * drop or a call from the window leads to a start method, which asks the owner's PrepareSwitch
 * first, then registers for WM_VOICE_STATUS, opens the session and adds a row; the status comes
 * back as a window message through event to OnStatus. The sessions live in m_voice and the list
 * shows what they reach, so stopping one also clears its row. Monitoring and talk-back keep one
 * row at most, broadcast one for each device.
 */
#include "client/voice/widgets/CVoicePanes.h"

#include "client/core/CObjPool.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/voice/CVoiceSessions.h"
#include "client/controls/CXListCtrl.h"
#include "client/device/DevDragData.h"
#include "client/video/IPreviewHost.h"
#include "client/voice/widgets/IVoicePaneOwner.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "base/TickClock.h"
#include "platform/ui/WindowMessage.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>

#include <cstring>

namespace {

constexpr const char* kDevChnDragFormat = "V_DEV_CHN_DRAG";
constexpr int kDeviceMicrophone = 98;

// The wait cursor while a session is opened or many rows are added.
class CWaitCursor {
public:
    // Override cursors stack, so nested uses each undo their own, and an early return restores the
    // cursor too.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// Channels count from 0 but show from 1: an unnamed channel 0 reads CH1. Number 98 has a text of
// its own; for any other the device must not be null.
QString ChannelText(CVDvsDevice* device, int channel)
{
    if (channel == kDeviceMicrophone)
        return LangText(25051);
    const std::string name = device->GetChannelName(channel);
    return name.empty() ? QString("CH%1").arg(channel + 1) : QString::fromStdString(name);
}

// Needs exactly 8 bytes, else the outputs stay untouched. The first four are the device id or node
// kind, the last four the channel or node id; memcpy makes no demand on the alignment of the
// buffer.
bool ReadPair(const QByteArray& bytes, int32_t* a, int32_t* b)
{
    if (bytes.size() != 8)
        return false;
    std::memcpy(a, bytes.constData(), 4);
    std::memcpy(b, bytes.constData() + 4, 4);
    return true;
}

} // namespace

// ---- The shared design ---------------------------------------------------------

CDlgPaneVoice::CDlgPaneVoice(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner, int listId,
                             const std::vector<std::pair<int, int>>& columns, QWidget* parent)
    : QWidget(parent), m_model(model), m_voice(voice), m_owner(owner), m_list(new CXListCtrl(this))
{
    m_list->setObjectName(QString::number(listId));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setRootIsDecorated(false);
    m_list->setAcceptDrops(false); // the pane is the drop target
    for (const auto& [text, width] : columns)
        m_list->InsertColumn(m_visibleColumns++, LangText(text), CXListCtrl::LVCFMT_LEFT, width);
    m_list->InsertColumn(m_visibleColumns, "Relation", CXListCtrl::LVCFMT_LEFT, 0);
    m_list->InsertColumn(m_visibleColumns + 1, "Status", CXListCtrl::LVCFMT_LEFT, 0);
    m_list->SetHiddenColumns(m_visibleColumns, m_visibleColumns + 1);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (m_list->GetItemCount() == 0)
            return;
        QMenu menu(this);
        FillMenu(&menu);
        if (!menu.isEmpty())
            menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    setAcceptDrops(true);
}

CVDvsDevice* CDlgPaneVoice::FindDevice(int deviceId) const
{
    return m_model.devices.FindDevice(deviceId);
}

QString CDlgPaneVoice::GroupName(CVDvsDevice* device) const
{
    CVDevGroup* group = device ? m_model.devices.FindGroup(device->GetGroupId()) : nullptr;
    return group ? QString::fromStdString(group->GetName()).left(260) : QString();
}

// The row data differs by pane: talk-back and broadcast store the device id, monitoring a key from
// m_nextKey. The first match wins.
int CDlgPaneVoice::FindRow(int data) const
{
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->GetRowData(row) == data)
            return row;
    return -1;
}

// A channel drop fits any pane; for a node the pane judges the kind, the first number, and by
// default takes only 3.
bool CDlgPaneVoice::AcceptsDrop(const QString& format, const QByteArray& bytes) const
{
    int32_t a = 0, b = 0;
    if (!ReadPair(bytes, &a, &b))
        return false;
    if (format == kDevChnDragFormat)
        return true;
    return format == kDevNodeDragFormat && AcceptsNodeKind(a);
}

void CDlgPaneVoice::Drop(const QString& format, const QByteArray& bytes)
{
    if (!AcceptsDrop(format, bytes))
        return;
    int32_t a = 0, b = 0;
    ReadPair(bytes, &a, &b);
    if (format == kDevChnDragFormat)
        OnDropChannel(a, b);
    else
        OnDropNode(a, b);
}

namespace {
// The format of the mime data the pane takes, or an empty text.
QString DropFormat(const QMimeData* mime)
{
    if (!mime)
        return {};
    if (mime->hasFormat(kDevChnDragFormat))
        return kDevChnDragFormat;
    if (mime->hasFormat(kDevNodeDragFormat))
        return kDevNodeDragFormat;
    return {};
}
} // namespace

void CDlgPaneVoice::dragEnterEvent(QDragEnterEvent* event)
{
    const QString format = DropFormat(event->mimeData());
    if (!format.isEmpty() && AcceptsDrop(format, event->mimeData()->data(format)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDlgPaneVoice::dragMoveEvent(QDragMoveEvent* event)
{
    const QString format = DropFormat(event->mimeData());
    if (!format.isEmpty() && AcceptsDrop(format, event->mimeData()->data(format)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDlgPaneVoice::dropEvent(QDropEvent* event)
{
    const QString format = DropFormat(event->mimeData());
    if (format.isEmpty())
        return;
    event->acceptProposedAction();
    Drop(format, event->mimeData()->data(format));
}

bool CDlgPaneVoice::event(QEvent* event)
{
    // Each window message ends here, known or not; other events must go on to QWidget, which calls
    // the drag, drop and resize handlers. The casts go through a signed type so that codes such as
    // -2 stay negative.
    if (CWindowMessageEvent* message = AsWindowMessage(event)) {
        if (message->Message() == WM_VOICE_STATUS)
            OnStatus(static_cast<int>(static_cast<intptr_t>(message->WParam())));
        return true;
    }
    return QWidget::event(event);
}

void CDlgPaneVoice::resizeEvent(QResizeEvent* event)
{
    m_list->setGeometry(0, 0, event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

// ---- Monitoring ------------------------------------------------------------------

CDlgPaneMonitor::CDlgPaneMonitor(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                                 QWidget* parent)
    : CDlgPaneVoice(model, voice, owner, 1094, {{25044, 60}, {25045, 115}, {25046, 100}, {25047, 82}}, parent)
{
}

CDlgPaneMonitor::~CDlgPaneMonitor()
{
    // RemoveRow clears the marks through m_owner, so the owner must still be alive here.
    while (m_list->GetItemCount() > 0)
        RemoveRow(0);
    if (m_voice.monitor.IsRunning())
        m_voice.monitor.Stop();
}

// Listens to one channel at a time. The owner is asked first, since a refusal must leave the
// present session alone; the same channel again changes nothing; only then is the old session
// stopped and the new one opened.
void CDlgPaneMonitor::StartMonitor(int deviceId, int channel)
{
    if (m_owner && !m_owner->PrepareSwitch(3))
        return;
    if (IsMonitored(deviceId, channel))
        return; // already listened to
    StopAll();
    CVoiceMonitor& monitor = m_voice.monitor;
    if (!monitor.IsRunning()) {
        CWaitCursor wait;
        // Registered before Start, so that a status sent while the session opens finds the pane.
        monitor.SetNotify(this, WM_VOICE_STATUS);
        if (monitor.Start(deviceId, channel) != 0) {
            ShowLangMessage(25049, this);
            return;
        }
    }
    CWaitCursor wait;
    CVDvsDevice* device = FindDevice(deviceId);
    if (!device) {
        // The device left the model meanwhile: nothing would show the
        // session, so it does not run on unseen.
        monitor.Stop();
        return;
    }
    const int row = m_list->InsertItem(m_list->GetItemCount(), QString::fromStdString(device->GetName()));
    m_list->SetItemText(row, 1, ChannelText(device, channel));
    m_list->SetItemText(row, 3, GroupName(device));
    GetPreviewHost()->MuteAllCells();
    monitor.SetSound(1);
    // Only the low 16 bits are passed on; 80 stays 80. Without an owner the volume is 75.
    monitor.SetVolume(m_owner ? m_owner->Volume() & 0xFFFF : 75);
    // One int of row data cannot hold a device and a channel, so the row gets a fresh key and
    // m_rows keeps the pair: key 5 could lead to {12, 3}.
    const int key = m_nextKey++;
    m_rows[key] = {deviceId, channel};
    m_list->SetRowData(row, key);
    if (m_owner)
        m_owner->SetMonitorMark(deviceId, channel, 1);
}

void CDlgPaneMonitor::RemoveRow(int row)
{
    // Read before the row goes: the key is the way to the pair whose mark has to be cleared.
    const int key = m_list->GetRowData(row);
    m_voice.monitor.Stop();
    auto it = m_rows.find(key);
    if (it != m_rows.end()) {
        if (m_owner)
            m_owner->SetMonitorMark(it->second.first, it->second.second, 0);
        m_rows.erase(it);
    }
    m_list->DeleteItem(row);
}

void CDlgPaneMonitor::StopAll()
{
    while (m_list->GetItemCount() > 0)
        RemoveRow(0);
    // Covers a session that runs without a row.
    CVoiceMonitor& monitor = m_voice.monitor;
    if (monitor.IsRunning())
        monitor.Stop();
}

void CDlgPaneMonitor::StopChannel(int deviceId, int channel)
{
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        auto it = m_rows.find(m_list->GetRowData(row));
        if (it != m_rows.end() && it->second == std::make_pair(deviceId, channel)) {
            // After the removal the later rows shift up, so the loop ends here.
            RemoveRow(row);
            return;
        }
    }
}

bool CDlgPaneMonitor::IsMonitored(int deviceId, int channel) const
{
    for (const auto& [key, target] : m_rows)
        if (target == std::make_pair(deviceId, channel))
            return true;
    return m_voice.monitor.IsRunning() && m_voice.monitor.IsChannel(deviceId, channel);
}

void CDlgPaneMonitor::OnStatus(int status)
{
    if (m_list->GetItemCount() == 0)
        return;
    // Three cases: 0 gives text 25041 without a warning, -2 gives 10081, and any other code, say
    // -5, gives 25050, both with a warning. Row 0 is the one row StartMonitor leaves.
    const int text = status == 0 ? 25041 : (status == -2 ? 10081 : 25050);
    m_list->SetItemText(0, 2, LangText(text));
    m_list->SetRowWarning(0, status != 0);
}

void CDlgPaneMonitor::FillMenu(QMenu* menu)
{
    QAction* stop = menu->addAction(LangText(25043));
    stop->setData(32868);
    connect(stop, &QAction::triggered, this, [this] { StopAll(); });
}

// ---- Talk-back -------------------------------------------------------------------

CDlgPaneTalkback::CDlgPaneTalkback(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                                   QWidget* parent)
    : CDlgPaneVoice(model, voice, owner, 1092, {{21004, 80}, {21005, 175}, {21006, 103}}, parent)
{
    m_voice.talkback.SetNotify(this, WM_VOICE_STATUS);
}

CDlgPaneTalkback::~CDlgPaneTalkback()
{
    if (m_voice.talkback.IsRunning())
        m_voice.talkback.Stop();
}

// Starts a talk with one device in place of the last. FindRow works as the test for the same
// device because the row data is its id. The former talk is stopped before the new device is
// looked up, so an unknown device or a failed start leaves the pane empty with m_deviceId at -1.
void CDlgPaneTalkback::StartTalk(int deviceId)
{
    if (m_owner && !m_owner->PrepareSwitch(2))
        return;
    if (FindRow(deviceId) >= 0)
        return; // already talking with it
    StopTalk();
    CWaitCursor wait;
    CVDvsDevice* device = FindDevice(deviceId);
    if (!device)
        return;
    CVoiceTalkback& talk = m_voice.talkback;
    talk.SetNotify(this, WM_VOICE_STATUS);
    // The session is opened by the device's Idno text, not by the model's id; 0 means it started,
    // and only then is a row added.
    if (talk.Start(device->GetIdno().c_str(), 0) != 0) {
        ShowLangMessage(21002, this);
        return;
    }
    m_deviceId = deviceId;
    const int row = m_list->InsertItem(m_list->GetItemCount(), QString::fromStdString(device->GetName()));
    m_list->SetItemText(row, 2, GroupName(device));
    GetPreviewHost()->MuteAllCells();
    talk.SetSound();
    talk.SetVolume(m_owner ? m_owner->Volume() & 0xFFFF : 75);
    m_list->SetRowData(row, deviceId);
}

void CDlgPaneTalkback::StopTalk()
{
    // Also reached when nothing runs, as StartTalk calls StopTalk before each new talk.
    m_voice.talkback.Stop();
    m_list->DeleteAllItems();
    m_deviceId = -1;
}

void CDlgPaneTalkback::OnStatus(int status)
{
    // Drops a status that comes after the talk has ended, when there is no row to write to.
    if (!m_voice.talkback.IsRunning() || m_list->GetItemCount() == 0)
        return;
    if (status == 0) {
        m_list->SetItemText(0, 1, LangText(21008));
        m_list->SetRowWarning(0, FALSE);
        return;
    }
    if (status == -13 || status == -14) {
        // The device refused: one warning line, a notice, and the talk-back ends.
        const std::string text = m_list->GetItemText(0, 0).toStdString() + ":" + GetLangText(25029);
        // The text was taken from row 0 beforehand, as StopTalk deletes the row; a device named
        // Gate gives "Gate:" and text 25029. A null line skips the event list but not the pop-up.
        if (_tagEventInfo* line = NewEventLine(104, text, true))
            GetPreviewHost()->AddSystemEvent(line);
        GetPreviewHost()->ShowPopupMessage(text, GetLangText(25023));
        StopTalk();
        return;
    }
    m_list->SetItemText(0, 1, status == -2 ? LangText(10081) : QString::fromStdString(GetErrorCodeText(status)));
    m_list->SetRowWarning(0, TRUE);
}

void CDlgPaneTalkback::FillMenu(QMenu* menu)
{
    QAction* stop = menu->addAction(LangText(16016));
    stop->setData(32851);
    connect(stop, &QAction::triggered, this, [this] { StopTalk(); });
}

// ---- Broadcast -------------------------------------------------------------------

CDlgPaneBcast::CDlgPaneBcast(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                             QWidget* parent)
    : CDlgPaneVoice(model, voice, owner, 1112, {{26013, 50}, {26014, 90}, {26015, 70}}, parent)
{
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

CDlgPaneBcast::~CDlgPaneBcast()
{
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    if (broadcast.HasMany())
        broadcast.StopAll();
}

bool CDlgPaneBcast::Prepare()
{
    if (m_owner && !m_owner->PrepareSwitch(1))
        return false;
    // An empty list means the first device is about to come, so the broadcast is prepared now;
    // later additions find rows and skip this.
    if (m_list->GetItemCount() == 0) {
        CWaitCursor wait;
        CVoiceBroadcast& broadcast = m_voice.broadcast;
        broadcast.SetNotify(this, WM_VOICE_STATUS);
        if (broadcast.Prepare() != 0) {
            ShowLangMessage(26002, this);
            return false;
        }
    }
    return true;
}

void CDlgPaneBcast::AppendRow(CVDvsDevice* device)
{
    if (FindRow(device->GetId()) >= 0)
        return;
    const int row = m_list->InsertItem(m_list->GetItemCount(), QString::fromStdString(device->GetName()));
    m_list->SetItemText(row, 2, GroupName(device));
    m_list->SetRowData(row, device->GetId());
}

void CDlgPaneBcast::AddDevice(int deviceId)
{
    // Scope 3 stands for a single device, so this shares the checks in AddDevices.
    AddDevices(3, deviceId);
}

// Adds the devices CollectDevices finds for the scope. Those the broadcast already holds are
// skipped: with 6 running, a group of 5, 6 and 7 adds only 5 and 7. If in the end the broadcast is
// empty, StopAll undoes what Prepare opened.
void CDlgPaneBcast::AddDevices(int scope, int id)
{
    if (!Prepare())
        return;
    CWaitCursor wait;
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    for (int deviceId : CollectDevices(&m_model.devices, scope, id)) {
        CVDvsDevice* device = FindDevice(deviceId);
        if (!device || broadcast.Contains(deviceId))
            continue;
        broadcast.AddDevice(deviceId, 0);
        AppendRow(device);
    }
    if (broadcast.GetCount() == 0)
        broadcast.StopAll();
}

void CDlgPaneBcast::RemoveDevice(int deviceId)
{
    const int row = FindRow(deviceId);
    if (row < 0)
        return;
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    broadcast.RemoveDevice(deviceId, 0);
    m_list->DeleteItem(row);
    if (broadcast.GetCount() == 0)
        broadcast.StopAll();
}

void CDlgPaneBcast::RemoveSelected()
{
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    // Runs from the last row up, so a deletion does not shift rows still to be visited: with 1 and
    // 3 selected, 3 goes first and 1 keeps its number. The id is read before its row is deleted.
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row) {
        if (!m_list->topLevelItem(row)->isSelected())
            continue;
        broadcast.RemoveDevice(m_list->GetRowData(row), 0);
        m_list->DeleteItem(row);
    }
    if (broadcast.GetCount() == 0)
        broadcast.StopAll();
}

void CDlgPaneBcast::Clear()
{
    CWaitCursor wait;
    m_voice.broadcast.StopAll();
    m_list->DeleteAllItems();
}

void CDlgPaneBcast::RefreshGroupNames()
{
    // Backwards again, since rows whose device has left the model are deleted on the way.
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row) {
        CVDvsDevice* device = FindDevice(m_list->GetRowData(row));
        if (!device)
            m_list->DeleteItem(row);
        else
            m_list->SetItemText(row, 2, GroupName(device));
    }
}

void CDlgPaneBcast::StopSound()
{
    CVoiceBroadcast& broadcast = m_voice.broadcast;
    if (broadcast.GetCount() > 0)
        broadcast.StopSound();
}

void CDlgPaneBcast::FillMenu(QMenu* menu)
{
    // Removing needs a selection; clearing is offered without one.
    if (!m_list->selectedItems().isEmpty()) {
        QAction* remove = menu->addAction(LangText(26009));
        remove->setData(32854);
        connect(remove, &QAction::triggered, this, [this] { RemoveSelected(); });
    }
    QAction* clear = menu->addAction(LangText(26010));
    clear->setData(32853);
    connect(clear, &QAction::triggered, this, [this] { Clear(); });
}
