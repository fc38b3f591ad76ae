#include "client/karvela/CMainDialogRunner.h"

#include "base/TickClock.h"
#include "client/alarm/core/CArmAction.h"
#include "client/alarm/widgets/CAlarmDialogs.h"
#include "client/alarm/widgets/CAlarmVideoCells.h"
#include "client/campane/CDlgPaneCam.h"
#include "client/core/CStyleSheetSkinHost.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/device/CDeviceCommandMenu.h"
#include "client/device/CDeviceDialogs.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/karvela/CAlarmWindowsHost.h"
#include "client/karvela/CClientSession.h"
#include "client/karvela/CDeviceDialogsHost.h"
#include "client/karvela/CLoginDialogs.h"
#include "client/karvela/CMainWindowPreviewHost.h"
#include "client/karvela/CMapFleetFeed.h"
#include "client/karvela/CMapLinks.h"
#include "client/karvela/CMapPaneHost.h"
#include "client/karvela/CQuitSignals.h"
#include "client/karvela/CRecSearchHost.h"
#include "client/karvela/CStatisticServices.h"
#include "client/karvela/DevModelSettingsRead.h"
#include "client/karvela/MainDialogOffscreen.h"
#include "client/karvela/StartSettings.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CDlgPaneChannelGroup.h"
#include "client/mainwindow/CDlgPaneNav.h"
#include "client/mainwindow/CMainWindowLife.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/MainCommandTable.h"
#include "client/map/CDlgAddrMapInfo.h"
#include "client/map/CDlgMapSelectVehicle.h"
#include "client/map/CDlgPaneMap.h"
#include "client/map/CDlgPositionFocus.h"
#include "client/model/CClientModel.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/services/IAddressMap.h"
#include "client/services/ICommandDialog.h"
#include "client/services/IPreviewHost.h"
#include "client/services/IReloginHost.h"
#include "client/session/CLoginSession.h"
#include "client/settings/widgets/CDlgLogUsr.h"
#include "client/settings/widgets/SettingsCommands.h"
#include "client/settings/widgets/SmallSettingsDialogs.h"
#include "client/snapshot/SnapshotPlace.h"
#include "client/snapshot/widgets/CSnapshotService.h"
#include "client/statistics/widgets/CDlgStatistic.h"
#include "client/track/widgets/CDlgLoadUserPoint.h"
#include "client/track/widgets/CDlgPaneMyMapInfo.h"
#include "client/track/widgets/CDlgPaneTrackNew.h"
#include "client/track/widgets/CTrackMapView.h"
#include "client/treepane/CDlgPaneDev.h"
#include "client/treepane/CDlgPopDevInfo.h"
#include "client/video/CChannelGroupSource.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CLiveMedia.h"
#include "client/video/CPVDataRecord.h"
#include "client/video/CPVPlay.h"
#include "client/video/CVideoDataRecv.h"
#include "client/video/ViewCommandIds.h"
#include "client/videoset/CDlgViewMgr.h"
#include "client/voice/CVoiceSessions.h"
#include "client/voice/widgets/CDlgVoIP.h"
#include "client/voice/widgets/CDlgVolume.h"
#include "client/voice/widgets/CNavBcastPane.h"
#include "client/voice/widgets/CVoiceService.h"
#include "common/CScopedRegistration.h"
#include "platform/miravel/Miravel.h"
#include "platform/ui/widgets/PostClose.h"
#include "recording/include/Ostrana.h"
#include "serverclient/include/VaderId.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

// The first page reopens the channels its cells remember (the demo's
// settings remember four), once the device list has arrived.
void ReopenFirstPageWhenLoaded(CDlgPanePreview& preview, CVMgrDevice& devices, QObject* context)
{
    auto* timer = new QTimer(context);
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, context, [&preview, &devices, timer] {
        if (devices.GetDeviceCount() == 0)
            return;
        timer->stop();
        timer->deleteLater();
        if (CDlgPaneView* page = preview.GetViewPage(0)) {
            page->SetSplitMode(2);
            page->OnCommand(viewcmd::kReopenAll);
        }
    });
    timer->start();
}

// The device commands' windows hang off the main window; their menu sits in
// its menu bar.
void ConnectDeviceDialogs(CZuqClientDlg& window, CDeviceDialogs& dialogs)
{
    dialogs.SetParent(&window);
    InstallDeviceMenu(&window, &dialogs);
}

// Once the window's start has run and its device tree pane exists: the
// channel-group page works with the pane, and the pane takes the players'
// and the recordings' posts (registered in the slots the caller holds, so
// their end undoes them).
void ConnectDeviceTree(CZuqClientDlg& window, CDlgPaneChannelGroup& channelGroups, CScopedRegistration& playerTarget,
                       CScopedRegistration& recordTargets)
{
    CDlgPaneDev* pane = window.GetPaneDev();
    if (!pane)
        return;
    channelGroups.Connect(pane, &window);
    channelGroups.Init();
    playerTarget.Register([pane] { CPVPlay::SetDeviceTreeTarget(pane); }, [] { CPVPlay::SetDeviceTreeTarget({}); });
    recordTargets.Register([pane] { CPVDataRecord::SetTargets(pane); }, [] { CPVDataRecord::SetTargets({}); });
}

// The event pane draws the tree's device images and opens the user log
// through the main window while it exists; a drawn region's vehicles go to
// the map's search results.
class CEventPaneHost : public IEventPaneHost {
public:
    CEventPaneHost(CZuqClientDlg** current, CDlgMapSelectVehicle* results) : m_current(current), m_results(results) {}
    void ShowDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status) override
    {
        if (CDlgPaneDev* pane = *m_current ? (*m_current)->GetPaneDev() : nullptr)
            pane->UpdateDeviceImage(device, status);
    }
    void ShowUserLog() override
    {
        if (*m_current)
            (*m_current)->ShowUserLog(0);
    }
    void AddRegionVehicle(int deviceId, int index) override { ShowRegionVehicle(m_results, deviceId, index); }

private:
    CZuqClientDlg** m_current;
    CDlgMapSelectVehicle* m_results;
};

// Commands 33104 (device tree) and 33105 (main window): the position focus
// window on the tree's selected device.
class CPositionFocusCommand : public ICommandDialog {
public:
    CPositionFocusCommand(CZuqClientDlg** window, CVMgrDevice& devices, CDlgPositionFocus& focus)
        : m_window(window), m_devices(devices), m_focus(focus)
    {
    }
    void Run(QWidget*) override
    {
        int deviceId = 0, channel = -1;
        CZuqClientDlg* window = *m_window;
        if (window && window->GetPaneDev() && window->GetPaneDev()->GetSelectedChannel(&deviceId, &channel))
            if (CVDvsDevice* device = m_devices.FindDevice(deviceId))
                m_focus.SetFocusDevice(device);
        m_focus.show();
        m_focus.raise();
    }
    bool IsVisible() override { return m_focus.isVisible(); }

private:
    CZuqClientDlg** m_window;
    CVMgrDevice& m_devices;
    CDlgPositionFocus& m_focus;
};

// Command 33106: the map vehicle search results again.
class CMapSearchCommand : public ICommandDialog {
public:
    explicit CMapSearchCommand(CDlgMapSelectVehicle& results) : m_results(results) {}
    void Run(QWidget*) override
    {
        m_results.show();
        m_results.raise();
    }
    bool IsVisible() override { return m_results.isVisible(); }

private:
    CDlgMapSelectVehicle& m_results;
};

// Command 32887: the local record settings of the recording library.
class CRecordSettingsCommand : public ICommandDialog {
public:
    void Run(QWidget* parent) override
    {
        void* dialog = nullptr;
        IREC_ManageRec(parent, &dialog);
    }
};

// The voice window's volume is the volume pop-up's; the preview pane marks
// the monitored channels.
class CVoiceWindowHost : public IVoiceWindowHost {
public:
    CVoiceWindowHost(CDlgVolume* volume, CDlgPanePreview* preview) : m_volume(volume), m_preview(preview) {}
    int Volume() const override { return m_volume->GetVolume(); }
    void SetMonitorMark(int deviceId, int channel, int flag) override
    {
        m_preview->SetMonitorMark(deviceId, channel, flag);
    }
    void ShowVolume(const QPoint& at) override { m_volume->PopUpAt(at); }

private:
    CDlgVolume* m_volume;
    CDlgPanePreview* m_preview;
};

// Marks are shown and hidden on the main map, the track pane's map and the
// statistics window's map while it exists.
class CMapMarkHost : public IMapMarkHost {
public:
    CMapMarkHost(IMapPane* mainMap, IMapPane* trackMap, const CMainServices* services)
        : m_mainMap(mainMap), m_trackMap(trackMap), m_services(services)
    {
    }
    void ShowUserPoint(const std::string& name, int show) override
    {
        m_mainMap->ShowUserPoint(name, show);
        m_trackMap->ShowUserPoint(name, show);
        if (m_services->statisticsMap)
            m_services->statisticsMap->ShowUserPoint(name, show);
    }
    void LocateUserPoint(const std::string& name) override { m_mainMap->LocateUserPoint(name); }
    void ReloadUserPoints() override
    {
        m_mainMap->ReloadUserPoints();
        m_trackMap->ReloadUserPoints();
        if (m_services->statisticsMap)
            m_services->statisticsMap->ReloadUserPoints();
    }
    bool RunImport(QWidget* parent) override
    {
        CDlgLoadUserPoint dialog(parent);
        dialog.exec();
        return dialog.UploadStarted();
    }

private:
    IMapPane* m_mainMap;
    IMapPane* m_trackMap;
    const CMainServices* m_services;
};

// What the re-login dialog asks: its offline lines (the login refused, the
// lists not loaded) go to the event pane beside the session's own lines, and
// before it closes the old user's dialogs the work area learns it is logging
// out (its pop-out window keeps the preview).
class CReloginHost : public IReloginHost {
public:
    CReloginHost(CZuqClientDlg* const* current, IEventPane& events) : m_current(current), m_events(events) {}
    void AddSystemEvent(_tagEventInfo* line) override { m_events.AddSystemEvent(line); }
    void BeforeSwitchUser() override
    {
        if (*m_current && (*m_current)->GetDlgMain())
            (*m_current)->GetDlgMain()->m_bLogout = 1;
    }

private:
    CZuqClientDlg* const* m_current;
    IEventPane& m_events;
};

// The client's address map is asked through the address manager, which
// holds it while it answers, so a list's worker never reaches it after it
// has gone.
class CAddressMapHost : public IAddressMap {
public:
    explicit CAddressMapHost(CMgrParseAddress& addresses) : m_addresses(addresses) {}
    std::string AddressAt(double longitude, double latitude) override
    {
        std::string address;
        m_addresses.LookUpAddressMap(longitude, latitude, &address);
        return address;
    }

private:
    CMgrParseAddress& m_addresses;
};

// What the system settings sheet calls of the other windows: the preview
// pages, the event pane, the track pane, the live streams and the main
// window while it exists.
class CSystemSetHost : public ISystemSetHost {
public:
    CSystemSetHost(const CMainServices& services, CVideoDataRecv& streams, CZuqClientDlg* const* current)
        : m_services(services), m_streams(streams), m_current(current)
    {
    }
    void ResetIdleTimers() override
    {
        for (int page = 0; page < 4; ++page)
            if (IPreviewPage* view = m_services.preview->GetPage(page))
                view->ResetIdleTimers();
    }
    int CountVehiclesOnMap() override { return m_services.monitorList->CountVehiclesOnMap(); }
    int FitMapToLimit() override { return m_services.monitorList->FitMapToLimit(); }
    void SetMileageUnit(int unit) override
    {
        if (m_services.trackPane)
            m_services.trackPane->SetMileageUnit(unit);
    }
    void ReapplyCells() override
    {
        if (CZuqClientDlg* window = *m_current) {
            window->Calls().ApplyPlayModeToAllCells();
            window->Calls().ApplyAspectToAllCells();
            window->Calls().ApplyDelayToAllCells();
        }
    }
    void SettingsChanged() override
    {
        // The streams opened from now on reach the devices as the video
        // page says.
        m_streams.SetConnectMode(theApp.GetCntMode());
        if (CZuqClientDlg* window = *m_current)
            window->SettingsChanged();
    }
    void CloseMainWindow() override
    {
        if (CZuqClientDlg* window = *m_current)
            PostClose(window);
    }

private:
    const CMainServices& m_services;
    CVideoDataRecv& m_streams;
    CZuqClientDlg* const* m_current;
};

// One run of the main window for a login, as a list of steps. The objects
// are members declared in the order the steps build them, so they go in
// the reverse order once ShutDown has taken back what the windows lent each
// other: the scoped registrations of the session's process-wide slots
// first, then the main window, then the windows and hosts it was handed,
// the login session and last the live media.
class CMainDialogRun {
public:
    CMainDialogRun(const CClientModel& model, IAccountPicker& accounts);

    void BuildSession();
    void BuildWorkAreaPanes();
    void BuildVoiceWindows();
    void BuildChannelGroups();
    void BuildMapWindows();
    void BuildSearchAndAlarmWindows();
    void BuildSettingsAndStatistics();
    void BuildTrackPanes();
    void BuildMainWindow();
    void RegisterSessionSlots();
    void WireWindows();
    // drive: what acts on the shown window in place of the operator (a test
    // of the whole client), or nothing.
    void Run(const MainWindowDriver& drive);
    void ShutDown();

private:
    void ConnectDeviceTreeAndDialogs();

    const CClientModel& m_model;
    IAccountPicker& m_accounts;
    // The live-stream registry and the voice sessions the video and voice
    // windows are handed; they go once every window has gone.
    CScopedRegistration m_liveMediaRelease;
    const CLiveMedia m_media;
    // The texts' look-ups over the model, for the windows that show them.
    const CModelFormatLookup m_formatLookup;
    std::optional<CLoginSession> m_session;
    CZuqClientDlg* m_current = nullptr;
    std::optional<CDlgMapSelectVehicle> m_mapResults;
    std::optional<CEventPaneHost> m_eventHost;
    CMainServices m_services;
    std::optional<CDlgPanePreview> m_preview;
    std::optional<CDlgPaneEvent> m_events;
    std::optional<CReloginHost> m_reloginHost;
    std::optional<CLoginDialogs> m_loginDialogs;
    std::optional<CDeviceDialogsHost> m_deviceDialogsHost;
    std::optional<CDeviceDialogs> m_deviceDialogs;
    std::optional<CSnapshotService> m_snapshots;
    std::optional<CViewManagerService> m_viewManager;
    std::optional<CDlgPaneCam> m_cameraPane;
    std::optional<CDlgVolume> m_volume;
    std::optional<CVoiceWindowHost> m_voiceHost;
    std::optional<CDlgVoIP> m_voice;
    std::optional<CVoiceService> m_voiceService;
    std::optional<CNavBcastPane> m_navBcast;
    CRecordSettingsCommand m_recordSettings;
    CScopedRegistration m_channelGroupsRelease;
    std::optional<CDlgPaneChannelGroup> m_channelGroups;
    std::optional<CChannelGroupSource> m_groupSource;
    // Owned by the camera pane, which takes it over.
    CDlgPaneDevInfo* m_devInfo = nullptr;
    std::optional<CPopDevInfoCommand> m_damagedList;
    std::optional<CPopDevInfoCommand> m_diskAlarmList;
    std::optional<CPopDevInfoCommand> m_imageLegend;
    std::optional<CDlgPaneMap> m_mapPane;
    std::unique_ptr<CDlgPositionFocus> m_focusWindow;
    std::optional<CPositionFocusCommand> m_focusCommand;
    std::optional<CMapSearchCommand> m_searchCommand;
    std::optional<CMonitorMapOnPane> m_monitorMap;
    std::optional<CMapWindowsFollower> m_mapFollower;
    std::optional<CDevInfoFollower> m_devInfoFollower;
    std::optional<CRecSearchHost> m_recordSearchHost;
    std::optional<CDlgRecSearch> m_recordSearch;
    std::optional<CArmAction> m_armActions;
    std::optional<CAlarmWindowsHost> m_alarmHost;
    std::optional<CAlarmDialogs> m_alarms;
    std::optional<CSystemSetHost> m_settingsHost;
    std::optional<CSystemSettingsCommand> m_systemSettings;
    std::optional<CPasswordCommand> m_passwordChange;
    std::optional<CUserLogSheet> m_userLog;
    std::optional<CStatisticServices> m_statisticServices;
    std::optional<CDlgStatistic> m_statistics;
    std::optional<CDlgPaneMap> m_trackMap;
    std::optional<CTrackMapView> m_trackView;
    std::optional<CMapMarkHost> m_mapMarkHost;
    std::optional<CDlgPaneMyMapInfo> m_mapMarks;
    std::optional<CAddressMapHost> m_addressMapHost;
    std::optional<CDlgPaneTrackNew> m_trackPane;
    std::optional<CZuqClientDlg> m_window;
    // Starts the session before the window's start and runs the shut-down
    // of both in its order (first of all the members to go).
    std::optional<CMainWindowLife> m_life;
    std::optional<CMainWindowPreviewHost> m_previewHost;
    // The process-wide slots of the session. Each is undone when its
    // object goes, in the reverse order of these declarations, once the
    // window has closed and before it goes: the preview host first, then
    // the device tree's player and recording targets, the recordings (they
    // leave their streams before the registry goes), the cells' channel
    // groups and last the map's conversion.
    CScopedRegistration m_convertHook;
    CScopedRegistration m_groupSourceSlot;
    CScopedRegistration m_recordFactory;
    // Registered once the device tree pane exists (ConnectDeviceTree).
    CScopedRegistration m_recordTargets;
    CScopedRegistration m_playerTarget;
    // Registered once the alarm windows have the main window.
    CScopedRegistration m_previewHostSlot;
    std::optional<CMapPaneHost> m_mapHost;
    std::optional<CMapFleetFeed> m_fleetFeed;
    // The address map of source 2, asked by the address lookups.
    std::unique_ptr<CDlgAddrMapInfo> m_addressMap;
    std::optional<CStyleSheetSkinHost> m_skin;
};

CMainDialogRun::CMainDialogRun(const CClientModel& model, IAccountPicker& accounts)
    : m_model(model), m_accounts(accounts), m_liveMediaRelease([] {
          CVoiceMonitor::ReleaseInstance();
          CVoiceTalkback::ReleaseInstance();
          CVideoDataRecv::ReleaseInstance();
      }),
      m_media(CLiveMedia::Process()), m_formatLookup(model)
{
    // The device model and the live streams follow the settings as the
    // settings files hold them; the streams follow the video page's changes.
    m_model.devices.SetSettings(ReadDevModelSettings());
    m_media.streams.SetConnectMode(theApp.GetCntMode());
}

// The login: its server channels, the roads of statuses and alarms and
// their models, before any window; the windows watch it.
void CMainDialogRun::BuildSession()
{
    m_session.emplace(m_model, ReadSessionSettings());
}

// The map's search results, the split view, the event pane, the login and
// device dialogs, the snapshots, the view manager and the camera pane.
void CMainDialogRun::BuildWorkAreaPanes()
{
    // The map vehicle search results, hidden until a region is drawn.
    m_mapResults.emplace(m_model.devices);
    m_eventHost.emplace(&m_current, &*m_mapResults);
    // The login's alarm and monitoring lists, which the windows act on.
    m_services.alarmList = &m_session->EventModels();
    m_services.monitorList = &m_session->EventModels();
    // The split view: the preview pane with its pages of live cells.
    m_preview.emplace(m_model, m_media);
    m_preview->OnInitDialog();
    m_services.preview = &*m_preview;
    // The event pane at the bottom of the work area, a view of the lists.
    m_events.emplace(m_model, m_session->EventModels());
    m_events->Init();
    m_services.eventPane = &*m_events;
    m_reloginHost.emplace(&m_current, *m_events);
    m_loginDialogs.emplace(&m_current, m_accounts, *m_reloginHost);
    m_services.loginDialogs = &*m_loginDialogs;
    m_services.lastActivityTick = [] { return CClientSession::GetLastActivityTick(); };
    m_deviceDialogsHost.emplace(&m_current);
    m_deviceDialogs.emplace(m_model, &*m_deviceDialogsHost);
    m_services.deviceDialogs = &*m_deviceDialogs;
    // View, superior-platform messages: the window the Devices menu opens.
    m_services.commandDialogs[cmd::kSuperiorMessages] = m_deviceDialogs->SuperiorMessagesCommand();
    // The device snapshot: the progress dialog, then the snapshot dialog.
    m_snapshots.emplace(m_model);
    m_services.snapshots = &*m_snapshots;
    // The view manager: the polling setup window of a cell.
    m_viewManager.emplace(m_model);
    m_services.viewManager = &*m_viewManager;
    // The camera pane under the device tree: PTZ, colour and the device
    // information page; its requests go to the main window once it exists.
    m_cameraPane.emplace(nullptr);
    m_services.cameraPane = &*m_cameraPane;
}

// The network voice window and the volume pop-up, both hidden; the
// navigation pane holds a second broadcast pane.
void CMainDialogRun::BuildVoiceWindows()
{
    m_volume.emplace();
    m_voiceHost.emplace(&*m_volume, &*m_preview);
    m_voice.emplace(m_model, m_media.voice, *m_voiceHost);
    m_voiceService.emplace(&*m_voice);
    m_services.voice = &*m_voiceService;
    m_navBcast.emplace(&*m_voice);
    m_services.broadcastPane = &*m_navBcast;
    m_volume->SetVolumeChanged([this](int value) {
        if (m_current)
            m_current->Calls().SetVolumeAllCells(value);
        m_media.voice.broadcast.SetVolume(value);
    });
    m_services.commandDialogs[cmd::kRecordSettings] = &m_recordSettings;
}

// Channel groups (navigation page 1), the device information page of the
// camera pane (which takes it over), and the device-count pop-ups. The
// channel groups are released once their page and the main window, which
// keep them, have gone.
void CMainDialogRun::BuildChannelGroups()
{
    m_channelGroupsRelease.Register(nullptr, [] { CMgrChannelGroup::ReleaseInstance(); });
    m_channelGroups.emplace(m_model, &m_services);
    m_services.channelGroups = &*m_channelGroups;
    // Cells poll and open the groups of the channel-group manager (set once
    // the main window exists, RegisterSessionSlots).
    m_groupSource.emplace(m_model.channelGroups);
    m_devInfo = new CDlgPaneDevInfo(m_formatLookup);
    m_cameraPane->SetDevInfoPane(m_devInfo);
    m_services.selectionFollowers.push_back(m_devInfo);
    m_services.devInfoPane = m_devInfo;
    m_damagedList.emplace(CPopDevInfoCommand::Damaged, m_model.devices);
    m_diskAlarmList.emplace(CPopDevInfoCommand::DiskAlarm, m_model.devices);
    m_imageLegend.emplace(CPopDevInfoCommand::ImageLegend, m_model.devices);
    m_services.commandDialogs[cmd::kPaneDevCounts] = &*m_damagedList;
    m_services.commandDialogs[cmd::kPaneDiskAlarm] = &*m_diskAlarmList;
    m_services.commandDialogs[cmd::kIconLegend] = &*m_imageLegend;
}

// The main map pane, the position focus and the search results; the
// monitoring list moves the main map's markers and feeds the map windows,
// and the region's vehicles pass through it to the search results.
void CMainDialogRun::BuildMapWindows()
{
    m_mapPane.emplace(m_model, CDlgPaneMap::kModeMain);
    m_mapPane->OnInitDialog();
    m_services.map = &*m_mapPane;
    m_focusWindow = std::make_unique<CDlgPositionFocus>(FocusInfoPane(m_formatLookup));
    m_services.positionFocus = m_focusWindow.get();
    m_services.mapSelectVehicle = &*m_mapResults;
    m_focusCommand.emplace(&m_current, m_model.devices, *m_focusWindow);
    m_searchCommand.emplace(*m_mapResults);
    m_monitorMap.emplace(&*m_mapPane);
    // The login's monitoring list moves the markers and feeds the followers.
    CMonitorList& monitors = m_session->EventModels().Monitors();
    monitors.SetMap(&*m_monitorMap);
    m_mapFollower.emplace(&m_services);
    monitors.AddFollower(&*m_mapFollower);
    // The navigation's device information pane takes the status records too.
    m_devInfoFollower.emplace(m_devInfo);
    monitors.AddFollower(&*m_devInfoFollower);
    monitors.SetHost(&*m_eventHost);
    m_events->SetHost(&*m_eventHost);
    m_services.commandDialogs[cmd::kPositionFocus] = &*m_focusCommand;
    m_services.commandDialogs[cmd::kKeyMonitoring] = &*m_focusCommand;
    m_services.commandDialogs[cmd::kMapSearch] = &*m_searchCommand;
}

// The record search panel and the alarm windows: linkage rules, sound,
// pane, video window (hosting an embedded page of the split view) and the
// dialogs of the alarm commands.
void CMainDialogRun::BuildSearchAndAlarmWindows()
{
    m_recordSearchHost.emplace(m_model, &m_current, &m_services);
    m_recordSearch.emplace(m_model, *m_recordSearchHost);
    m_services.recordSearch = &*m_recordSearch;
    m_services.selectionFollowers.push_back(&*m_recordSearch);
    m_armActions.emplace([] { return theApp.GetUserDataPath(); });
    m_alarmHost.emplace(&m_current);
    m_alarms.emplace(m_model, *m_armActions, *m_alarmHost, [this]() -> std::unique_ptr<IAlarmVideoPage> {
        auto page = std::make_unique<CDlgPaneView>(m_model, m_media, 0, 1);
        page->OnInitDialog();
        return page;
    });
    m_alarms->FillServices(&m_services);
}

// System settings, password change and the user log; the statistics window
// (panel 3), made hidden before the main window, with its vehicle map,
// export, picker and address map.
void CMainDialogRun::BuildSettingsAndStatistics()
{
    m_settingsHost.emplace(m_services, m_media.streams, &m_current);
    m_systemSettings.emplace(&*m_settingsHost);
    m_services.commandDialogs[cmd::kSystemSettings] = &*m_systemSettings;
    m_passwordChange.emplace();
    m_services.commandDialogs[cmd::kPassword] = &*m_passwordChange;
    m_userLog.emplace();
    m_services.userLog = &*m_userLog;
    m_statisticServices.emplace(m_model, &m_services, &*m_mapPane);
    m_statistics.emplace(m_model, *m_statisticServices);
    m_statistics->hide();
    m_services.statistics = &*m_statistics;
}

// The map marks pane (navigation page 2) and the track replay pane (panel
// 1), made before the main window places them.
void CMainDialogRun::BuildTrackPanes()
{
    m_trackMap.emplace(m_model, CDlgPaneMap::kModeTrack);
    m_trackMap->OnInitDialog();
    m_trackView.emplace(&*m_trackMap, &*m_mapPane);
    m_mapMarkHost.emplace(&*m_mapPane, &*m_trackMap, &m_services);
    m_mapMarks.emplace(m_model, *m_mapMarkHost);
    m_mapMarks->OnInitDialog();
    m_services.mapMarks = &*m_mapMarks;
    m_addressMapHost.emplace(m_model.addresses);
    m_trackPane.emplace(m_model, &*m_trackView, TrackPaneTimerSeam{}, &*m_addressMapHost);
    m_trackPane->OnInitDialog();
    m_services.trackReplay = &*m_trackPane;
    m_services.trackPane = &*m_trackPane;
    m_services.selectionFollowers.push_back(&*m_trackPane);
}

// The main window over the session and the services built so far.
void CMainDialogRun::BuildMainWindow()
{
    m_window.emplace(*m_session, m_services, &ReadSessionSettings);
    m_life.emplace(*m_session, *m_window);
    m_current = &*m_window;
    m_previewHost.emplace(m_model, &*m_window, &m_services);
}

// The session's process-wide slots: the map's conversion of receiver
// positions, the cells' channel groups and the local recordings of live
// streams (the alarm linkage, the cells).
void CMainDialogRun::RegisterSessionSlots()
{
    m_convertHook.Register(
        [] {
            theApp.SetConvertLonLatHook([](double lng, double lat, double* outLng, double* outLat) {
                MAP_ConvertLonLat(lng, lat, outLng, outLat);
            });
        },
        [] { theApp.SetConvertLonLatHook(nullptr); });
    m_groupSourceSlot.Register([this] { SetChannelGroupSource(&*m_groupSource); },
                               [] { SetChannelGroupSource(nullptr); });
    m_recordFactory.Register(
        [this] {
            CVideoRecord::SetFactory(
                [this] { return std::make_unique<CPVDataRecord>(m_model.devices, m_media.streams); });
        },
        [] {
            CVideoRecord::ReleaseInstance();
            CVideoRecord::SetFactory(nullptr);
        });
}

// The windows handed to each other once the main window exists: the voice
// window above it (handed back before it goes), the camera pane's requests,
// the map pane's host (a finished drawing becomes a new mark; the marker
// menu hands the track pane its vehicle and opens it), the fleet feed, the
// address map of source 2, the alarm windows, the preview host and the
// theme's host (a theme chosen from the menus updates the check marks, and
// a second change closes the window for the restart).
void CMainDialogRun::WireWindows()
{
    m_voice->setParent(&*m_window, m_voice->windowFlags());
    m_cameraPane->SetHost(&*m_window);
    m_mapHost.emplace(&m_current, &*m_preview, *m_events, &*m_mapMarks, &*m_trackPane);
    m_mapPane->SetHost(&*m_mapHost);
    m_fleetFeed.emplace(m_model.devices, &m_services, &*m_mapPane);
    if (theUIConfig.UI_ParseAddress_Type == 2) {
        m_addressMap = std::make_unique<CDlgAddrMapInfo>(&*m_window);
        m_addressMap->OnInitDialog();
        m_model.addresses.SetAddressMap(
            [map = m_addressMap.get()](double lng, double lat) { return map->GetAddressByLonLat(lng, lat); });
    }
    m_alarms->SetMainWindow(&*m_window);
    m_previewHostSlot.Register([this] { SetPreviewHost(&*m_previewHost); }, [] { SetPreviewHost(nullptr); });
    if (qEnvironmentVariableIsSet("ZUQ_DEMO_REOPEN_CELLS"))
        ReopenFirstPageWhenLoaded(*m_preview, m_model.devices, &*m_window);
    m_skin.emplace(&*m_window, [](QWidget* main, int) { static_cast<CZuqClientDlg*>(main)->UpdateCommandUI(); });
}

// The device tree pane exists once the window's start has run: the channel
// groups, the players' and recordings' targets and the device dialogs.
void CMainDialogRun::ConnectDeviceTreeAndDialogs()
{
    ConnectDeviceTree(*m_window, *m_channelGroups, m_playerTarget, m_recordTargets);
    ConnectDeviceDialogs(*m_window, *m_deviceDialogs);
}

// The main window until it closes (offscreen: shown for a moment, its
// pictures kept, then closed).
void CMainDialogRun::Run(const MainWindowDriver& drive)
{
    // A signal of the system closes the main window as its close button.
    CQuitSignals::SetTarget(&*m_window);
    // The login's channels open, then the window's start.
    m_life->Start();
    if (!drive && QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        RunOffscreen(
            *m_window, *m_preview, *m_alarms, [this] { ConnectDeviceTreeAndDialogs(); }, *m_events, *m_voice);
        return;
    }
    QTimer::singleShot(0, &*m_window, [this, &drive] {
        ConnectDeviceTreeAndDialogs();
        // As headless: scripts and benchmarks wait for this line.
        CVMgrDevice& model = m_window->Model().devices;
        std::printf("Karvela: main window open with %zu devices in %zu groups\n", model.GetDeviceCount(),
                    model.GetGroupCount());
        std::fflush(stdout);
        if (drive)
            drive(*m_window);
    });
    m_window->DoModal();
}

// What the windows lent each other is taken back while they all live; the
// members then go in the reverse order of their declarations.
void CMainDialogRun::ShutDown()
{
    m_skin.reset();
    m_cameraPane->SetHost(nullptr);
    m_mapPane->SetHost(nullptr);
    m_current = nullptr;
    // The monitoring rows give their markers back while the map lives; the
    // lists forget the windows that go before the login.
    m_session->EventModels().ReleaseWindows();
    if (m_addressMap)
        m_model.addresses.SetAddressMap(nullptr);
    m_services.positionFocus = nullptr;
    m_focusWindow.reset();
    m_alarms->SetMainWindow(nullptr);
    // The cells leave their streams before the registry goes.
    for (int i = 0; i < m_preview->GetPageCount(); ++i)
        if (CDlgPaneView* page = m_preview->GetViewPage(i))
            page->CloseAllCells();
    // The voice sessions end without a question.
    m_voice->StopBroadcast();
    m_voice->StopTalkback();
    m_voice->StopMonitor();
    m_voice->setParent(nullptr, m_voice->windowFlags());
    // The session and the window shut down together, before the session's
    // slots are taken back: nothing is delivered from here on.
    m_life->ShutDown();
}

} // namespace

void RunMainDialog(const CClientModel& model, IAccountPicker& accounts, const MainWindowDriver& drive)
{
    CMainDialogRun run(model, accounts);
    run.BuildSession();
    run.BuildWorkAreaPanes();
    run.BuildVoiceWindows();
    run.BuildChannelGroups();
    run.BuildMapWindows();
    run.BuildSearchAndAlarmWindows();
    run.BuildSettingsAndStatistics();
    run.BuildTrackPanes();
    run.BuildMainWindow();
    run.RegisterSessionSlots();
    run.WireWindows();
    run.Run(drive);
    run.ShutDown();
    // Here the scoped registrations are undone, then the windows go.
}
