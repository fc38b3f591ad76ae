#include "client/session/CLoginSession.h"

#include "client/core/CObjPool.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IArmActionStore.h"
#include "client/services/IDeviceDialogs.h"
#include "client/services/IDeviceStatusObserver.h"
#include "client/services/ILoginDialogs.h"
#include "platform/ui/CBeatTimer.h"
#include "platform/ui/LiveTargets.h"

#include <QPointer>

#include <utility>

namespace {

// The session's timers run every second or slower: polled ten times a second.
constexpr int kPumpMs = 100;

} // namespace

CLoginSession::CLoginSession(const CClientModel& model, const CSessionSettings& settings)
    : m_model(model), m_settings(settings), m_services(CMainServices().FillNullSlots()), m_timers([this](UINT id) {
          if (id == kTimerLinkedRecord)
              m_router->OnLinkedRecordTimer();
      }),
      m_pump(new CBeatTimer(this)), m_eventModels(m_model, m_settings),
      m_statusRouter(m_model, m_eventModels, m_eventModels, *m_services.alarmPane)
{
    setObjectName("CLoginSession");
    m_statusRouter.SetSettings(m_settings);
    MakeRouter();
    connect(m_pump, &QTimer::timeout, this, [this] { m_timers.Poll(); });
}

CLoginSession::~CLoginSession()
{
    StopDelivery();
    CloseChannels();
    if (m_started)
        LogOut();
    m_timers.KillAll();
}

void CLoginSession::MakeRouter()
{
    // The old router takes its linkage off the status road before the new
    // one sets its own.
    m_router.reset();
    m_router = std::make_unique<CAlarmRouter>(
        m_model,
        CAlarmRouter::Panes{m_alarmList, m_monitorList, m_services.eventPane, m_services.alarmPane,
                            m_services.alarmVideo, m_services.sound, m_services.armActions, m_services.deviceDialogs,
                            m_services.preview},
        m_statusRouter, static_cast<IAlarmRouterHost&>(*this), m_timers, kTimerLinkedRecord);
    m_router->SetSettings(m_settings);
    m_serverMessages =
        std::make_unique<CServerMessages>(m_model.devices, *m_alarmList, static_cast<IServerMessageHost&>(*this));
}

void CLoginSession::SetServices(const CMainServices& services)
{
    m_services = CMainServices(services).FillNullSlots();
    m_alarmList = m_services.alarmList != NullServices::AlarmList() ? m_services.alarmList : &m_eventModels;
    m_monitorList = m_services.monitorList != NullServices::MonitorList() ? m_services.monitorList : &m_eventModels;
    m_statusRouter.SetPanes(*m_alarmList, *m_monitorList, *m_services.alarmPane);
    MakeRouter();
}

void CLoginSession::SetSettings(const CSessionSettings& settings)
{
    m_settings = settings;
    m_eventModels.SetSettings(m_settings);
    m_statusRouter.SetSettings(m_settings);
    m_router->SetSettings(m_settings);
}

// ---- Start and shut-down ----------------------------------------------------------

void CLoginSession::Start()
{
    if (m_started)
        return;
    m_started = true;
    m_delivering = true;
    // The login the login window made is the session's from here on.
    m_login = CDirLogin::TakeRunning();
    m_live = CLiveTarget(this);

    CLoginChannels::Callbacks callbacks;
    callbacks.alarmUser = m_live.User();
    callbacks.alarm = &CLoginSession::OnAlarmInfoCB;
    callbacks.statusUser = m_statusRouter.LiveUser();
    callbacks.status = &CStatusRouter::OnVehiStatusCB;
    if (m_settings.serviceStatuses)
        callbacks.service = &CStatusRouter::OnServiceStatusCB;
    callbacks.messageUser = m_live.User();
    callbacks.message = &CLoginSession::OnServerMsgCB;
    m_channels = std::make_unique<CLoginChannels>(callbacks);

    // The running subscription's records come to the session's monitoring
    // list (lists the services named take them from whoever made them).
    if (m_monitorList == &m_eventModels)
        m_eventModels.StartRunning();

    m_loggedIn = true;
    AddSessionEventLine(true);
    RegisterLoginCallbacks();
    m_pump->StartOnBeat(kPumpMs);
}

void CLoginSession::StopDelivery()
{
    if (!m_delivering)
        return;
    m_delivering = false;
    m_live.Release();
    m_eventModels.StopRunning();
    m_heldAlarms.Drop();
    m_pump->stop();
}

void CLoginSession::CloseChannels()
{
    // No status batch, alarm or server message comes once the channels are
    // closed (each close joins its thread).
    m_channels.reset();
}

void CLoginSession::LogOut()
{
    if (m_loggedOut)
        return;
    m_loggedOut = true;
    m_login.Reset();
    m_loginMsg.Reset();
    m_loginData.Reset();
}

void CLoginSession::RegisterLoginCallbacks()
{
    m_loginMsg = CLoginMsgRegistration(m_live.User(), &CLoginSession::OnLoginMsgCB);
    m_loginData = CLoginDataRegistration(m_live.User(), &CLoginSession::OnLoginDataCB);
}

void CLoginSession::SetSubscribedDevices(const char* idnos, int count)
{
    if (m_channels)
        m_channels->SetDevices(idnos, count);
}

// ---- Callbacks (library threads: copy and post only) ---------------------------

void CLoginSession::OnAlarmInfoCB(const _IDNAlarmInfo* record, int length, void* user)
{
    // Whatever is not posted (no live session) is freed here.
    PostedAlarm posted = CopyAlarmForPost(record, length);
    if (posted.info)
        PostToLiveTarget<CLoginSession>(user, std::move(posted.info));
    else if (posted.extInfo)
        PostToLiveTarget<CLoginSession>(user, std::move(posted.extInfo));
}

void CLoginSession::OnLoginDataCB(int command, const void* data, int length, void* user)
{
    // Whether the session takes them is its settings' word, on its own thread.
    if (command != kJT809PushCommand)
        return;
    std::unique_ptr<_tagJT809Message> message = MakeJT809Message(data, length);
    if (message)
        PostToLiveTarget<CLoginSession>(user, std::move(message));
}

void CLoginSession::OnServerMsgCB(_IDNMngCmdMsg* message, void* user)
{
    if (message)
        PostToLiveTarget<CLoginSession>(user, CMngCmdMsgPtr(message));
}

void CLoginSession::OnLoginMsgCB(int status, void* user)
{
    PostToLiveTarget<CLoginSession>(user, LoginStatus{status});
}

// ---- Dispatch ----------------------------------------------------------------------------

bool CLoginSession::event(QEvent* event)
{
    return DeliverPosted(event) || QObject::event(event);
}

void CLoginSession::OnPosted(LoginStatus login)
{
    OnLoginStatus(login.status);
}

void CLoginSession::OnPosted(std::unique_ptr<_IDNAlarmInfo> record)
{
    // A burst of records (thousands of vehicles changing state at once)
    // is handed on in slices between the loop's timers and paints.
    if (record && m_loggedIn)
        m_heldAlarms.HandOn(std::move(record));
    else
        OnAlarmInfo(record.release());
}

void CLoginSession::OnPosted(std::unique_ptr<_IDNAlarmExtInfo> block)
{
    if (block)
        OnAlarmExtInfo(*block);
}

void CLoginSession::OnPosted(std::unique_ptr<_tagJT809Message> message)
{
    OnJT809Message(message.release());
}

void CLoginSession::OnPosted(CMngCmdMsgPtr message)
{
    OnServerMessage(message.release());
}

// ---- Lost link -------------------------------------------------------------------------

void CLoginSession::OnLoginStatus(int status)
{
    // Status 0 is a successful login, never a loss.
    if (!m_loggedIn || m_inRelogin || status == VADERID_LOGIN_OK)
        return;
    // The re-login window never opens inside a question's event loop (which
    // handed this status on): it opens once that question has been
    // answered. A question shown without waiting (the map's limit) stays
    // open while the client logs in again; its answer applies when it comes.
    if (m_host->IsQuestionOpen()) {
        QPointer<CLoginSession> self(this);
        m_host->RunAfterQuestion([self, status] {
            if (self)
                self->OnLoginStatus(status);
        });
        return;
    }
    m_host->OnLinkLost();
    m_inRelogin = true;
    m_heldAlarms.Hold();
    m_loggedIn = false;
    m_login.Reset();
    m_loginMsg.Reset();
    m_loginData.Reset();
    AddSessionEventLine(false);

    ReloginOutcome outcome = m_services.loginDialogs->RunRelogin();
    if (outcome != ReloginOutcome::LoggedIn)
        m_host->OnLeavingLogin();
    const bool switchedUser = outcome == ReloginOutcome::SwitchUser;
    if (switchedUser)
        outcome = m_services.loginDialogs->RunLoginAgain() ? ReloginOutcome::LoggedIn : ReloginOutcome::Cancelled;
    m_inRelogin = false;
    if (outcome == ReloginOutcome::Cancelled) {
        m_heldAlarms.Drop();
        m_host->CloseClient();
        return;
    }
    m_loggedIn = true;
    // The re-login window (or the login window after it) handed its login on.
    m_login = CDirLogin::TakeRunning();
    // Another user has rules of their own.
    if (switchedUser)
        m_services.armActions->Load();
    RegisterLoginCallbacks();
    AddSessionEventLine(true);
    m_host->OnLoggedInAgain();
    // The alarms of the re-login's seconds, in their order, on the new list,
    // from the next turn of the event loop on.
    m_heldAlarms.Release();
}

// ---- Alarm records -------------------------------------------------------------------------

void CLoginSession::OnAlarmInfo(_IDNAlarmInfo* raw)
{
    std::unique_ptr<_IDNAlarmInfo> record(raw);
    if (m_heldAlarms.Take(record))
        return;
    if (!record || !m_loggedIn)
        return;
    m_router->OnAlarmRecord(std::move(record));
}

void CLoginSession::OnAlarmExtInfo(const _IDNAlarmExtInfo& block)
{
    if (!m_loggedIn)
        return;
    CVMgrDevice& model = m_model.devices;
    CVDvsDevice* device = model.FindDeviceByIdnoField(block.idNo, sizeof(block.idNo));
    if (!device)
        return;
    const int oldChannels = device->GetChannelCount();
    model.ApplyDeviceInfoBlock(block);
    m_statusRouter.TellDeviceInfo(device, block, oldChannels);
    m_monitorList->UpdateVehicleMarker(&block, oldChannels, device);
}

void CLoginSession::OnJT809Message(_tagJT809Message* raw)
{
    std::unique_ptr<_tagJT809Message> message(raw);
    if (message && m_settings.superiorMessages)
        m_services.deviceDialogs->AddJT809Message(message.release());
}

int CLoginSession::SendJT809Reply(int command, const void* data, int length)
{
    if (command != kJT809ReplyCommand)
        return 1;
    return VADERID_DoCBLoginData(command, data, length);
}

// ---- Event lines and notices -----------------------------------------------------------------

void CLoginSession::AddEventLine(int kind, const std::string& text, bool warning)
{
    m_router->AddEventLine(kind, text, warning);
}

void CLoginSession::AddSessionEventLine(bool online)
{
    if (online)
        AddEventLine(102, GetLangText(31052), false);
    else
        AddEventLine(101, GetLangText(31051), true);
}

void CLoginSession::ShowPopupMessage(const std::string& text, const std::string& title)
{
    m_host->ShowPopupMessage(text, title);
}

void CLoginSession::ShowNoticeAsync(const std::string& text)
{
    m_host->ShowNoticeAsync(text);
}

// ---- Command results -----------------------------------------------------------------------------

void CLoginSession::OnServerMessage(_IDNMngCmdMsg* message)
{
    if (!message)
        return;
    const CMngCmdMsgPtr release(message);
    m_serverMessages->Handle(*message);
}
