// The client's main window: command bars and status bar, the device tree
// pane and the work area, and the timers of the window, which run on the
// injectable clock. It is a view over helpers of its own and over the login
// session (CLoginSession of client/session: the server channels, every
// message the server pushes outside a request, the status and alarm roads,
// the lost link and the re-login), whose host it is: the commands run in
// CMainCommands, the bars are CMainCommandBars, what the window hands on to
// the other subsystems' windows is CMainServiceCalls.
//
// User-interface thread only.
#pragma once

#include "client/mainwindow/CAlarmLight.h"
#include "client/mainwindow/CMainCommandBars.h"
#include "client/mainwindow/CMainCommands.h"
#include "client/mainwindow/CMainServiceCalls.h"
#include "client/mainwindow/CMainStatusBar.h"
#include "client/mainwindow/CPaneSlot.h"
#include "client/mainwindow/MainPanel.h"
#include "client/model/CClientModel.h"
#include "client/services/CMainServices.h"
#include "client/services/ICameraPaneHost.h"
#include "client/services/IDevPaneOwner.h"
#include "client/session/CLoginSession.h"
#include "platform/ui/CClockTimers.h"
#include "serverclient/include/VaderId.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDlgControl;
class CPPToolTip;
class CDlgMain;
class CDlgPaneDev;
class CDlgPaneNav;
class QAction;
class QMenu;
class QStackedWidget;
class QToolBar;
class CVDvsDevice;
class QLabel;
class CBeatTimer;
struct _tagJT809Message;

class CZuqClientDlg : public QMainWindow,
                      public IDevPaneOwner,
                      public ILoginSessionHost,
                      public ICameraPaneHost,
                      private IMainCommandView {
public:
    // Timers.
    static constexpr UINT kTimerAlarmLight = 0xFFFF; // 600 ms
    static constexpr UINT kTimerIdleClose = 8;       // 10 s
    static constexpr UINT kTimerOnlineTime = 9;      // 1 s
    static constexpr UINT kTimerDeviceCounts = 10;   // 3 s, then 10 s
    static constexpr UINT kTimerTitle = 11;          // 1 s
    // The next linked recording's end (a timer of the session's).
    static constexpr UINT kTimerLinkedRecord = CLoginSession::kTimerLinkedRecord;
    // Status bar panes (the counts and alarming panes run their commands).
    static constexpr int kPaneEmpty = cmd::kPaneEmpty;
    static constexpr int kPaneOnlineTime = cmd::kPaneOnlineTime;
    static constexpr int kPaneCounts = cmd::kPaneDevCounts;
    static constexpr int kPaneAlarming = cmd::kPaneDiskAlarm;

    // session: the login the window shows (it outlives the window; the
    // window hands it the services and is its host; whoever made both runs
    // the session's life, CMainWindowLife); services: the other subsystems'
    // windows (copied; empty slots get their null objects); readSettings:
    // reads the session's settings from the settings files again, for when
    // the operator changed them (the start hands ReadSessionSettings).
    CZuqClientDlg(CLoginSession& session, const CMainServices& services, std::function<CSessionSettings()> readSettings,
                  QWidget* parent = nullptr);
    ~CZuqClientDlg() override;

    // The start: folders, bars, children, stores, timers, over a session
    // already started. Runs once; the constructor does not call it.
    void OnInitDialog();
    // Runs the window until it is closed (the login session).
    int DoModal();
    // Shows the window maximised; where the window system does not maximise
    // it, at the screen's available geometry.
    void ShowMaximised();
    // The window's shut-down, in the steps the session's shut-down goes
    // between (CMainWindowLife); each runs once, and the destructor runs
    // what is left. First the operator's part ends: input, the map centre
    // kept, the address look-ups, every question and progress dialog.
    void EndInteraction();
    // Then, the session's channels closed, the work area and the panes
    // handed back.
    void ReleaseChildren();
    // Last, after the logout, the alarm sound and the window's timers.
    void EndSoundAndTimers();
    // The three steps above, those not yet run.
    void OnDestroy();

    // ---- Operations of other windows ----------------------------------------
    // Plays the file count times (0 or less only stops the current sound).
    // A file that cannot play writes a warning event line and gives false.
    bool PlayAlarmSound(const std::string& file, int count)
    {
        return m_session.AlarmRouter().PlayAlarmSound(file, count);
    }
    void ShowPopupMessage(const std::string& text, const std::string& title) override;
    bool IsPreviewVisible() const override;
    void AddSessionEventLine(bool online) { m_session.AddSessionEventLine(online); }
    void SetSubscribedDevices(const char* idnos, int count) override;
    int SendJT809Reply(int command, const void* data, int length)
    {
        return m_session.SendJT809Reply(command, data, length);
    }
    // The open acknowledgement dialog sets and clears itself here.
    void SetAlarmAckDialog(IAlarmAckDialog* dialog) { m_ackDialog = dialog; }

    CDlgPaneDev* GetPaneDev() const { return m_paneDev; }
    // The login the window shows.
    CLoginSession& Session() { return m_session; }
    // The status road: the poll's batches and every online change.
    CStatusRouter& StatusRouter() { return m_session.StatusRouter(); }
    const CClientModel& Model() const { return m_model; }
    // The alarm list whose pending alarms the acknowledgement shows.
    IAlarmListModel* GetAlarmList() const { return m_services.alarmList; }
    std::string GetAlarmWavPath() const { return m_alarmWavPath; }

    // ---- Work area, panels and commands ---------------------------------------
    CDlgMain* GetDlgMain() const { return m_dlgMain; }
    CDlgControl* GetDlgControl() const;
    CDlgPaneNav* GetPaneNav() const;
    // Null while the link is missing (the subsystem has no window yet).
    QWidget* GetPaneMap() const { return m_services.map->Window(); }
    QWidget* GetPanePreview() const { return m_services.preview->Window(); }
    QWidget* GetPaneBcast() const { return m_services.broadcastPane ? m_services.broadcastPane->Window() : nullptr; }
    QWidget* GetPaneTrack() const { return m_trackPanel.IsEmptyFrame() ? nullptr : m_trackPanel.Get(); }
    void ShowPanel(Panel panel) override;
    Panel GetCurrentPanel() const { return m_panel; }
    // Runs a command of the menus, toolbars or status bar.
    void OnCommand(int command);
    // The action of a command (the menu's and the toolbar's share one); null
    // for a command the bars do not hold.
    QAction* GetCommandAction(int command) const { return m_bars.Action(command); }
    QToolBar* GetToolBarById(int id) const { return m_bars.ToolBar(id); }
    QMenu* GetInterfaceMenu() const { return m_bars.InterfaceMenu(); }
    CPPToolTip* GetToolTip() const { return m_bars.ToolTip(); }
    // Check marks, enabled states and the colour popups.
    void UpdateCommandUI();
    void ToggleFullScreen() override;
    bool IsFullScreenMode() const { return m_fullScreen; }
    QString GetTitleText() const { return QString::fromStdString(m_title); }
    void ShowAbout();

    // ---- What the window hands on to the other subsystems' windows -----------
    CMainServiceCalls& Calls() { return m_calls; }
    // IDevPaneOwner: the device tree menu's voice and device dialogs.
    void ShowVoIP(VoiceKind kind) override { m_calls.ShowVoIP(kind); }
    void StopVoice(VoiceKind kind) override { m_calls.StopVoice(kind); }
    void StartVoice(VoiceKind kind, int deviceId, int scope, bool add, int channel) override
    {
        m_calls.StartVoice(kind, deviceId, scope, add, channel);
    }
    void StopVoiceOfDevice(VoiceKind kind, int deviceId, int channel) override
    {
        m_calls.StopVoiceOfDevice(kind, deviceId, channel);
    }
    void OpenParamConfig(CVDvsDevice* device) override { m_calls.OpenParamConfig(device); }
    void OpenDevInfo(CVDvsDevice* device) override { m_calls.OpenDevInfo(device); }
    void AddToEquipmentPromote(int kind, int id) override { m_calls.AddToEquipmentPromote(kind, id); }
    // The settings files changed: the session follows them.
    void SettingsChanged() override { m_session.SetSettings(m_readSettings()); }
    // ICameraPaneHost: the selected cell, and the navigation pane's camera
    // pane (expanded while there is none).
    void SendPtzToSelectedCell(int action, int value, int speed) override
    {
        m_calls.SendPtzToSelectedCell(action, value, speed);
    }
    void SetSelectedCellColor(int brightness, int contrast, int hue, int saturation) override
    {
        m_calls.SetSelectedCellColor(brightness, contrast, hue, saturation);
    }
    bool IsCameraPaneExpanded() const override;
    void ToggleCameraPane() override;

    // ---- Modal dialogs of other windows --------------------------------------
    // Each is refused while it (the view manager) or either of the other
    // two (snapshot, user log: the modal-busy flag) already runs.
    void ShowViewManager(int page) { m_calls.ShowViewManager(this, page); }
    void ShowUserLog(int page) { m_calls.ShowUserLog(this, page); }
    void CaptureSnapshot(int deviceId, int channel) override { m_calls.CaptureSnapshot(this, deviceId, channel); }

    // ---- Handlers (posted messages and timers; tests drive them) ------------
    void OnTimer(UINT id);
    // The session's (see CLoginSession).
    void OnLoginStatus(int status) { m_session.OnLoginStatus(status); }
    void OnAlarmInfo(_IDNAlarmInfo* record) { m_session.OnAlarmInfo(record); }
    void OnAlarmExtInfo(const _IDNAlarmExtInfo& block) { m_session.OnAlarmExtInfo(block); }
    void OnServerMessage(_IDNMngCmdMsg* message) { m_session.OnServerMessage(message); }
    // Fires every due timer of the injected clock (the window's and the
    // session's).
    int PumpTimers() { return m_timers.Poll() + m_session.Timers().Poll(); }
    CClockTimers& Timers() { return m_timers; }
    bool IsLoggedIn() const { return m_session.IsLoggedIn(); }
    // The alarm records held through a re-login, not yet handed on.
    size_t HeldAlarmCount() const { return m_session.HeldAlarmCount(); }
    QString PaneText(int paneId) const { return m_statusBar.PaneText(paneId); }
    QColor PaneColor(int paneId) const { return m_statusBar.PaneColor(paneId); }
    bool IsAlarmLightOn() const { return m_light.IsOn(); }
    const CLinkedRecordings& LinkedRecordings() const { return m_session.AlarmRouter().LinkedRecordings(); }
    int SoundPlaysLeft() const { return m_session.AlarmRouter().SoundPlaysLeft(); }
    // The last input (key or mouse-button release) as a tick.
    DWORD LastActivityTick() const { return m_activityTick; }
    void NoteActivity();
    // Each shut-down step reports its name here (tests trace the order).
    void SetShutdownTrace(std::function<void(const char*)> trace) { m_trace = std::move(trace); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // IMainCommandView: what the commands act on.
    Panel CurrentPanel() const override { return m_panel; }
    bool IsPanelEmpty(Panel panel) const override;
    void ShowView(int command) override;
    void SetLayout(int layout) override;
    void ToggleEventPane() override;
    bool CanPopOutPreview() const override;
    bool CountsPanesOpenDialogs() const override;
    void TogglePreviewPopOut() override;
    void CloseWindow() override { close(); }
    void OpenAbout() override { ShowAbout(); }
    void OpenUserLog() override { ShowUserLog(0); }
    void OpenViewManager() override { ShowViewManager(0); }
    QWidget* DialogParent() override { return this; }
    // ILoginSessionHost: notices, questions and the re-login's steps.
    void OnAlarmAckReplied() override;
    void ShowNoticeAsync(const std::string& text) override;
    bool IsQuestionOpen() override;
    void RunAfterQuestion(std::function<void()> work) override;
    void OnLinkLost() override;
    void OnLeavingLogin() override;
    void OnLoggedInAgain() override;
    void CloseClient() override;

    void CreateBars();
    void CreateChildren();
    void BuildFolders();
    void PlaceLogoAndLight();
    void OnAlarmLightTimer();
    void OnIdleCloseTimer();
    void OnOnlineTimeTimer();
    void OnDeviceCountsTimer();
    void OnTitleTimer();
    void AddEventLine(int kind, const std::string& text, bool warning) { m_session.AddEventLine(kind, text, warning); }
    void Trace(const char* step);

    // The window's own session (the constructor over a model), else null.
    CLoginSession& m_session;
    std::function<CSessionSettings()> m_readSettings;
    CClientModel m_model;
    CMainServices m_services;
    CClockTimers m_timers;
    CMainCommands m_commands;
    CMainCommandBars m_bars;
    CMainServiceCalls m_calls;
    CMainStatusBar m_statusBar;
    CAlarmLight m_light;
    CBeatTimer* m_pump; // on the beat the other windows' polls keep
    CDlgPaneDev* m_paneDev = nullptr;
    QStackedWidget* m_workArea = nullptr;
    CDlgMain* m_dlgMain = nullptr;
    CPaneSlot m_trackPanel, m_searchPanel, m_statisticsPanel;
    Panel m_panel = Panel::WorkArea;
    bool m_fullScreen = false;
    QByteArray m_placement;

    std::string m_commonThemePath;
    std::string m_alarmWavPath;
    std::string m_title;
    bool m_initialised = false;
    bool m_interactionEnded = false;
    bool m_childrenReleased = false;
    bool m_destroyed = false;

    IAlarmAckDialog* m_ackDialog = nullptr;

    DWORD m_startTick;
    DWORD m_activityTick;
    std::function<void(const char*)> m_trace;
};
