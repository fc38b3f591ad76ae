// The main window's handling of what the server pushes: alarm records and
// their linkage, device information, superior-platform messages, command
// results, the login status (lost link and re-login), and the event lines
// and notices it writes for them.
#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/controls/CPopupToast.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CDlgPaneDev.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "platform/ui/LiveTargets.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QPointer>

#include <malloc.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Left to itself, glibc raises two sizes as the program runs: the size from
// which a block gets pages of its own (to the largest such block freed so
// far) and the free space it keeps at the top of a heap rather than give it
// back (twice that). Each re-login after a lost link builds 10,000 vehicles'
// lists on a loader thread and frees them; with the raised sizes that left
// megabytes free but resident in one thread heap after another, and the
// client grew at every lost link. From the first re-login on, fixed sizes
// keep blocks of 4 MB and more on pages of their own and hand a heap's freed
// top back once it reaches 4 MB (the start keeps glibc's own: it builds
// faster with them). Not less: a thread heap's top is handed back by the
// free that grows it past that size, so with glibc's 128 KB freeing a list
// of 10,000 records from its end gave pages back at nearly every block, a
// system call each: seconds of one thread's time.
void FixAllocatorSizes()
{
#ifdef __GLIBC__
    constexpr int kOwnPagesFromBytes = 4 * 1024 * 1024;
    constexpr int kKeptHeapTopBytes = 4 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kOwnPagesFromBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptHeapTopBytes);
#endif
}

// The library's callbacks post only to a live window (platform/ui): a
// delivery can have taken the window's pointer just before the window
// unregistered, so the look-up and the post happen under one lock; the
// shut-down takes the window out first.
bool PostToLiveWindow(void* user, UINT message, WPARAM wParam, std::function<void()> release = {})
{
    return PostToLiveTarget(user, message, wParam, 0, std::move(release));
}

} // namespace

void CZuqClientDlg::SetCallbackTarget(bool live)
{
    SetLiveTarget(this, live ? this : nullptr);
}

// ---- Callbacks (library threads: copy and post only) ---------------------------

void CZuqClientDlg::OnAlarmInfoCB(const _IDNAlarmInfo* record, int length, void* user)
{
    auto* dialog = static_cast<CZuqClientDlg*>(user);
    PostedAlarm posted = CopyAlarmForPost(record, length);
    if (posted.info) {
        _IDNAlarmInfo* info = posted.info.release();
        if (!PostToLiveWindow(dialog, WM_ALARM_INFO, reinterpret_cast<WPARAM>(info), [info] { delete info; }))
            delete info;
    } else if (posted.extInfo) {
        _IDNAlarmExtInfo* block = posted.extInfo.release();
        if (!PostToLiveWindow(dialog, WM_ALARM_EXTINFO, reinterpret_cast<WPARAM>(block), [block] { delete block; }))
            delete block;
    }
}

void CZuqClientDlg::OnLoginDataCB(int command, const void* data, int length, void* user)
{
    if (!theUIConfig.UI_JT809 || command != kJT809PushCommand)
        return;
    std::unique_ptr<_tagJT809Message> message = MakeJT809Message(data, length);
    if (!message)
        return;
    _tagJT809Message* block = message.release();
    if (!PostToLiveWindow(user, WM_JT809_MESSAGE, reinterpret_cast<WPARAM>(block), [block] { delete block; }))
        delete block;
}

void CZuqClientDlg::OnServerMsgCB(_IDNMngCmdMsg* message, void* user)
{
    if (!message)
        return;
    if (!PostToLiveWindow(user, WM_SERVER_MESSAGE, reinterpret_cast<WPARAM>(message),
                          [message] { VADERID_MCReleaseMsg(message); }))
        VADERID_MCReleaseMsg(message);
}

void CZuqClientDlg::OnLoginMsgCB(int status, void* user)
{
    PostToLiveWindow(user, WM_LOGIN_STATUS, static_cast<WPARAM>(status));
}

// ---- Dispatch ----------------------------------------------------------------------------

bool CZuqClientDlg::event(QEvent* event)
{
    CWindowMessageEvent* message = AsWindowMessage(event);
    if (!message)
        return QMainWindow::event(event);
    switch (message->Message()) {
    case WM_CLOSE:
        close();
        return true;
    case WM_LOGIN_STATUS:
        OnLoginStatus(static_cast<int>(message->WParam()));
        return true;
    case WM_ALARM_INFO:
        message->Detach();
        OnAlarmInfo(reinterpret_cast<_IDNAlarmInfo*>(message->WParam()));
        return true;
    case WM_ALARM_EXTINFO:
        OnAlarmExtInfo(*reinterpret_cast<const _IDNAlarmExtInfo*>(message->WParam()));
        return true;
    case WM_JT809_MESSAGE:
        message->Detach();
        OnJT809Message(reinterpret_cast<_tagJT809Message*>(message->WParam()));
        return true;
    case WM_SERVER_MESSAGE:
        message->Detach();
        OnServerMessage(reinterpret_cast<_IDNMngCmdMsg*>(message->WParam()));
        return true;
    default:
        return QMainWindow::event(event);
    }
}

// ---- Lost link -------------------------------------------------------------------------

void CZuqClientDlg::OnLoginStatus(int status)
{
    // Status 0 is a successful login, never a loss.
    if (!m_loggedIn || m_inRelogin || status == VADERID_LOGIN_OK)
        return;
    // The re-login window never opens inside a box's event loop (which
    // handed this status on): it opens once that box has been answered. A
    // question shown without waiting (the map's limit) stays open while
    // the client logs in again; its answer applies when it comes.
    if (IsMessageBoxLoopRunning()) {
        QPointer<CZuqClientDlg> self(this);
        RunWhenNoMessageBoxLoop(this, [self, status] {
            if (self)
                self->OnLoginStatus(status);
        });
        return;
    }
    FixAllocatorSizes();
    m_inRelogin = true;
    m_loggedIn = false;
    VADERID_LogoutDirSvr();
    VADERID_RegLoginMsg(nullptr, nullptr);
    VADERID_RegLoginData(this, nullptr);
    AddSessionEventLine(false);

    ReloginOutcome outcome = m_services.loginDialogs->RunRelogin();
    // Cancelling or switching user: the pop-out window keeps the preview.
    if (outcome != ReloginOutcome::LoggedIn && m_dlgMain)
        m_dlgMain->m_bLogout = 1;
    const bool switchedUser = outcome == ReloginOutcome::SwitchUser;
    if (switchedUser)
        outcome = m_services.loginDialogs->RunLoginAgain() ? ReloginOutcome::LoggedIn : ReloginOutcome::Cancelled;
    m_inRelogin = false;
    std::vector<std::unique_ptr<_IDNAlarmInfo>> held;
    held.swap(m_heldAlarms);
    if (outcome == ReloginOutcome::Cancelled) {
        PostWindowMessage(this, WM_CLOSE);
        return;
    }
    m_loggedIn = true;
    // Another user has rules of their own.
    if (switchedUser)
        m_services.armActions->Load();
    RegisterLoginCallbacks();
    AddSessionEventLine(true);
    if (m_paneDev)
        m_paneDev->RefreshAfterLoad();
    // The alarms of the re-login's seconds, in their order, on the new list.
    for (std::unique_ptr<_IDNAlarmInfo>& record : held)
        OnAlarmInfo(record.release());
    // The loader built the new device list on its own thread, in memory the
    // allocator would otherwise keep after the old list and the loaded copy
    // are gone: tens of megabytes at 10,000 devices, every lost link.
    malloc_trim(0);
}

// ---- Alarm records -------------------------------------------------------------------------

void CZuqClientDlg::OnAlarmInfo(_IDNAlarmInfo* raw)
{
    std::unique_ptr<_IDNAlarmInfo> record(raw);
    if (record && m_inRelogin) {
        if (m_heldAlarms.size() < kHeldAlarmsMax)
            m_heldAlarms.push_back(std::move(record));
        return;
    }
    if (!record || !m_loggedIn)
        return;
    m_router.OnAlarmRecord(std::move(record));
}

void CZuqClientDlg::OnAlarmExtInfo(const _IDNAlarmExtInfo& block)
{
    if (!m_loggedIn)
        return;
    CVMgrDevice& model = m_model.devices;
    CVDvsDevice* device = model.FindDeviceByIdnoField(block.idNo, sizeof(block.idNo));
    if (!device)
        return;
    const int oldChannels = device->GetChannelCount();
    model.ApplyDeviceInfoBlock(block);
    if (m_paneDev)
        m_paneDev->ApplyDeviceInfo(block, oldChannels);
    m_services.eventPane->UpdateVehicleMarker(&block, oldChannels, device);
}

void CZuqClientDlg::OnJT809Message(_tagJT809Message* raw)
{
    std::unique_ptr<_tagJT809Message> message(raw);
    if (message)
        m_services.deviceDialogs->AddJT809Message(message.release());
}

int CZuqClientDlg::SendJT809Reply(int command, const void* data, int length)
{
    if (command != kJT809ReplyCommand)
        return 1;
    return VADERID_DoCBLoginData(command, data, length);
}

// ---- Event lines and notices -----------------------------------------------------------------

void CZuqClientDlg::AddEventLine(int kind, const std::string& text, bool warning)
{
    m_router.AddEventLine(kind, text, warning);
}

void CZuqClientDlg::AddSessionEventLine(bool online)
{
    if (online)
        AddEventLine(102, GetLangText(31052), false);
    else
        AddEventLine(101, GetLangText(31051), true);
}

void CZuqClientDlg::AddDeviceEventLine(CVDvsDevice* device, int channel)
{
    if (!device)
        return;
    std::string subject = device->GetName();
    if (channel != -1) {
        subject += ',';
        subject += device->GetChannelName(channel);
    }
    AddEventLine(105, FormatLangText(31058, "%s", subject.c_str()), false);
}

void CZuqClientDlg::SetSubscribedDevices(const char* idnos, int count)
{
    if (m_channels)
        m_channels->SetDevices(idnos, count);
}

// Shown without waiting, as it comes from an alarm's linkage.
void CZuqClientDlg::ShowNoticeAsync(const std::string& text)
{
    UiMessageBoxAsync(this, QString::fromStdString(text), MessageButtons::Ok, nullptr);
}

void CZuqClientDlg::ShowPopupMessage(const std::string& text, const std::string& title)
{
    auto* toast = new CPopupToast(QString::fromStdString(text), QString::fromStdString(title));
    toast->setObjectName("popupNotice");
    toast->ShowNotice();
}

// ---- Command results -----------------------------------------------------------------------------

void CZuqClientDlg::CommandNotice(const std::string& title, CVDvsDevice* device, bool failed,
                                  const std::string& errorText)
{
    std::string text = GetLangText(39784) + ":" + device->GetName();
    if (failed)
        text += "\r\n" + GetLangText(39629) + ":" + errorText;
    ShowPopupMessage(text, title);
}

void CZuqClientDlg::OnServerMessage(_IDNMngCmdMsg* message)
{
    if (!message)
        return;
    std::unique_ptr<_IDNMngCmdMsg, int (*)(_IDNMngCmdMsg*)> release(message, &VADERID_MCReleaseMsg);
    const std::string idno = ResultText(*message, 0, 32);
    CVDvsDevice* device = m_model.devices.FindDeviceByIdno(idno);
    const int error = message->errorCode;
    switch (message->kind) {
    case 1:
        if (device && error != 0) {
            const std::string title = GetLangText(61020);
            const std::string text = GetLangText(39784) + ":" + device->GetName() + "\r\n" + GetLangText(61018) +
                                     ResultText(*message, 2, 12) + "\r\n" + GetLangText(61017) +
                                     ResultText(*message, 3) + "\r\n" + GetLangText(39629) + ":" +
                                     GetErrorCodeText(error);
            ShowPopupMessage(text, title);
            AddEventLine(106, title, false);
        }
        break;
    case 3:
        if (device && error != 0)
            AddEventLine(104, GetLangText(31059) + GetErrorCodeText(error), false);
        break;
    case 4:
        if (device)
            HandleMessageKind4(*message, device);
        break;
    case 6:
        AddEventLine(104, error == 0 ? GetLangText(33036) : GetLangText(33042) + GetErrorCodeText(error), false);
        break;
    case 7:
        if (device)
            HandleMessageKind7(*message, device);
        break;
    case 20:
        if (device)
            HandleMessageKind20(*message, device);
        break;
    case 21:
        // An acknowledgement of a record the event pane does not hold is a
        // no-op there; only a reply without error confirms the alarm, a
        // refused one leaves it pending (so the open dialog shows it again).
        if (message->result[3])
            m_services.eventPane->OnAlarmAckReply(reinterpret_cast<const void*>(message->result[3]),
                                                  message->errorCode);
        if (m_ackDialog)
            m_ackDialog->LoadCurrentAlarm();
        break;
    default:
        break;
    }
}

void CZuqClientDlg::HandleMessageKind4(const _IDNMngCmdMsg& message, CVDvsDevice* device)
{
    static const int kSuccessTexts[] = {16084, 16085, 16086, 16087, 16088, 16089, 80188, 80189, 80325, 80326};
    static const int kFailureTexts[] = {16090, 16091, 16092, 16093, 16094, 16095, 80190, 80191, 80327, 80328};
    const int sub = static_cast<int>(message.result[1]);
    const bool failed = message.errorCode != 0;
    std::string kindText;
    if (sub >= 1 && sub <= 10)
        kindText = GetLangText(failed ? kFailureTexts[sub - 1] : kSuccessTexts[sub - 1]);
    const std::string errorText = GetErrorCodeText(message.errorCode);
    if (failed)
        AddEventLine(104, device->GetName() + "," + kindText + "," + GetLangText(39629) + ":" + errorText, true);
    else
        AddEventLine(104, device->GetName() + "," + kindText, false);
    CommandNotice(kindText, device, failed, errorText);
}

// The interval a GPS-interval reply names is the value itself (the
// library's third value), not a pointer to it.
void CZuqClientDlg::HandleMessageKind7(const _IDNMngCmdMsg& message, CVDvsDevice* device)
{
    const int error = message.errorCode;
    const int outcomeId = error == 0 ? 64006 : (error == 49 ? 39743 : 64005);
    const std::string result = GetLangText(64004) + ":" + GetLangText(outcomeId);
    std::string text = GetLangText(64004) + ":" + GetLangText(error == 0 ? 64006 : 64005) + "\r\n" +
                       GetLangText(39784) + ":" + device->GetName() + "\r\n" + GetLangText(64007) + ":" +
                       std::to_string(static_cast<uint32_t>(message.result[3])) + GetLangText(64008);
    if (error != 0)
        text += "\r\n" + GetLangText(39629) + ":" + GetErrorCodeText(error);
    ShowPopupMessage(text, result);
    AddEventLine(104, device->GetName() + "," + result, true);
}

void CZuqClientDlg::HandleMessageKind20(const _IDNMngCmdMsg& message, CVDvsDevice* device)
{
    static const struct {
        uint32_t id;
        int text;
    } names[] = {{0x8105, 80414}, {0x8201, 80358}, {0x8202, 80359}, {0x8203, 80362}, {0x8400, 80441}, {0x8500, 80438}};
    const uint32_t messageId = ResultU32(message, 1);
    const bool failed = message.errorCode != 0;
    std::string result;
    for (const auto& name : names) {
        if (name.id == messageId)
            result = GetLangText(name.text) + " " + GetLangText(failed ? 80365 : 80364);
    }
    const std::string errorText = GetErrorCodeText(message.errorCode);
    if (failed)
        AddEventLine(104, device->GetName() + ", " + result + ", " + GetLangText(39629) + ":" + errorText, true);
    else
        AddEventLine(104, device->GetName() + ", " + result, false);
    CommandNotice(result, device, failed, errorText);
}
