// One login of the client, from the main window's start to its shut-down,
// without a window: the server channels of the login (CLoginChannels:
// status poll, alarm channel, server messages), the road of the vehicles'
// states (CStatusRouter) and of the pushed alarm records (CAlarmRouter),
// the records held through a re-login (CHeldAlarms), the server's
// command-result messages (CServerMessages), the lost link and the
// re-login, and the login's alarm and monitoring lists (CEventModels) with
// their acknowledgement bookkeeping and the running subscription's records
// that reach the monitoring list. Every callback of the server client
// library the login registers targets the session; the windows only watch
// it: the device tree as an IDeviceStatusObserver, the event pane as the
// view of the alarm and monitoring lists (and the pane of the system
// events and messages), the alarm pane through the panes of the services
// it is handed, the main window as the session's host (notices, the
// re-login's steps that concern windows).
//
// Settings enter as a value (CSessionSettings) at the construction and on
// each change; the session reads no process-wide setting.
//
// Threads: the callbacks run on the library's threads and only copy and
// post to the session, a live target while it delivers (platform/ui);
// everything else runs on the user-interface thread.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/model/CLoginChannels.h"
#include "client/services/CMainServices.h"
#include "client/session/CAlarmRouter.h"
#include "client/session/CEventModels.h"
#include "client/session/CHeldAlarms.h"
#include "client/session/CServerMessages.h"
#include "client/session/CStatusRouter.h"
#include "client/session/IAlarmRouterHost.h"
#include "client/session/SessionSettings.h"
#include "platform/ui/CClockTimers.h"
#include "platform/ui/LiveTargets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"
#include "serverclient/include/VaderIdLife.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class CBeatTimer;
class CVDvsDevice;
class IAlarmAckDialog;
struct _tagJT809Message;

// What the session asks of the window that shows it (the main window);
// tests give a recording fake. User-interface thread only.
class ILoginSessionHost : public IAlarmRouterHost {
public:
    // Whether a question's own event loop runs now: the re-login window
    // never opens inside it. RunAfterQuestion runs work once it ended.
    virtual bool IsQuestionOpen() { return false; }
    virtual void RunAfterQuestion(std::function<void()> work) { work(); }
    // The link is lost: the re-login begins.
    virtual void OnLinkLost() {}
    // The operator did not log in again as the same user (left or switches
    // user).
    virtual void OnLeavingLogin() {}
    // Logged in again: the device list is the new one.
    virtual void OnLoggedInAgain() {}
    // The operator left: the client closes.
    virtual void CloseClient() {}
    // An acknowledgement reply arrived.
    virtual void OnAlarmAckReplied() {}
};

class CLoginSession : public QObject, private IServerMessageHost, private IAlarmRouterHost {
public:
    // The login's status the library reported (posted to the session).
    struct LoginStatus {
        int status = 0;
    };
    // The timer of the next linked recording's end (on the session's clock
    // timers).
    static constexpr UINT kTimerLinkedRecord = 255;
    // At most this many alarm records are held through a re-login.
    static constexpr size_t kHeldAlarmsMax = 10000;

    // model: the managers the roads act on (they outlive the session).
    CLoginSession(const CClientModel& model, const CSessionSettings& settings);
    ~CLoginSession() override;
    CLoginSession(const CLoginSession&) = delete;
    CLoginSession& operator=(const CLoginSession&) = delete;

    // The windows the roads feed (copied; empty slots get their null
    // objects) and the host; set before Start, while nothing is delivered.
    // The roads feed the session's own alarm and monitoring lists unless
    // the services name others (a test's recording fakes).
    void SetServices(const CMainServices& services);
    void SetHost(ILoginSessionHost* host) { m_host = host ? host : &m_nullHost; }
    // The settings changed: the roads and the session's own alarm and
    // monitoring lists follow them at once (lists the services named are
    // handed theirs by whoever made them).
    void SetSettings(const CSessionSettings& settings);
    const CSessionSettings& Settings() const { return m_settings; }

    // The login's start: the channels open (alarm channel, status poll,
    // server messages), the login's callbacks target the session, the
    // running subscription's records go to the session's own monitoring
    // list (unless the services named another), the session line is
    // written. Runs once.
    void Start();
    bool IsStarted() const { return m_started; }

    // ---- The shut-down, in its steps (the destructor runs what is left) --
    // No callback posts to the session from here on, even one running (nor
    // the running subscription to its models), and no held alarm record is
    // handed on.
    void StopDelivery();
    // Every channel closed (each close joins its thread).
    void CloseChannels();
    // Logged out; the login's callbacks taken back.
    void LogOut();

    // ---- What the windows reach --------------------------------------
    CStatusRouter& StatusRouter() { return m_statusRouter; }
    // The login's alarm and monitoring lists, for the whole login.
    CEventModels& EventModels() { return m_eventModels; }
    // The lists the roads feed: the session's own, or those the services
    // named.
    IAlarmListModel& AlarmList() { return *m_alarmList; }
    IMonitorListModel& MonitorList() { return *m_monitorList; }
    CAlarmRouter& AlarmRouter() { return *m_router; }
    const CLoginChannels* Channels() const { return m_channels.get(); }
    const CClientModel& Model() const { return m_model; }
    // The devices the poll asks about and the alarm channel subscribes to.
    void SetSubscribedDevices(const char* idnos, int count);
    bool IsLoggedIn() const { return m_loggedIn; }
    // The alarm records held through a re-login, not yet handed on.
    size_t HeldAlarmCount() const { return m_heldAlarms.Waiting(); }
    // One line of the event pane's system events; the session's own lines.
    void AddEventLine(int kind, const std::string& text, bool warning) override;
    void AddSessionEventLine(bool online);
    // Sends a reply to the superior platform (only command 4098 goes out).
    int SendJT809Reply(int command, const void* data, int length);
    // The session's clock timers (the linked recordings' deadline); tests
    // poll them.
    CClockTimers& Timers() { return m_timers; }

    // ---- Handlers (posted messages; tests drive them) -----------------
    void OnLoginStatus(int status);
    void OnAlarmInfo(_IDNAlarmInfo* record); // takes the heap record over
    void OnAlarmExtInfo(const _IDNAlarmExtInfo& block);
    void OnJT809Message(_tagJT809Message* message); // takes the heap block over
    void OnServerMessage(_IDNMngCmdMsg* message);   // releases it

    // ---- Callbacks of the server client library (library threads) -----
    static void OnAlarmInfoCB(const _IDNAlarmInfo* record, int length, void* user);
    static void OnLoginDataCB(int command, const void* data, int length, void* user);
    static void OnServerMsgCB(_IDNMngCmdMsg* message, void* user);
    static void OnLoginMsgCB(int status, void* user);
    // The user value those callbacks are handed: the session's number as a
    // live target (platform/ui/LiveTargets.h) while it takes posts, null
    // before its start and after its delivery stopped.
    void* LiveUser() const { return m_live.User(); }

protected:
    bool event(QEvent* event) override;

private:
    // Typed posts of the callbacks (PostedEvent.h), on the session's thread.
    friend class CPostedAccess;
    void OnPosted(LoginStatus login);
    void OnPosted(std::unique_ptr<_IDNAlarmInfo> record);
    void OnPosted(std::unique_ptr<_IDNAlarmExtInfo> block);
    void OnPosted(std::unique_ptr<_tagJT809Message> message);
    void OnPosted(CMngCmdMsgPtr message);

    // IServerMessageHost and IAlarmRouterHost: to the host.
    void ShowPopupMessage(const std::string& text, const std::string& title) override;
    void ShowNoticeAsync(const std::string& text) override;
    void OnAlarmAckReplied() override { m_host->OnAlarmAckReplied(); }
    void RegisterLoginCallbacks();
    void MakeRouter();

    class CNullHost : public ILoginSessionHost {
        void ShowPopupMessage(const std::string&, const std::string&) override {}
        void ShowNoticeAsync(const std::string&) override {}
    };

    CClientModel m_model;
    CSessionSettings m_settings;
    CMainServices m_services;
    CNullHost m_nullHost;
    ILoginSessionHost* m_host = &m_nullHost;
    CClockTimers m_timers;
    CBeatTimer* m_pump; // a child of the session
    // The alarm and monitoring lists; they outlive the roads that feed them.
    CEventModels m_eventModels;
    IAlarmListModel* m_alarmList = &m_eventModels;
    IMonitorListModel* m_monitorList = &m_eventModels;
    // The statuses and online changes; the tree pane is one of its observers.
    CStatusRouter m_statusRouter;
    // What a pushed alarm record sets off (made again when the panes change).
    std::unique_ptr<CAlarmRouter> m_router;
    std::unique_ptr<CServerMessages> m_serverMessages;
    // The login's server channels, from the start to the shut-down.
    std::unique_ptr<CLoginChannels> m_channels;
    // The login (taken on at the start and after a re-login) and its two
    // callbacks; logged out and taken back on a lost link and at the end.
    CDirLogin m_login;
    CLoginMsgRegistration m_loginMsg;
    CLoginDataRegistration m_loginData;
    // Where the login's callbacks post, from the start to StopDelivery.
    CLiveTarget m_live;
    bool m_started = false;
    bool m_delivering = false;
    bool m_loggedOut = false;
    bool m_loggedIn = false;
    bool m_inRelogin = false;
    // Alarm records that arrived while logging in again: the alarm channel
    // stays open through a lost link, so they are handled once the new
    // device list is in, a slice per turn of the event loop, and those that
    // come meanwhile behind them (dropped when the operator leaves instead).
    CHeldAlarms m_heldAlarms{[this](std::unique_ptr<_IDNAlarmInfo> record) {
                                 if (m_loggedIn)
                                     m_router->OnAlarmRecord(std::move(record));
                             },
                             kHeldAlarmsMax};
};
