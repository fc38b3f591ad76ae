#include "client/karvela/MainDialogOffscreen.h"

#include "base/CodePage.h"
#include "base/TickClock.h"
#include "client/alarm/core/CPlayWav.h"
#include "client/alarm/widgets/CAlarmDialogs.h"
#include "client/alarm/widgets/CDlgAlarmVideo.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/karvela/CQuitSignals.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CPVFrameWnd.h"
#include "client/voice/widgets/CDlgPaneMonitor.h"
#include "client/voice/widgets/CDlgPaneTalkback.h"
#include "client/voice/widgets/CDlgVoIP.h"
#include "recording/include/Ostrana.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace {

// Headless: turns the event loop for at most ms milliseconds, until done()
// holds (never, without one) or a signal of the system closes the client.
void PumpHeadless(int ms, const std::function<bool()>& done = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !(done && done()) && CQuitSignals::Requested() == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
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
            f->path = AnsiFieldToUtf8(record->path, sizeof(record->path));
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

} // namespace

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
    // Each step runs while the window is open: a signal of the system
    // closes it as the operator would.
    const std::function<void()> steps[] = {
        [&] { ShowEventPaneOffscreen(window, events); }, [&] { ShowSplitViewOffscreen(preview); },
        [&] { RecordOffscreen(window.Model()); },        [&] { VoiceOffscreen(window, voice); },
        [&] { AlarmRoadOffscreen(window, alarms); },
    };
    for (const auto& step : steps) {
        if (!window.isVisible())
            return;
        step();
    }
    // ZUQ_OFFSCREEN_STAY: the window then stays open, its recordings
    // running, until a signal of the system closes it.
    if (qEnvironmentVariableIsSet("ZUQ_OFFSCREEN_STAY") && window.isVisible()) {
        std::printf("Karvela: the walk is done; the main window stays open until it is closed\n");
        std::fflush(stdout);
        while (window.isVisible()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    }
    window.close();
}
