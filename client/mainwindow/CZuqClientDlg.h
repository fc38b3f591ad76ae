// The client's main window: command bars and status bar, the device tree
// pane and the work area, the login's server channels (CLoginChannels:
// status poll, alarm channel, server messages) and every message the server
// pushes outside a request (alarms, login status, superior-platform data,
// command results), the alarm linkage, the lost-link road and the timers of
// the login session, which run on the injectable clock. What an alarm
// record sets off (linkage, linked recordings, sound) runs in CAlarmRouter.
//
// Threads: the callbacks registered with the server client library run on
// its threads and only copy and post; everything else runs on the
// user-interface thread.
#pragma once

#include "client/alarm/core/CAlarmRouter.h"
#include "client/alarm/core/CStatusRouter.h"
#include "client/alarm/core/IAlarmRouterHost.h"
#include "client/mainwindow/CPaneSlot.h"
#include "client/mainwindow/MainCommandTable.h"
#include "client/model/CClientModel.h"
#include "client/model/CLoginChannels.h"
#include "client/services/CMainServices.h"
#include "client/services/ICameraPaneHost.h"
#include "client/services/IDevPaneOwner.h"
#include "platform/ui/CClockTimers.h"
#include "platform/ui/WindowMessage.h"
#include "serverclient/include/VaderId.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <set>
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
class QTimer;
struct _tagJT809Message;

class CZuqClientDlg : public QMainWindow, public IDevPaneOwner, public IAlarmRouterHost, public ICameraPaneHost {
public:
    // Messages of the main window (numbers private to it).
    static constexpr UINT WM_LOGIN_STATUS = 0x1400;
    static constexpr UINT WM_ALARM_INFO = 0x1402;
    static constexpr UINT WM_ALARM_EXTINFO = 0x1407;
    static constexpr UINT WM_JT809_MESSAGE = 0x1409;
    static constexpr UINT WM_SERVER_MESSAGE = 0x0506;
    // Timers.
    static constexpr UINT kTimerAlarmLight = 0xFFFF; // 600 ms
    static constexpr UINT kTimerIdleClose = 8;       // 10 s
    static constexpr UINT kTimerOnlineTime = 9;      // 1 s
    static constexpr UINT kTimerDeviceCounts = 10;   // 3 s, then 10 s
    static constexpr UINT kTimerTitle = 11;          // 1 s
    static constexpr UINT kTimerLinkedRecord = 255;  // the next linked recording's end
    // Status bar panes.
    static constexpr int kPaneEmpty = 32984;
    static constexpr int kPaneOnlineTime = 32985;
    static constexpr int kPaneCounts = 32986;
    static constexpr int kPaneAlarming = 32987;

    // model: the managers the window and its panes act on (kept for the
    // window's life; they outlive it); services: the other subsystems'
    // windows (copied; empty slots get their null objects).
    CZuqClientDlg(const CClientModel& model, const CMainServices& services, QWidget* parent = nullptr);
    ~CZuqClientDlg() override;

    // The start: alarm channel, folders, bars, children, callbacks, stores,
    // timers. Runs once; the constructor does not call it.
    void OnInitDialog();
    // Runs the window until it is closed (the login session).
    int DoModal();
    // Shows the window maximised; where the window system does not maximise
    // it, at the screen's available geometry.
    void ShowMaximised();
    // The ordered shut-down; runs once (also from the destructor).
    void OnDestroy();

    // ---- Operations of other windows ----------------------------------------
    // Plays the file count times (0 or less only stops the current sound).
    // A file that cannot play writes a warning event line and gives false.
    bool PlayAlarmSound(const std::string& file, int count) { return m_router.PlayAlarmSound(file, count); }
    void ShowPopupMessage(const std::string& text, const std::string& title) override;
    bool IsPreviewVisible() const override;
    void AddDeviceEventLine(CVDvsDevice* device, int channel);
    void AddSessionEventLine(bool online);
    void SetSubscribedDevices(const char* idnos, int count) override;
    int SendJT809Reply(int command, const void* data, int length);
    // The open acknowledgement dialog sets and clears itself here.
    void SetAlarmAckDialog(IAlarmAckDialog* dialog) { m_ackDialog = dialog; }

    CDlgPaneDev* GetPaneDev() const { return m_paneDev; }
    // The status road: the poll's batches and every online change.
    CStatusRouter& StatusRouter() { return m_statusRouter; }
    const CClientModel& Model() const { return m_model; }
    IEventPane* GetEventPane() const { return m_services.eventPane; }
    std::string GetCommonThemePath() const { return m_commonThemePath; }
    std::string GetAlarmWavPath() const { return m_alarmWavPath; }
    // Drag-and-drop formats (MIME types of the dragged bytes).
    static QString GetDevChnDragFormat() { return "V_DEV_CHN_DRAG"; }
    static QString GetDevNodeDragFormat() { return "V_DEV_NODE_DRAG"; }
    static QString GetVideoDragFormat() { return "V_VIDEO_DRAG"; }
    static QString GetFileDragFormat() { return "V_FILE_DRAG"; }
    static QString GetChnGroupDragFormat() { return "V_CHN_GROUP_DRAG"; }

    // ---- Work area, panels and commands (CZuqClientDlgCommands.cpp) -------
    // Panels: 0 the work area, 1 track replay, 2 record search, 3 statistics.
    static constexpr int kPanelCount = 4;
    CDlgMain* GetDlgMain() const { return m_dlgMain; }
    CDlgControl* GetDlgControl() const;
    CDlgPaneNav* GetPaneNav() const;
    // Null while the link is missing (the subsystem has no window yet).
    QWidget* GetPaneEvent() const;
    QWidget* GetPaneMap() const;
    QWidget* GetPanePreview() const;
    QWidget* GetPaneAlarm() const;
    QWidget* GetPaneBcast() const;
    QWidget* GetPaneTrack() const;
    QWidget* GetDlgStatistic() const;
    // The voice window's monitoring pane (null without a voice window).
    QWidget* GetPaneMonitor() const;
    // The volume pop-up's value (0..100) in the low word.
    int GetVolume() const;
    void ShowPanel(int panel);
    int GetCurrentPanel() const { return m_panel; }
    // Runs a command of the menus, toolbars or status bar.
    void OnCommand(int command);
    // The action of a command (the menu's and the toolbar's share one); null
    // for a command the bars do not hold.
    QAction* GetCommandAction(int command) const;
    QToolBar* GetToolBarById(int id) const;
    QMenu* GetInterfaceMenu() const { return m_interfaceMenu; }
    // Check marks, enabled states and the colour popups.
    void UpdateCommandUI();
    void ToggleFullScreen();
    bool IsFullScreenMode() const { return m_fullScreen; }
    QString GetTitleText() const { return QString::fromStdString(m_title); }
    void ShowAbout();
    CPPToolTip* GetToolTip() const { return m_toolTip; }

    // ---- Forwarders to the video cells --------------------------------------
    // Every cell of all preview pages and of the alarm video window.
    void MuteAllCells();
    void SetVolumeAllCells(int volume);
    void ApplyPlayModeToAllCells();
    void ApplyAspectToAllCells();
    void ApplyDelayToAllCells();
    // ICameraPaneHost. The selected cell: of the alarm video window in
    // alarm-video mode, else of the current preview page.
    void SendPtzToSelectedCell(int action, int value, int speed) override;
    void SetSelectedCellColor(int brightness, int contrast, int hue, int saturation) override;
    // The navigation pane's camera pane (expanded while there is none).
    bool IsCameraPaneExpanded() const override;
    void ToggleCameraPane() override;
    void SetAlarmVideoMode(bool on) { m_alarmVideoMode = on; }

    // ---- Forwarders to the voice and device-command windows -------------------
    void ShowVoIP(VoiceKind kind) override;
    void PrepareVoice(VoiceKind kind);
    // 0 when the operator keeps a running talk-back.
    int StopTalkAndMonitor();
    void StopVoice(VoiceKind kind) override;
    // With the add flag the device's broadcast scope (scope, id), else one
    // target (kind, device, channel).
    void StartVoice(VoiceKind kind, int deviceId, int scope, bool add, int channel) override;
    void StopVoiceOfDevice(VoiceKind kind, int deviceId, int channel) override;
    // JT/T 808 terminals (type 0x6201) and other devices have their own
    // parameter and information dialogs.
    void OpenParamConfig(CVDvsDevice* device);
    void OpenDevInfo(CVDvsDevice* device);
    void AddToEquipmentPromote(int kind, int id);
    int ShowEquipmentPromote();
    void SendTextToDevice(CVDvsDevice* device, const std::string& data);
    void SendSpeechToDevice(CVDvsDevice* device, const std::string& data);
    int ShowDevSendMessage();

    // ---- Modal dialogs of other windows --------------------------------------
    // Each is refused while it (the view manager) or either of the other
    // two (snapshot, user log: the modal-busy flag) already runs.
    void ShowViewManager(int page);
    void ShowUserLog(int page);
    void CaptureSnapshot(int deviceId, int channel);

    // ---- Handlers (posted messages and timers; tests drive them) ------------
    void OnTimer(UINT id);
    void OnLoginStatus(int status);
    void OnAlarmInfo(_IDNAlarmInfo* record); // takes the heap record over
    void OnAlarmExtInfo(const _IDNAlarmExtInfo& block);
    void OnJT809Message(_tagJT809Message* message); // takes the heap block over
    void OnServerMessage(_IDNMngCmdMsg* message);   // releases it
    // Fires every due timer of the injected clock.
    int PumpTimers() { return m_timers.Poll(); }
    CClockTimers& Timers() { return m_timers; }
    bool IsLoggedIn() const { return m_loggedIn; }
    QString PaneText(int paneId) const;
    QColor PaneColor(int paneId) const;
    bool IsAlarmLightOn() const { return m_lightOn; }
    const CLinkedRecordings& LinkedRecordings() const { return m_router.LinkedRecordings(); }
    int SoundPlaysLeft() const { return m_router.SoundPlaysLeft(); }
    // The last input (key or mouse-button release) as a tick.
    DWORD LastActivityTick() const { return m_activityTick; }
    void NoteActivity();
    // Each shut-down step reports its name here (tests trace the order).
    void SetShutdownTrace(std::function<void(const char*)> trace) { m_trace = std::move(trace); }

    // ---- Callbacks of the server client library (library threads) -----------
    static void OnAlarmInfoCB(const _IDNAlarmInfo* record, int length, void* user);
    static void OnLoginDataCB(int command, const void* data, int length, void* user);
    static void OnServerMsgCB(_IDNMngCmdMsg* message, void* user);
    static void OnLoginMsgCB(int status, void* user);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateBars();
    void CreateCommandBars();
    void CreateChildren();
    void BuildMenuPopup(QMenu* menu, int caption, const std::vector<MenuItemSpec>& items);
    QAction* CommandAction(int command);
    void RunCommandDialog(int command);
    bool HasCommandDialog(int command) const;
    void OnThemeCommand(int command);
    void ToggleEventPane();
    void ForEachCellPage(const std::function<void(IPreviewPage*)>& call);
    IPreviewPage* SelectedCellPage();
    void BuildFolders();
    void PlaceLogoAndLight();
    void SetPaneText(int paneId, const QString& text, QColor color = QColor());
    void OnAlarmLightTimer();
    void OnIdleCloseTimer();
    void OnOnlineTimeTimer();
    void OnDeviceCountsTimer();
    void OnTitleTimer();
    // IAlarmRouterHost: the notices of the alarm road.
    void ShowNoticeAsync(const std::string& text) override;
    void AddEventLine(int kind, const std::string& text, bool warning);
    void RegisterLoginCallbacks();
    void HandleMessageKind4(const _IDNMngCmdMsg& message, CVDvsDevice* device);
    void HandleMessageKind7(const _IDNMngCmdMsg& message, CVDvsDevice* device);
    void HandleMessageKind20(const _IDNMngCmdMsg& message, CVDvsDevice* device);
    void CommandNotice(const std::string& title, CVDvsDevice* device, bool failed, const std::string& errorText);
    void SetAlarmLight(bool on);
    void Trace(const char* step);
    // Whether the library's callbacks may post to this window.
    void SetCallbackTarget(bool live);

    CClientModel m_model;
    CMainServices m_services;
    CClockTimers m_timers;
    // The statuses and online changes; the tree pane is one of its observers.
    CStatusRouter m_statusRouter;
    // What a pushed alarm record sets off; its deadline timer is one of m_timers.
    CAlarmRouter m_router;
    QTimer* m_pump;
    CDlgPaneDev* m_paneDev = nullptr;
    QStackedWidget* m_workArea = nullptr;
    CDlgMain* m_dlgMain = nullptr;
    CPaneSlot m_trackPanel, m_searchPanel, m_statisticsPanel;
    int m_panel = 0;
    std::map<int, QAction*> m_actions;
    std::map<int, QToolBar*> m_toolBars;
    QMenu* m_interfaceMenu = nullptr;
    std::vector<QMenu*> m_colourMenus;
    bool m_fullScreen = false;
    QByteArray m_placement;
    // The HTML tooltips of the toolbar buttons.
    CPPToolTip* m_toolTip = nullptr;
    std::set<int> m_runningDialogs;
    bool m_alarmVideoMode = false;
    bool m_modalBusy = false;
    bool m_viewManagerRunning = false;
    QLabel* m_logo = nullptr;
    QLabel* m_light = nullptr;
    bool m_lightOn = false;
    std::map<int, QLabel*> m_panes;

    std::string m_commonThemePath;
    std::string m_alarmWavPath;
    std::string m_title;
    // The login's server channels (status poll, alarm channel, server
    // messages), from the start to the shut-down.
    std::unique_ptr<CLoginChannels> m_channels;
    bool m_loggedIn = false;
    bool m_initialised = false;
    bool m_destroyed = false;
    bool m_inRelogin = false;
    // Alarm records that arrived while logging in again: the alarm channel
    // stays open through a lost link, so they are handled once the new
    // device list is in (at most kHeldAlarmsMax; dropped when the operator
    // leaves instead).
    static constexpr size_t kHeldAlarmsMax = 10000;
    std::vector<std::unique_ptr<_IDNAlarmInfo>> m_heldAlarms;

    IAlarmAckDialog* m_ackDialog = nullptr;

    DWORD m_startTick;
    DWORD m_activityTick;
    std::function<void(const char*)> m_trace;
};
