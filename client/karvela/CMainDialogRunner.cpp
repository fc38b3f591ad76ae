#include "client/karvela/CMainDialogRunner.h"

#include "base/TickClock.h"
#include "client/alarm/core/CArmAction.h"
#include "client/alarm/core/CPlayWav.h"
#include "client/alarm/widgets/CAlarmDialogs.h"
#include "client/alarm/widgets/CAlarmVideoCells.h"
#include "client/alarm/widgets/CDlgAlarmVideo.h"
#include "client/campane/CDlgPaneCam.h"
#include "client/controls/CXListCtrl.h"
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
#include "client/karvela/CMapFleetFeed.h"
#include "client/karvela/CMapLinks.h"
#include "client/karvela/CMapPaneHost.h"
#include "client/karvela/CRecSearchHost.h"
#include "client/karvela/CStatisticServices.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CDlgPaneChannelGroup.h"
#include "client/mainwindow/CDlgPaneNav.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/MainCommandTable.h"
#include "client/map/CDlgAddrMapInfo.h"
#include "client/map/CDlgMapSelectVehicle.h"
#include "client/map/CDlgPaneMap.h"
#include "client/map/CDlgPositionFocus.h"
#include "client/model/CClientModel.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CMgrParseAddress.h"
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
#include "client/video/CPVFrameWnd.h"
#include "client/video/CPVPlay.h"
#include "client/video/CVideoDataRecv.h"
#include "client/video/ViewCommandIds.h"
#include "client/videoset/CDlgViewMgr.h"
#include "client/voice/CVoiceSessions.h"
#include "client/voice/widgets/CDlgPaneMonitor.h"
#include "client/voice/widgets/CDlgPaneTalkback.h"
#include "client/voice/widgets/CDlgVoIP.h"
#include "client/voice/widgets/CDlgVolume.h"
#include "client/voice/widgets/CNavBcastPane.h"
#include "client/voice/widgets/CVoiceService.h"
#include "common/CScopedRegistration.h"
#include "platform/miravel/Miravel.h"
#include "platform/ui/WindowMessage.h"
#include "recording/include/Ostrana.h"
#include "serverclient/include/VaderId.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

namespace {

// Headless: turns the event loop for at most ms milliseconds, until done()
// holds (never, without one).
void PumpHeadless(int ms, const std::function<bool()>& done = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

// What the video cells ask of the main window.
class CMainWindowPreviewHost : public IPreviewHost {
public:
    CMainWindowPreviewHost(const CClientModel& model, CZuqClientDlg* window, const CMainServices* services)
        : m_window(window), m_services(services), m_snapshots(model)
    {
    }
    void SetAlarmVideoMode(int flag) override { m_window->Calls().SetAlarmVideoMode(flag != 0); }
    void MuteAllCells() override { m_window->Calls().MuteAllCells(); }
    int StopTalkAndMonitor() override { return m_window->Calls().StopTalkAndMonitor(); }
    int GetVolume() override { return m_window->Calls().GetVolume(); }
    void ShowPopupMessage(const std::string& text, const std::string& title) override
    {
        m_window->ShowPopupMessage(text, title);
    }
    void AddSystemEvent(_tagEventInfo* line) override
    {
        if (m_services->eventPane)
            m_services->eventPane->AddSystemEvent(line);
        else
            EventInfoPool().PutObj(line);
    }
    void ToggleFullScreen() override { m_window->ToggleFullScreen(); }
    bool IsFullScreen() override { return m_window->IsFullScreenMode(); }
    bool IsPreviewPoppedOut() override
    {
        return m_window->GetDlgMain() && m_window->GetDlgMain()->IsPreviewPoppedOut();
    }
    void CaptureSnapshot(int deviceId, int channel) override { m_window->CaptureSnapshot(deviceId, channel); }
    void ShowSnapshot(const std::string& file, int deviceId, int channel) override
    {
        m_snapshots.ShowPicture(m_window, file, deviceId, channel);
    }
    void ApplyAspectToAllCells() override { m_window->Calls().ApplyAspectToAllCells(); }
    void ApplyPlayModeToAllCells() override { m_window->Calls().ApplyPlayModeToAllCells(); }
    void SelectMonitorVehicle(int deviceId, bool select) override
    {
        if (m_services->eventPane)
            m_services->eventPane->SelectMonitorVehicle(deviceId, select);
    }
    void SendPtz(const std::string& idno, int channel, int action, int speed, int value) override
    {
        VADERID_MCSendPtz(idno.c_str(), channel, action, speed, value);
    }
    void StartVoice(VoiceKind kind, int deviceId, int channel) override
    {
        m_window->ShowVoIP(kind);
        m_window->StartVoice(kind, deviceId, 3, false, channel);
    }
    void StopVoice(VoiceKind kind, int deviceId, int channel) override
    {
        if (kind == VoiceKind::Talkback) {
            m_window->StopVoice(kind);
            return;
        }
        m_window->ShowVoIP(kind);
        m_window->StopVoiceOfDevice(kind, deviceId, channel);
    }

private:
    CZuqClientDlg* m_window;
    const CMainServices* m_services;
    CSnapshotService m_snapshots;
};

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

// Headless, a picture of the split view is kept beside the main window's
// once its live cells show pictures.
void ShowSplitViewOffscreen(CDlgPanePreview& preview)
{
    CDlgPaneView* page = preview.GetViewPage(0);
    if (!page)
        return;
    auto playing = [page] {
        int busy = 0, drawn = 0;
        for (int i = 0; i < CDlgPaneView::kCellCount; ++i) {
            CPVFrameWnd* cell = page->GetCell(i);
            if (cell && cell->IsLive()) {
                ++busy;
                drawn += cell->LivePlayer().IsPictureDrawn() ? 1 : 0;
            }
        }
        return std::make_pair(busy, drawn);
    };
    PumpHeadless(6000, [&] {
        const auto [busy, drawn] = playing();
        return busy > 0 && drawn == busy;
    });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString picture = QString::fromStdString(theApp.GetAppDataPath()) + "split_view.png";
    preview.grab().save(picture);
    const auto [busy, drawn] = playing();
    std::printf("Karvela: split view page 1 with %d live cells, %d showing pictures; picture %s\n", busy, drawn,
                picture.toUtf8().constData());
    std::fflush(stdout);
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
    playerTarget.Register([pane] { CPVPlay::SetDeviceTreeTarget(pane, CDlgPaneDev::WM_DEVICE_PREVIEW_STATE); },
                          [] { CPVPlay::SetDeviceTreeTarget(nullptr, 0); });
    recordTargets.Register(
        [pane] {
            CPVDataRecord::SetTargets(pane, CDlgPaneDev::WM_DEVICE_PREVIEW_STATE, CDlgPaneDev::WM_RECORD_FAILED,
                                      CDlgPaneDev::WM_RECORD_EVENT_LINE);
        },
        [] { CPVDataRecord::SetTargets(nullptr, 0, 0, 0); });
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

// Headless: waits (at most 20 s) for the first alarm rows and event lines
// to arrive live, prints their counts and keeps a picture of each page.
void ShowEventPaneOffscreen(CZuqClientDlg& window, CDlgPaneEvent& events)
{
    PumpHeadless(20000,
                 [&] { return events.AlarmList()->GetItemCount() > 0 && events.EventList()->GetItemCount() > 0; });
    const QString folder = QString::fromStdString(theApp.GetAppDataPath());
    const int current = events.GetCurrentPage();
    for (int page = 0; page < events.Tabs()->count(); ++page) {
        events.SetCurrentPage(page);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        events.grab().save(folder + QStringLiteral("event_pane_%1.png").arg(page));
    }
    events.SetCurrentPage(current == CDlgPaneEvent::kPageEvents ? CDlgPaneEvent::kPageAlarm : current);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString picture = folder + "main_window_events.png";
    window.grab().save(picture);
    std::printf("Karvela: event pane with %d alarm rows, %d event lines, %d monitored vehicles; picture %s\n",
                events.AlarmList()->GetItemCount(), events.EventList()->GetItemCount(),
                events.MonitorList()->GetItemCount(), picture.toUtf8().constData());
    std::fflush(stdout);
}

// The first file the local search finds for a device today; empty when none.
std::string FindLocalRecording(const std::string& idno)
{
    struct Found {
        std::mutex lock;
        std::string path;
        int code = -1;
    } found;
    void* search = nullptr;
    IREC_OpenSearchHandle(&search);
    IREC_SetSearchDataCB(search, &found, [](const _tagRecFileInfo* record, void* user) {
        auto* f = static_cast<Found*>(user);
        std::lock_guard<std::mutex> guard(f->lock);
        if (f->path.empty() && record->durationMs > 0)
            f->path = record->path;
    });
    IREC_SetSearchMsgCB(search, &found, [](int code, int, void* user) {
        auto* f = static_cast<Found*>(user);
        std::lock_guard<std::mutex> guard(f->lock);
        f->code = code;
    });
    SYSTEMTIME today{};
    GetLocalTime(&today);
    IREC_StartSearch(search, idno.c_str(), -1, -1, today.wYear, today.wMonth, today.wDay, 0, 86399);
    QElapsedTimer timer;
    timer.start();
    for (bool ended = false; !ended && timer.elapsed() < 5000;) {
        QThread::msleep(20);
        std::lock_guard<std::mutex> guard(found.lock);
        ended = found.code != -1;
    }
    IREC_CloseSearchHandle(search);
    std::lock_guard<std::mutex> guard(found.lock);
    return found.path;
}

// Records the first online vehicle's first channel for 3 s the way the
// alarm linkage does, then finds the file with the local search.
void RecordOffscreen(const CClientModel& model)
{
    CVMgrDevice::DeviceInfoMap online;
    model.devices.GetOnlineDevicesUpTo(&online, 1);
    CVDvsDevice* device = online.empty() ? nullptr : model.devices.FindDevice(online.begin()->first);
    if (!device || !model.records.StartRecord(device->GetId(), 0, 1))
        return;
    PumpHeadless(3000);
    model.records.StopRecord(device->GetId(), 0, 1);
    // The channel writes what it queued and its file is closed within a
    // few of the manager's 100 ms rounds.
    std::string path;
    for (int i = 0; i < 10 && path.empty(); ++i) {
        QThread::msleep(200);
        path = FindLocalRecording(device->GetIdno());
    }
    std::printf("Karvela: recorded 3 s of %s; found %s\n", device->GetName().c_str(),
                path.empty() ? "no file (no recording root can take it)" : path.c_str());
    std::fflush(stdout);
}

// Headless, the demo's alarm (run.sh has the simulator push one for bus
// 1035) runs its linkage: the alarm video window, the sound, the linked
// recordings. A picture of the alarm video window is kept.
void AlarmRoadOffscreen(CZuqClientDlg& window, CAlarmDialogs& alarms)
{
    PumpHeadless(15000, [&] { return window.LinkedRecordings().Count() > 0; });
    if (window.LinkedRecordings().Count() == 0) {
        std::printf("Karvela: no linked alarm arrived\n");
        std::fflush(stdout);
        return;
    }
    // A moment for the pop-up's pictures and the sound's repeat.
    PumpHeadless(3000);
    CDlgAlarmVideo* video = alarms.Video();
    const QString picture = QString::fromStdString(theApp.GetAppDataPath()) + "alarm_video.png";
    int busy = 0;
    if (video) {
        video->grab().save(picture);
        busy = video->Page() ? video->Page()->CountBusyFirstCells() : 0;
    }
    std::printf("Karvela: alarm linkage: video window %s with %d busy cells; sound played %llu times (%s output); "
                "%d linked recordings; picture %s\n",
                video && video->isVisible() ? "shown" : "hidden", busy,
                static_cast<unsigned long long>(alarms.Sound()->PlayCount()), alarms.Sound()->BackendName(),
                window.LinkedRecordings().Count(), picture.toUtf8().constData());
    std::fflush(stdout);
}

// Headless, the first online vehicle is listened to (its microphone) and
// then talked with through the main window's voice forwarders, as the
// device tree's menu does; a picture of the voice window is kept.
void VoiceOffscreen(CZuqClientDlg& window, CDlgVoIP& voice)
{
    CVMgrDevice& model = window.Model().devices;
    CVMgrDevice::DeviceInfoMap online;
    model.GetOnlineDevicesUpTo(&online, 1);
    CVDvsDevice* device = online.empty() ? nullptr : model.FindDevice(online.begin()->first);
    if (!device)
        return;
    auto settle = [](CXListCtrl* list, int column) {
        PumpHeadless(5000, [&] { return list->GetItemCount() > 0 && !list->GetItemText(0, column).isEmpty(); });
        return list->GetItemCount() > 0 ? list->GetItemText(0, column) : QString("-");
    };
    const QString folder = QString::fromStdString(theApp.GetAppDataPath());
    window.ShowVoIP(VoiceKind::Monitor);
    window.StartVoice(VoiceKind::Monitor, device->GetId(), 3, false, 98);
    const QString listening = settle(voice.GetPaneMonitor()->List(), 2);
    voice.grab().save(folder + "voice_listening.png");
    window.ShowVoIP(VoiceKind::Talkback);
    window.StartVoice(VoiceKind::Talkback, device->GetId(), 3, false, 0);
    const QString talking = settle(voice.GetPaneTalkback()->List(), 1);
    voice.grab().save(folder + "voice_talkback.png");
    std::printf("Karvela: voice with %s: listening \"%s\", talk-back \"%s\"; pictures %svoice_*.png\n",
                device->GetName().c_str(), listening.toUtf8().constData(), talking.toUtf8().constData(),
                folder.toUtf8().constData());
    std::fflush(stdout);
    window.StopVoice(VoiceKind::Talkback);
    voice.hide();
}

// connect: ties the device tree and the device dialogs to the window once
// its start has run.
void RunOffscreen(CZuqClientDlg& window, CDlgPanePreview& preview, CAlarmDialogs& alarms,
                  const std::function<void()>& connect, CDlgPaneEvent& events, CDlgVoIP& voice)
{
    window.OnInitDialog();
    connect();
    window.resize(1280, 800);
    window.show();
    CVMgrDevice& model = window.Model().devices;
    std::printf("Karvela: main window open with %zu devices in %zu groups\n", model.GetDeviceCount(),
                model.GetGroupCount());
    std::fflush(stdout);
    PumpHeadless(3000);
    const QString picture = QString::fromStdString(theApp.GetAppDataPath()) + "main_window.png";
    window.grab().save(picture);
    std::printf("Karvela: main window with %zu devices in %zu groups (%d online); picture %s\n", model.GetDeviceCount(),
                model.GetGroupCount(), model.CountOnlineInService(), picture.toUtf8().constData());
    std::fflush(stdout);
    ShowEventPaneOffscreen(window, events);
    ShowSplitViewOffscreen(preview);
    RecordOffscreen(window.Model());
    VoiceOffscreen(window, voice);
    AlarmRoadOffscreen(window, alarms);
    window.close();
}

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
// pages, the event pane, the track pane and the main window while it exists.
class CSystemSetHost : public ISystemSetHost {
public:
    CSystemSetHost(const CMainServices& services, CZuqClientDlg* const* current)
        : m_services(services), m_current(current)
    {
    }
    void ResetIdleTimers() override
    {
        for (int page = 0; page < 4; ++page)
            if (IPreviewPage* view = m_services.preview->GetPage(page))
                view->ResetIdleTimers();
    }
    int CountVehiclesOnMap() override { return m_services.eventPane->CountVehiclesOnMap(); }
    int FitMapToLimit() override { return m_services.eventPane->FitMapToLimit(); }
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
        if (CZuqClientDlg* window = *m_current)
            window->SettingsChanged();
    }
    void CloseMainWindow() override
    {
        if (CZuqClientDlg* window = *m_current)
            PostWindowMessage(window, WM_CLOSE);
    }

private:
    const CMainServices& m_services;
    CZuqClientDlg* const* m_current;
};

} // namespace

void RunMainDialog(const CClientModel& model, IAccountPicker& accounts, const MainWindowDriver& drive)
{
    // The live-stream registry and the voice sessions the video and voice
    // windows are handed; they go once every window has gone.
    CScopedRegistration liveMediaRelease([] {
        CVoiceMonitor::ReleaseInstance();
        CVoiceTalkback::ReleaseInstance();
        CVideoDataRecv::ReleaseInstance();
    });
    const CLiveMedia media = CLiveMedia::Process();
    // The login: its server channels, the roads of statuses and alarms and
    // their models, before any window; the windows watch it.
    CLoginSession session(model, ReadSessionSettings());
    CZuqClientDlg* current = nullptr;
    // The map vehicle search results, hidden until a region is drawn.
    CDlgMapSelectVehicle mapResults(model.devices);
    CEventPaneHost eventHost(&current, &mapResults);
    CMainServices services;
    // The split view: the preview pane with its pages of live cells.
    CDlgPanePreview preview(model, media);
    preview.OnInitDialog();
    services.preview = &preview;
    // The event pane at the bottom of the work area.
    CDlgPaneEvent events(model);
    events.Init();
    services.eventPane = &events;
    CReloginHost reloginHost(&current, events);
    CLoginDialogs loginDialogs(&current, accounts, reloginHost);
    services.loginDialogs = &loginDialogs;
    services.lastActivityTick = [] { return CClientSession::GetLastActivityTick(); };
    CDeviceDialogsHost deviceDialogsHost(&current);
    CDeviceDialogs deviceDialogs(model, &deviceDialogsHost);
    services.deviceDialogs = &deviceDialogs;
    // View, superior-platform messages: the window the Devices menu opens.
    services.commandDialogs[cmd::kSuperiorMessages] = deviceDialogs.SuperiorMessagesCommand();
    // The device snapshot: the progress dialog, then the snapshot dialog.
    CSnapshotService snapshots(model);
    services.snapshots = &snapshots;
    // The view manager: the polling setup window of a cell.
    CViewManagerService viewManager(model);
    services.viewManager = &viewManager;
    // The camera pane under the device tree: PTZ, colour and the device
    // information page; its requests go to the main window once it exists.
    CDlgPaneCam cameraPane({});
    services.cameraPane = &cameraPane;
    // The network voice window and the volume pop-up, both hidden; the
    // navigation pane holds a second broadcast pane.
    CDlgVolume volume;
    CVoiceWindowHost voiceHost(&volume, &preview);
    CDlgVoIP voice(model, media.voice, voiceHost);
    CVoiceService voiceService(&voice);
    services.voice = &voiceService;
    CNavBcastPane navBcast(&voice);
    services.broadcastPane = &navBcast;
    volume.SetVolumeChanged([&current, &media](int value) {
        if (current)
            current->Calls().SetVolumeAllCells(value);
        media.voice.broadcast.SetVolume(value);
    });
    CRecordSettingsCommand recordSettings;
    services.commandDialogs[cmd::kRecordSettings] = &recordSettings;
    // Channel groups (navigation page 1), the device information page of
    // the camera pane (which takes it over), and the device-count pop-ups.
    // The channel groups are released once their page and the main window,
    // which keep them, have gone.
    CScopedRegistration channelGroupsRelease([] { CMgrChannelGroup::ReleaseInstance(); });
    CDlgPaneChannelGroup channelGroups(model, &services);
    services.channelGroups = &channelGroups;
    // Cells poll and open the groups of the channel-group manager (set once
    // the main window exists, below).
    CChannelGroupSource groupSource(model.channelGroups);
    auto* devInfo = new CDlgPaneDevInfo;
    cameraPane.SetDevInfoPane(devInfo);
    services.selectionFollowers.push_back(devInfo);
    services.devInfoPane = devInfo;
    CPopDevInfoCommand damagedList(CPopDevInfoCommand::Damaged, model.devices);
    CPopDevInfoCommand diskAlarmList(CPopDevInfoCommand::DiskAlarm, model.devices);
    CPopDevInfoCommand imageLegend(CPopDevInfoCommand::ImageLegend, model.devices);
    services.commandDialogs[cmd::kPaneDevCounts] = &damagedList;
    services.commandDialogs[cmd::kPaneDiskAlarm] = &diskAlarmList;
    services.commandDialogs[cmd::kIconLegend] = &imageLegend;
    CDlgPaneMap mapPane(model, CDlgPaneMap::kModeMain);
    mapPane.OnInitDialog();
    services.map = &mapPane;
    auto focusWindow = std::make_unique<CDlgPositionFocus>(FocusInfoPane());
    services.positionFocus = focusWindow.get();
    services.mapSelectVehicle = &mapResults;
    CPositionFocusCommand focusCommand(&current, model.devices, *focusWindow);
    CMapSearchCommand searchCommand(mapResults);
    // The monitoring list moves the main map's markers and feeds the map
    // windows; the region's vehicles pass through it to the search results.
    CMonitorMapOnPane monitorMap(&mapPane);
    events.SetMap(&monitorMap);
    CMapWindowsFollower mapFollower(&services);
    events.AddFollower(&mapFollower);
    // The navigation's device information pane takes the status records too.
    CDevInfoFollower devInfoFollower(devInfo);
    events.AddFollower(&devInfoFollower);
    events.SetHost(&eventHost);
    services.commandDialogs[cmd::kPositionFocus] = &focusCommand;
    services.commandDialogs[cmd::kKeyMonitoring] = &focusCommand;
    services.commandDialogs[cmd::kMapSearch] = &searchCommand;
    CRecSearchHost recordSearchHost(model, &current, &services);
    CDlgRecSearch recordSearch(model, recordSearchHost);
    services.recordSearch = &recordSearch;
    services.selectionFollowers.push_back(&recordSearch);
    // The alarm windows: linkage rules, sound, pane, video window and the
    // dialogs of the alarm commands.
    // The alarm video window hosts an embedded page of the split view.
    CArmAction armActions;
    CAlarmWindowsHost alarmHost(&current);
    CAlarmDialogs alarms(model, armActions, alarmHost, [&model, &media]() -> std::unique_ptr<IAlarmVideoPage> {
        auto page = std::make_unique<CDlgPaneView>(model, media, 0, 1);
        page->OnInitDialog();
        return page;
    });
    alarms.FillServices(&services);
    // System settings, password change and the user log.
    CSystemSetHost settingsHost(services, &current);
    CSystemSettingsCommand systemSettings(&settingsHost);
    services.commandDialogs[cmd::kSystemSettings] = &systemSettings;
    CPasswordCommand passwordChange;
    services.commandDialogs[cmd::kPassword] = &passwordChange;
    CUserLogSheet userLog;
    services.userLog = &userLog;
    // The statistics window (panel 3), made hidden before the main window,
    // with its vehicle map, export, picker and address map.
    CStatisticServices statisticServices(model, &services, &mapPane);
    CDlgStatistic statistics(model, statisticServices);
    statistics.hide();
    services.statistics = &statistics;
    // The map marks pane (navigation page 2) and the track replay pane
    // (panel 1), made before the main window places them.
    CDlgPaneMap trackMap(model, CDlgPaneMap::kModeTrack);
    trackMap.OnInitDialog();
    CTrackMapView trackView(&trackMap, &mapPane);
    CMapMarkHost mapMarkHost(&mapPane, &trackMap, &services);
    CDlgPaneMyMapInfo mapMarks(model, mapMarkHost);
    mapMarks.OnInitDialog();
    services.mapMarks = &mapMarks;
    CAddressMapHost addressMapHost(model.addresses);
    CDlgPaneTrackNew trackPane(model, &trackView, {}, &addressMapHost);
    trackPane.OnInitDialog();
    services.trackReplay = &trackPane;
    services.trackPane = &trackPane;
    services.selectionFollowers.push_back(&trackPane);
    CZuqClientDlg window(session, services);
    current = &window;
    CMainWindowPreviewHost previewHost(model, &window, &services);
    // The process-wide slots of the session. Each is undone when its
    // object goes, in the reverse order of these declarations, once the
    // window has closed and before it goes: the preview host first, then
    // the device tree's player and recording targets, the recordings (they
    // leave their streams before the registry goes), the cells' channel
    // groups and last the map's conversion.
    // Receiver positions reach the maps converted for the map kind.
    CScopedRegistration convertHook(
        [] {
            theApp.SetConvertLonLatHook([](double lng, double lat, double* outLng, double* outLat) {
                MAP_ConvertLonLat(lng, lat, outLng, outLat);
            });
        },
        [] { theApp.SetConvertLonLatHook(nullptr); });
    CScopedRegistration groupSourceSlot([&groupSource] { SetChannelGroupSource(&groupSource); },
                                        [] { SetChannelGroupSource(nullptr); });
    // Local recordings of live streams (the alarm linkage, the cells).
    CScopedRegistration recordFactory(
        [&model, &media] {
            CVideoRecord::SetFactory(
                [&model, &media] { return std::make_unique<CPVDataRecord>(model.devices, media.streams); });
        },
        [] {
            CVideoRecord::ReleaseInstance();
            CVideoRecord::SetFactory(nullptr);
        });
    // Registered once the device tree pane exists (ConnectDeviceTree).
    CScopedRegistration recordTargets;
    CScopedRegistration playerTarget;
    // Registered once the alarm windows have the main window (below).
    CScopedRegistration previewHostSlot;
    auto connectDeviceTree = [&window, &channelGroups, &playerTarget, &recordTargets, &deviceDialogs] {
        ConnectDeviceTree(window, channelGroups, playerTarget, recordTargets);
        ConnectDeviceDialogs(window, deviceDialogs);
    };
    // The voice window stays above the main window; it is handed back
    // before the main window goes.
    voice.setParent(&window, voice.windowFlags());
    cameraPane.SetHost(&window);
    // A finished drawing becomes a new mark; the marker menu hands the
    // track pane its vehicle and opens it.
    CMapPaneHost mapHost(&current, &preview, events, &mapMarks, &trackPane);
    mapPane.SetHost(&mapHost);
    CMapFleetFeed fleetFeed(model.devices, &services, &mapPane);
    // The address map of source 2, asked by the address lookups.
    std::unique_ptr<CDlgAddrMapInfo> addressMap;
    if (theUIConfig.UI_ParseAddress_Type == 2) {
        addressMap = std::make_unique<CDlgAddrMapInfo>(&window);
        addressMap->OnInitDialog();
        model.addresses.SetAddressMap(
            [map = addressMap.get()](double lng, double lat) { return map->GetAddressByLonLat(lng, lat); });
    }
    alarms.SetMainWindow(&window);
    previewHostSlot.Register([&previewHost] { SetPreviewHost(&previewHost); }, [] { SetPreviewHost(nullptr); });
    if (qEnvironmentVariableIsSet("ZUQ_DEMO_REOPEN_CELLS"))
        ReopenFirstPageWhenLoaded(preview, model.devices, &window);
    // A theme chosen from the menus updates the check marks, and a second
    // change closes the window for the restart.
    std::optional<CStyleSheetSkinHost> skin;
    skin.emplace(&window, [](QWidget* main, int) { static_cast<CZuqClientDlg*>(main)->UpdateCommandUI(); });
    if (!drive && QGuiApplication::platformName() == QStringLiteral("offscreen"))
        RunOffscreen(window, preview, alarms, connectDeviceTree, events, voice);
    else {
        // The device tree pane exists once the window's start has run.
        QTimer::singleShot(0, &window, [&window, &connectDeviceTree, &drive] {
            connectDeviceTree();
            // As headless: scripts and benchmarks wait for this line.
            CVMgrDevice& model = window.Model().devices;
            std::printf("Karvela: main window open with %zu devices in %zu groups\n", model.GetDeviceCount(),
                        model.GetGroupCount());
            std::fflush(stdout);
            if (drive)
                drive(window);
        });
        window.DoModal();
    }
    skin.reset();
    cameraPane.SetHost(nullptr);
    mapPane.SetHost(nullptr);
    current = nullptr;
    // The monitoring rows give their markers back while the map lives.
    while (events.GetMonitorRowCount() > 0)
        events.RemoveMonitorRow(0);
    events.SetMap(nullptr);
    if (addressMap)
        model.addresses.SetAddressMap(nullptr);
    services.positionFocus = nullptr;
    focusWindow.reset();
    alarms.SetMainWindow(nullptr);
    // The cells leave their streams before the registry goes.
    for (int i = 0; i < preview.GetPageCount(); ++i)
        if (CDlgPaneView* page = preview.GetViewPage(i))
            page->CloseAllCells();
    // The voice sessions end without a question.
    voice.StopBroadcast();
    voice.StopTalkback();
    voice.StopMonitor();
    voice.setParent(nullptr, voice.windowFlags());
    // Here the scoped registrations above are undone, then the window goes.
}
