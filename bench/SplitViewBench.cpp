// The split view with live video from the simulator: a page of 16 CIF
// cells (sub-streams) and four pages of 4 D1 cells (main streams) in one
// preview pane, playing for 60 s (ZUQ_BENCH_LIVE_SECONDS changes it)
// while the pages are switched in turn. Figures: the page switch (tab
// change to the page laid out and painted; target under 50 ms), frames the
// cells' decoders refused (target 0), the longest gap of a 5 ms timer on
// the user-interface thread (target under 20 ms), CPU seconds per cell
// and second (the simulator runs in the same process and counts).
// Also: the time to open and to close a cell on the user-interface thread
// (also as the thread's processor time).
//
// On a virtual machine the host can stop the guest's processors for tens
// of milliseconds, and no thread of any program runs then. So beside the
// wall-clock figures come the user-interface thread's processor time (in
// its longest event, its longest switch, and its share of the run) and
// the machine's floor, measured by a thread at real-time priority that
// only sleeps 5 ms at a time: its longest gap and its gaps over 20 ms
// (compare ui_gaps_over_20ms), and the most processor time it was charged
// for one turn of a few microseconds of work (what a stall of the host
// adds to any processor time measured here).
#include "base/AppFolders.h"
#include "bench/BenchSupport.h"
#include "bench/MachineFloor.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CPVFrameWnd.h"
#include "client/video/CVideoDataRecv.h"
#include "platform/dexalon/DexalonStats.h"
#include "platform/livrane/LivraneMedia.h"
#include "simserver/CSimServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Top-level event handling time on the user-interface thread (ns), kept
// by CTimedApp when ZUQ_BENCH_GAPS is set.
qint64 g_busyNs = 0;
// The most processor time one top-level event took on the user-interface
// thread (ms), kept by CTimedApp while g_timeEvents is set.
bool g_timeEvents = false;
double g_longestEventCpuMs = 0;

double ThreadCpuMs()
{
    return BenchThreadCpuMs();
}

// Nanoseconds this thread spent waiting for a processor (run queue).
long long RunQueueWaitNs()
{
    FILE* file = fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return 0;
    long long run = 0, wait = 0;
    if (fscanf(file, "%lld %lld", &run, &wait) != 2)
        wait = 0;
    fclose(file);
    return wait;
}

// Runs the event loop as the client does: the thread sleeps when idle.
void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_SplitViewPages(benchmark::State& state)
{
    const char* env = std::getenv("ZUQ_BENCH_LIVE_SECONDS");
    const int seconds = env ? std::max(1, atoi(env)) : 60;
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    theApp.InitDataFolder();
    theApp.EnterUserDataFolder("bench", "127.0.0.1");
    QDir().mkpath(QString::fromStdString(theApp.GetUserDataPath() + "Preview"));
    SimCompany company;
    company.name = "zuq";
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    for (int d = 0; d < 4; ++d) {
        company.devices.push_back({d + 1, "Bus", std::to_string(30001 + d), -1, 4});
        model->AddDevice(MakeDevice(d + 1, "Bus " + std::to_string(d + 1), std::to_string(30001 + d), -1, 1, 4));
    }
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimServer server(fleet);
    if (!server.Start() || !server.Live().LoadMedia()) {
        state.SkipWithError("simulator or clips missing");
        return;
    }
    IRP_Initialize(0);
    IRP_SetServerAddr("127.0.0.1", server.LoginPort());
    IRP_SetSessionID("bench");
    theUIConfig.UI_LiveViewDlgCount = 5;
    theApp.SetVideoCloseLiveView(0);

    for (auto _ : state) {
        CDlgPanePreview pane(CClientModel::Process(), CLiveMedia::Process());
        pane.OnInitDialog();
        pane.resize(1280, 960);
        pane.show();
        // Opening 32 cells on the user-interface thread (decoders, streams).
        QElapsedTimer opening;
        opening.start();
        const double openCpuStart = ThreadCpuMs();
        CDlgPaneView* first = pane.GetViewPage(0);
        first->SetSplitMode(4);
        for (int i = 0; i < 16; ++i)
            first->GetCell(i)->StartLivePlay(1 + i / 4, i % 4, 0); // CIF sub-streams
        for (int p = 1; p <= 4; ++p) {
            CDlgPaneView* page = pane.GetViewPage(p);
            page->SetSplitMode(2);
            for (int i = 0; i < 4; ++i)
                page->GetCell(i)->StartLivePlay(p, i, 1); // D1 main streams
        }
        const double openMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
        const double openCpuMs = ThreadCpuMs() - openCpuStart;
        const double cpuStart = CpuSeconds();
        CMachineFloor floor;
        const double uiCpuStart = ThreadCpuMs();
        g_longestEventCpuMs = 0;
        g_timeEvents = true;
        // The user-interface thread's longest gap between 5 ms ticks.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longestGap = 0, busyAtLast = 0;
        int gapsOver20 = 0;
        const bool showGaps = std::getenv("ZUQ_BENCH_GAPS") != nullptr;
        long long waitAtLast = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            if (last) {
                longestGap = std::max(longestGap, now - last);
                if (now - last > 20)
                    ++gapsOver20;
                if (now - last > 20 && showGaps)
                    fprintf(stderr,
                            "gap %lld ms at %lld ms, %.1f ms of it handling events, %.1f ms waiting for a CPU\n",
                            static_cast<long long>(now - last), static_cast<long long>(now),
                            static_cast<double>(g_busyNs - busyAtLast) / 1e6,
                            static_cast<double>(RunQueueWaitNs() - waitAtLast) / 1e6);
            }
            last = now;
            busyAtLast = g_busyNs;
            if (showGaps)
                waitAtLast = RunQueueWaitNs();
        });
        ticker.start(5);
        std::vector<double> switches;
        double switchMaxCpu = 0;
        QElapsedTimer run;
        run.start();
        int next = 1;
        while (run.elapsed() < seconds * 1000) {
            Pump(500);
            g_timeEvents = false; // the switch is measured as a whole
            const long long waitBefore = RunQueueWaitNs();
            const double cpuBefore = ThreadCpuMs();
            QElapsedTimer one;
            one.start();
            pane.TabControl()->setCurrentIndex(next);
            QCoreApplication::sendPostedEvents();
            pane.TabControl()->currentWidget()->repaint();
            const double wall = static_cast<double>(one.nsecsElapsed()) / 1e6;
            const double switchCpu = ThreadCpuMs() - cpuBefore;
            switches.push_back(wall);
            switchMaxCpu = std::max(switchMaxCpu, switchCpu);
            if (showGaps && wall > 30)
                fprintf(stderr, "switch to page %d: %.1f ms, %.1f ms of processor, %.1f ms waiting for a CPU\n", next,
                        wall, switchCpu, static_cast<double>(RunQueueWaitNs() - waitBefore) / 1e6);
            g_timeEvents = true;
            last = clock.elapsed(); // the switch is measured on its own
            busyAtLast = g_busyNs;
            if (showGaps)
                waitAtLast = RunQueueWaitNs();
            next = (next + 1) % 5;
        }
        ticker.stop();
        g_timeEvents = false;
        floor.Stop();
        const double cpu = CpuSeconds() - cpuStart;
        const double uiCpuMs = ThreadCpuMs() - uiCpuStart;
        uint64_t refused = 0, pictures = 0;
        int cells = 0;
        for (int p = 0; p < 5; ++p) {
            CDlgPaneView* page = pane.GetViewPage(p);
            for (int i = 0; i < CDlgPaneView::kCellCount; ++i) {
                CPVFrameWnd* cell = page->GetCell(i);
                DxlStats stats;
                if (!cell->IsLive() || DXL_GetStats(cell->LivePlayer().DecoderHandleForStats(), &stats) != 0)
                    continue;
                ++cells;
                refused += stats.framesRefused;
                pictures += stats.pictures;
            }
        }
        QElapsedTimer closing;
        closing.start();
        const double closeCpuStart = ThreadCpuMs();
        for (int p = 0; p < 5; ++p)
            pane.GetViewPage(p)->CloseAllCells();
        const double closeMs = static_cast<double>(closing.nsecsElapsed()) / 1e6;
        const double closeCpuMs = ThreadCpuMs() - closeCpuStart;
        std::sort(switches.begin(), switches.end());
        state.counters["cells"] = cells;
        state.counters["pictures"] = static_cast<double>(pictures);
        state.counters["frames_lost"] = static_cast<double>(refused);
        state.counters["switch_median_ms"] = switches.empty() ? 0 : switches[switches.size() / 2];
        state.counters["switch_max_ms"] = switches.empty() ? 0 : switches.back();
        state.counters["ui_longest_gap_ms"] = static_cast<double>(longestGap);
        state.counters["ui_longest_event_cpu_ms"] = g_longestEventCpuMs;
        state.counters["switch_max_cpu_ms"] = switchMaxCpu;
        state.counters["machine_longest_gap_ms"] = floor.LongestGap();
        state.counters["ui_gaps_over_20ms"] = gapsOver20;
        state.counters["machine_gaps_over_20ms"] = floor.GapsOver20();
        state.counters["machine_longest_idle_turn_cpu_ms"] = floor.LongestTurnCpu();
        state.counters["switch_p95_ms"] = switches.empty() ? 0 : switches[switches.size() * 95 / 100];
        state.counters["machine_floor_realtime"] = floor.RealTime() ? 1 : 0;
        state.counters["open_ms_per_cell"] = cells ? openMs / cells : 0;
        state.counters["open_cpu_ms_per_cell"] = cells ? openCpuMs / cells : 0;
        state.counters["close_ms_per_cell"] = cells ? closeMs / cells : 0;
        state.counters["close_cpu_ms_per_cell"] = cells ? closeCpuMs / cells : 0;
        state.counters["cpu_s_per_cell_s"] = cells ? cpu / (cells * seconds) : 0;
        state.counters["ui_thread_busy_percent"] = uiCpuMs / (seconds * 10.0);
    }
    CVideoDataRecv::ReleaseInstance();
    server.Stop();
    model->ClearAll();
}
BENCHMARK(BM_SplitViewPages)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// Keeps the most processor time a top-level event takes on the
// user-interface thread while g_timeEvents is set. With ZUQ_BENCH_GAPS set,
// every event that keeps the thread longer than 10 ms is printed with its
// receiver, and the totals per kind of event at the end.
class CTimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        static const bool timed = std::getenv("ZUQ_BENCH_GAPS") != nullptr;
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        static int depth = 0;
        if (!timed) {
            if (!g_timeEvents || depth > 0)
                return QApplication::notify(receiver, event);
            const double before = ThreadCpuMs();
            ++depth;
            const bool result = QApplication::notify(receiver, event);
            --depth;
            g_longestEventCpuMs = std::max(g_longestEventCpuMs, ThreadCpuMs() - before);
            return result;
        }
        QElapsedTimer timer;
        timer.start();
        const int type = event->type();
        // The receiver may be gone afterwards (a deleted timer, a closed window).
        const char* className = receiver->metaObject()->className();
        QString name = receiver->objectName();
        if (name.isEmpty() && receiver->parent())
            name = QString::fromLatin1(receiver->parent()->metaObject()->className());
        timespec cpu0{}, cpu1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        ++depth;
        const bool result = QApplication::notify(receiver, event);
        --depth;
        const qint64 ns = timer.nsecsElapsed();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
        const qint64 ms = ns / 1000000;
        if (depth == 0)
            g_busyNs += ns;
        if (depth == 0 && g_timeEvents)
            g_longestEventCpuMs = std::max(g_longestEventCpuMs, cpuMs);
        auto& total = m_totals[std::string(className) + " " + std::to_string(type) + " d" + std::to_string(depth)];
        total.first += ns;
        ++total.second;
        if (ms > 10)
            fprintf(stderr, "  event %d took %lld ms (%.1f ms of CPU) in %s '%s' depth %d\n", type,
                    static_cast<long long>(ms), cpuMs, className, qPrintable(name), depth);
        return result;
    }
    ~CTimedApp() override
    {
        for (const auto& [name, total] : m_totals)
            if (total.first > 50000000)
                fprintf(stderr, "%-50s %8.1f ms %8lld events\n", name.c_str(), total.first / 1e6,
                        static_cast<long long>(total.second));
    }

private:
    std::map<std::string, std::pair<qint64, qint64>> m_totals;
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CTimedApp app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
