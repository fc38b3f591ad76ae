#include "CMainDialogRunner.h"

#include "CAlarmDialogs.h"
#include "CArmAction.h"
#include "CAlarmVideoCells.h"
#include "CDlgAlarmVideo.h"
#include "CPlayWav.h"
#include "CClientSession.h"
#include "CDeviceDialogs.h"
#include "CDlgLogUsr.h"
#include "CDlgLogin.h"
#include "CDlgPaneDev.h"
#include "CDlgRelogin.h"
#include "CDlgStatistic.h"
#include "CLiveCellWindow.h"
#include "CLivePreview.h"
#include "CPVDataRecord.h"
#include "CPVPlay.h"
#include "CVideoDataRecv.h"
#include "CVMgrDevice.h"
#include "CVideoRecord.h"
#include "CZuqClientApp.h"
#include "CZuqClientDlg.h"
#include "ICommandDialog.h"
#include "Ostrana.h"
#include "SettingsCommands.h"
#include "WindowMessage.h"
#include "SkinStyleSheet.h"
#include "TickClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <mutex>

namespace {

ReloginOutcome RunRelogin(CZuqClientDlg* window)
{
    CDlgRelogin dialog(window);
    if (window && window->GetPaneDev())
        dialog.Loader().SetDevListTarget(window->GetPaneDev());
    if (dialog.exec() != QDialog::Accepted)
        return ReloginOutcome::Cancelled;
    return dialog.GetSwitchUser() ? ReloginOutcome::SwitchUser : ReloginOutcome::LoggedIn;
}

bool RunLoginAgain(CZuqClientDlg* window)
{
    CDlgLogin dialog(window);
    dialog.SetReloginMode(true);
    // The new user's device list goes to the tree pane, as after a re-login.
    if (window && window->GetPaneDev())
        dialog.Loader().SetDevListTarget(window->GetPaneDev());
    return dialog.exec() == QDialog::Accepted;
}

// Headless: the window lives long enough for the tree and the first
// status to arrive, then a picture of it is kept.
// Headless, the first online device's first channel plays in a live cell
// for a moment, and a picture of the cell is kept beside the main
// window's.
void ShowLiveCellOffscreen(CLivePreview& preview)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    CVMgrDevice::DeviceInfoMap online;
    if (model)
        model->GetOnlineDevicesUpTo(&online, 1);
    if (online.empty() || !preview.PlayInFreeCell(online.begin()->first, 0, false))
        return;
    CLiveCellWindow* cell = preview.Windows().front();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 4000 && !cell->Player().IsPictureDrawn()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString picture = QString::fromStdString(theApp.GetAppDataPath()) + "live_cell.png";
    cell->grab().save(picture);
    std::printf("Karvela: live cell %s %s; picture %s\n", cell->TitleLabel()->text().toUtf8().constData(),
                cell->Player().IsPictureDrawn() ? "playing" : "without a picture", picture.toUtf8().constData());
    std::fflush(stdout);
}

// The tree's selection as (kind, id): a device 3, a group 2, else 1.
std::pair<int, int> TreeSelection(CZuqClientDlg* window)
{
    CDlgPaneDev* pane = window ? window->GetPaneDev() : nullptr;
    int channel = -1;
    if (CVDvsDevice* device = pane ? pane->GetSelectedDevice(&channel) : nullptr)
        return {3, device->GetId()};
    if (CVDevGroup* group = pane ? pane->GetSelectedGroup() : nullptr)
        return {2, group->GetId()};
    return {1, 0};
}

// The device commands' windows hang off the main window; their menu sits in
// its menu bar.
void ConnectDeviceDialogs(CZuqClientDlg& window, CDeviceDialogs& dialogs)
{
    dialogs.SetParent(&window);
    InstallDeviceMenu(&window, &dialogs, [&window] { return TreeSelection(&window); });
    InstallDeviceCommandMenu(&window, &dialogs, [&window] { return TreeSelection(&window); });
}

// The device tree pane takes the players' and the recordings' posts.
void ConnectDeviceTree(CZuqClientDlg& window)
{
    CDlgPaneDev* pane = window.GetPaneDev();
    if (!pane)
        return;
    CPVPlay::SetDeviceTreeTarget(pane, CDlgPaneDev::WM_DEVICE_PREVIEW_STATE);
    CPVDataRecord::SetTargets(pane, CDlgPaneDev::WM_DEVICE_PREVIEW_STATE, CDlgPaneDev::WM_RECORD_FAILED,
                              CDlgPaneDev::WM_RECORD_EVENT_LINE);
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
void RecordOffscreen()
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    CVideoRecord* records = CVideoRecord::GetInstance();
    if (!model || !records)
        return;
    CVMgrDevice::DeviceInfoMap online;
    model->GetOnlineDevicesUpTo(&online, 1);
    CVDvsDevice* device = online.empty() ? nullptr : model->FindDevice(online.begin()->first);
    if (!device || !records->StartRecord(device->GetId(), 0, 1))
        return;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    records->StopRecord(device->GetId(), 0, 1);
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
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000 && window.LinkedRecordings().Count() == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    if (window.LinkedRecordings().Count() == 0) {
        std::printf("Karvela: no linked alarm arrived\n");
        std::fflush(stdout);
        return;
    }
    // A moment for the pop-up's pictures and the sound's repeat.
    for (timer.restart(); timer.elapsed() < 3000;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    CDlgAlarmVideo* video = alarms.Video();
    const QString picture = QString::fromStdString(theApp.GetAppDataPath()) + "alarm_video.png";
    int busy = 0;
    if (video) {
        video->grab().save(picture);
        busy = video->Page() ? video->Page()->CountBusyFirstCells() : 0;
    }
    std::printf("Karvela: alarm linkage: video window %s with %d busy cells; sound played %zu times (%s output); "
                "%d linked recordings; picture %s\n",
                video && video->isVisible() ? "shown" : "hidden", busy, alarms.Sound()->PlayedFiles().size(),
                alarms.Sound()->BackendName(), window.LinkedRecordings().Count(), picture.toUtf8().constData());
    std::fflush(stdout);
}

void RunOffscreen(CZuqClientDlg& window, CLivePreview& preview, CAlarmDialogs& alarms, CDeviceDialogs& dialogs)
{
    window.OnInitDialog();
    ConnectDeviceTree(window);
    ConnectDeviceDialogs(window, dialogs);
    window.resize(1280, 800);
    window.show();
    CVMgrDevice* loaded = CVMgrDevice::GetInstance();
    std::printf("Karvela: main window open with %zu devices in %zu groups\n", loaded ? loaded->GetDeviceCount() : 0,
                loaded ? loaded->GetGroupCount() : 0);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const QString picture = QString::fromStdString(theApp.GetAppDataPath()) + "main_window.png";
    window.grab().save(picture);
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    std::printf("Karvela: main window with %zu devices in %zu groups (%d online); picture %s\n",
                model ? model->GetDeviceCount() : 0, model ? model->GetGroupCount() : 0,
                model ? model->CountOnlineInService() : 0, picture.toUtf8().constData());
    std::fflush(stdout);
    ShowLiveCellOffscreen(preview);
    RecordOffscreen();
    AlarmRoadOffscreen(window, alarms);
    window.close();
}

// Command 32887: the local record settings of the recording library.
class CRecordSettingsCommand : public ICommandDialog {
public:
    void Run(QWidget* parent) override
    {
        void* dialog = nullptr;
        IREC_ManageRec(parent, &dialog);
    }
};

} // namespace

void RunMainDialog()
{
    CZuqClientDlg* current = nullptr;
    CMainServices services;
    CLivePreview preview;
    services.preview = &preview;
    services.runRelogin = [&current] { return RunRelogin(current); };
    services.runLoginAgain = [&current] { return RunLoginAgain(current); };
    services.lastActivityTick = [] { return CClientSession::GetLastActivityTick(); };
    CDeviceDialogs deviceDialogs;
    services.deviceDialogs = &deviceDialogs;
    CRecordSettingsCommand recordSettings;
    services.commandDialogs[32887] = &recordSettings;
    // The alarm windows: linkage rules, sound, pane, video window and the
    // dialogs of the alarm commands.
    CAlarmDialogs alarms;
    alarms.FillServices(&services);
    // System settings, password change and the user log.
    SystemSetHooks settingsHooks;
    settingsHooks.resetIdleTimers = [&services] {
        for (int page = 0; page < 4; ++page)
            if (IPreviewPage* view = services.preview->GetPage(page))
                view->ResetIdleTimers();
    };
    settingsHooks.countVehiclesOnMap = [&services] { return services.eventPane->CountVehiclesOnMap(); };
    settingsHooks.setMileageUnit = [&services](int unit) {
        if (services.trackPane)
            services.trackPane->SetMileageUnit(unit);
    };
    settingsHooks.reapplyCells = [&current] {
        if (current) {
            current->ApplyPlayModeToAllCells();
            current->ApplyAspectToAllCells();
            current->ApplyDelayToAllCells();
        }
    };
    settingsHooks.closeMainWindow = [&current] {
        if (current)
            PostWindowMessage(current, WM_CLOSE);
    };
    CSystemSettingsCommand systemSettings(settingsHooks);
    services.commandDialogs[32908] = &systemSettings;
    CPasswordCommand passwordChange;
    services.commandDialogs[32910] = &passwordChange;
    CUserLogSheet userLog;
    services.userLog = &userLog;
    // The statistics window (panel 3), made hidden before the main window.
    CDlgStatistic statistics;
    statistics.hide();
    services.statistics = &statistics;
    // Local recordings of live streams (the alarm linkage, the cells).
    CVideoRecord::SetFactory([] { return std::make_unique<CPVDataRecord>(); });
    CZuqClientDlg window(services);
    current = &window;
    alarms.SetMainWindow(&window);
    // A theme chosen from the menus updates the check marks, and a second
    // change closes the window for the restart.
    InstallSkinHooks(&window, [](QWidget* main, int) { static_cast<CZuqClientDlg*>(main)->UpdateCommandUI(); });
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        RunOffscreen(window, preview, alarms, deviceDialogs);
    else {
        // The device tree pane exists once the window's start has run.
        QTimer::singleShot(0, &window, [&window, &deviceDialogs] {
            ConnectDeviceTree(window);
            ConnectDeviceDialogs(window, deviceDialogs);
        });
        window.DoModal();
    }
    InstallSkinHooks();
    current = nullptr;
    alarms.SetMainWindow(nullptr);
    // The cells leave their streams before the registry goes.
    preview.CloseAll();
    CPVPlay::SetDeviceTreeTarget(nullptr, 0);
    CPVDataRecord::SetTargets(nullptr, 0, 0, 0);
    // The recordings leave their streams before the registry goes.
    CVideoRecord::ReleaseInstance();
    CVideoRecord::SetFactory(nullptr);
    CVideoDataRecv::ReleaseInstance();
    CArmAction::ReleaseInstance();
}
