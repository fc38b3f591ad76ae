// Sixteen live cells on a desktop: the client on a virtual X display
// (Xvfb, with a window manager when one is installed) logged in to the
// simulator's demo fleet (its own process, 1,000 buses moving) as the demo
// starts it, the work area showing the video only, the split view's first
// page split in 16 with the sub-streams (CIF, 25 pictures a second) of the
// first four buses' four channels. Every picture is scaled into its cell
// and reaches a real window system, as at an operator's desk.
//
// The client runs in this process as Karvela's main runs it (the login
// dialog with the demo's saved login, the main window until it closes), so
// the benchmark sees its cells. Once all 16 show pictures and it has
// settled (ZUQ_BENCH_WINDOWED_SETTLE seconds, 10 by default), three windows
// of ZUQ_BENCH_WINDOWED_SECONDS (20 by default) give:
//  - the process's processor share of one core, min / median of the three
//    (target under 30%), with its busiest threads and the display server's
//    share;
//  - pictures: video frames arrived from the streams, pictures decoded,
//    pictures shown (a cell's surface painted with a picture it had not
//    painted yet), pictures never shown (a later one painted first) and
//    frames the decoders refused; target none dropped;
//  - arrival to picture: from a frame's arrival in the client to the
//    first paint of its picture, median (target under 40 ms) and 99th
//    percentile;
//  - the machine's own longest stall while measuring (a thread that only
//    sleeps 5 ms at a time), and, when a picture was passed over, how long
//    its cell went without a paint before: a cell paints the newest
//    picture, so one is passed over only when a paint comes more than a
//    picture's time (40 ms) late.
// ZUQ_BENCH_WINDOWED_VEHICLES changes the fleet's size. Without Xvfb the
// benchmark says so and passes, so that ./bench.sh runs on a machine
// without one.
#include "bench/BenchSupport.h"
#include "bench/MachineFloor.h"
#include "bench/WindowedDemo.h"
#include "client/core/LangMessageBox.h"
#include "client/karvela/CClientLoadStore.h"
#include "client/karvela/CClientSession.h"
#include "client/karvela/CLocalAccountPicker.h"
#include "client/karvela/CMainDialogRunner.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CClientModel.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/MainCommandIds.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CLiveMedia.h"
#include "client/video/CPVDataProc.h"
#include "client/video/CPVFrameWnd.h"
#include "client/video/CVideoDataRecv.h"
#include "media/audio/AudioOut.h"
#include "platform/dexalon/Dexalon.h"
#include "platform/dexalon/DexalonStats.h"
#include "platform/ui/widgets/WindowLoops.h"
#include "platform/ui/widgets/WindowTitleFit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 16;
constexpr int kFirstDevice = 1001; // the demo fleet's first bus

double ProcessCpuMs()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

// One cell watched: the frames of its stream as they arrive (a consumer of
// the stream beside the cell's player), the pictures its decoder makes (its
// draw callback, passed on to the player's) and the paints of its surface.
class CCellProbe : public CPVDataProc {
public:
    CCellProbe(int deviceId, int channel, CPVFrameWnd* cell) : m_deviceId(deviceId), m_channel(channel), m_cell(cell) {}

    // User-interface thread: joins the stream and the decoder; false when
    // the cell has no decoder or no surface.
    bool Attach()
    {
        m_decoder = m_cell->LivePlayer().DecoderHandleForStats();
        m_surface = m_cell->VideoWnd()->findChild<QWidget*>(QStringLiteral("DexalonPicture"));
        if (!m_decoder || !m_surface)
            return false;
        CLiveMedia::Process().streams.AddConsumer(m_deviceId, m_channel, kSubStream, this);
        DXL_SetDrawCB(m_decoder, this, &CCellProbe::Draw);
        return true;
    }
    // User-interface thread: gives the decoder back to the cell's player and
    // leaves the stream.
    void Detach()
    {
        if (!m_decoder)
            return;
        if (m_cell->LivePlayer().DecoderHandleForStats() == m_decoder)
            DXL_SetDrawCB(m_decoder, static_cast<CPVPlay*>(&m_cell->LivePlayer()), &CPVPlay::DrawCallback);
        CLiveMedia::Process().streams.RemoveConsumer(m_deviceId, m_channel, kSubStream, this);
        m_decoder = nullptr;
    }
    QWidget* Surface() const { return m_surface; }
    void* Decoder() const { return m_decoder; }

    // The live-media library's thread.
    void OnData(const char*, int, uint32_t tag, uint32_t timeLow, uint32_t timeHigh) override
    {
        int type = DXL_FRAME_UNKNOWN;
        DXL_ConvertFrameType(nullptr, tag, &type);
        if (type != DXL_FRAME_VIDEO && type != DXL_FRAME_VIDEO_KEY)
            return;
        const double now = BenchNowMs();
        ++m_arrived;
        std::lock_guard lock(m_mutex);
        m_arrivals[m_nextArrival] = {uint64_t{timeHigh} << 32 | timeLow, now};
        m_nextArrival = (m_nextArrival + 1) % m_arrivals.size();
    }

    // The decoder's thread, for each picture before it is delivered.
    static void Draw(void* painter, int width, int height, uint32_t timeLow, uint32_t timeHigh, uint32_t number,
                     uint32_t extra, void* user)
    {
        auto* probe = static_cast<CCellProbe*>(user);
        ++probe->m_decoded;
        {
            std::lock_guard lock(probe->m_mutex);
            probe->m_lastNumber = number;
            probe->m_lastTime = uint64_t{timeHigh} << 32 | timeLow;
        }
        CPVPlay::DrawCallback(painter, width, height, timeLow, timeHigh, number, extra,
                              static_cast<CPVPlay*>(&probe->m_cell->LivePlayer()));
    }

    // User-interface thread: the surface is about to paint the latest
    // picture.
    void OnPaint()
    {
        const double now = BenchNowMs();
        uint32_t number = 0;
        double arrivedAt = -1;
        {
            std::lock_guard lock(m_mutex);
            number = m_lastNumber;
            for (const Arrival& arrival : m_arrivals)
                if (arrival.ms > 0 && arrival.time == m_lastTime)
                    arrivedAt = arrival.ms;
        }
        if (number == 0 || number == m_shownNumber)
            return;
        if (m_shownNumber != 0 && number > m_shownNumber + 1) {
            m_skipped += number - m_shownNumber - 1;
            // How long the surface went without a paint before it: a
            // picture is passed over only when a paint comes later than
            // the next picture (40 ms at 25 a second).
            if (m_counting)
                m_longestSkipWaitMs = std::max(m_longestSkipWaitMs, now - m_lastPaintMs);
        }
        m_lastPaintMs = now;
        m_shownNumber = number;
        ++m_shown;
        if (m_counting && arrivedAt > 0)
            m_latencyMs.push_back(now - arrivedAt);
    }

    struct Counts {
        uint64_t arrived = 0, decoded = 0, shown = 0, skipped = 0, refused = 0;
    };
    Counts Read() const
    {
        Counts counts{m_arrived.load(), m_decoded.load(), m_shown, m_skipped, 0};
        DxlStats stats;
        if (m_decoder && DXL_GetStats(m_decoder, &stats) == 0)
            counts.refused = stats.framesRefused;
        return counts;
    }
    void SetCounting(bool counting) { m_counting = counting; }
    double LongestSkipWaitMs() const { return m_longestSkipWaitMs; }
    const std::vector<double>& LatencyMs() const { return m_latencyMs; }

private:
    static constexpr int kSubStream = 1; // the registry's number of a sub-stream
    struct Arrival {
        uint64_t time = 0;
        double ms = 0;
    };

    const int m_deviceId, m_channel;
    CPVFrameWnd* const m_cell;
    void* m_decoder = nullptr;
    QPointer<QWidget> m_surface;
    std::atomic<uint64_t> m_arrived{0}, m_decoded{0};
    std::mutex m_mutex; // guards the four fields below
    std::array<Arrival, 256> m_arrivals{};
    size_t m_nextArrival = 0;
    uint32_t m_lastNumber = 0;
    uint64_t m_lastTime = 0;
    // User-interface thread only.
    uint32_t m_shownNumber = 0;
    uint64_t m_shown = 0, m_skipped = 0;
    double m_lastPaintMs = 0, m_longestSkipWaitMs = 0;
    bool m_counting = false;
    std::vector<double> m_latencyMs;
};

// Hands the paints of the cells' surfaces to their probes.
class CPaintWatch : public QObject {
public:
    void Watch(QWidget* surface, CCellProbe* probe)
    {
        m_probes[surface] = probe;
        surface->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto found = m_probes.find(watched);
            if (found != m_probes.end())
                found->second->OnPaint();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::map<QObject*, CCellProbe*> m_probes;
};

struct Figures {
    std::vector<double> shares;
    double displayShare = 0, load = 0, cellsOpenS = 0;
    int seconds = 0;
    QSize cellSize;
    CCellProbe::Counts counts;
    std::vector<double> latencyMs;
    std::vector<std::pair<long long, std::string>> threads;
    // The machine's own longest stall while measuring and its stalls over
    // 20 ms (no thread of any program ran then), and the longest a cell
    // went without a paint before one that passed a picture over.
    double machineLongestMs = 0, longestSkipWaitMs = 0;
    int machineOver20 = 0;
};

// The operator: finds the logged-in main window, shows the video only,
// fills the first page's 16 cells and, once they show pictures and have
// settled, measures three windows; then closes the main window. Runs on a
// timer of the user-interface thread.
class COperator {
public:
    COperator(const VirtualDisplay& display, int settleS, int seconds, Figures* figures)
        : m_display(display), m_settleS(settleS), m_seconds(seconds), m_figures(figures)
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start();
        m_phaseStart = BenchNowMs();
    }
    ~COperator() { Detach(); }
    const std::string& Failure() const { return m_failure; }

private:
    enum class Phase { Login, Cells, Settle, Measure, Closing };

    void Fail(const std::string& why)
    {
        m_failure = why;
        Finish();
    }
    void Finish()
    {
        Detach();
        m_phase = Phase::Closing;
        m_timer.stop();
        if (m_window)
            m_window->close();
    }
    void Detach()
    {
        for (auto& probe : m_probes)
            probe->Detach();
    }
    int CellsDrawing() const
    {
        int drawing = 0;
        for (int i = 0; m_page && i < kCells; ++i) {
            CPVFrameWnd* cell = m_page->GetCell(i);
            drawing += cell && cell->IsLive() && cell->LivePlayer().IsPictureDrawn() ? 1 : 0;
        }
        return drawing;
    }
    CCellProbe::Counts Sum() const
    {
        CCellProbe::Counts sum;
        for (const auto& probe : m_probes) {
            const CCellProbe::Counts counts = probe->Read();
            sum.arrived += counts.arrived;
            sum.decoded += counts.decoded;
            sum.shown += counts.shown;
            sum.skipped += counts.skipped;
            sum.refused += counts.refused;
        }
        return sum;
    }

    void Step()
    {
        const double now = BenchNowMs();
        switch (m_phase) {
        case Phase::Login:
            return OpenCells(now);
        case Phase::Cells:
            if (CellsDrawing() < kCells && now - m_phaseStart < 60000)
                return;
            if (CellsDrawing() < kCells)
                return Fail(std::to_string(CellsDrawing()) + " of 16 cells showed pictures after 60 s");
            m_figures->cellsOpenS = (now - m_phaseStart) / 1000;
            for (int i = 0; i < kCells; ++i) {
                auto probe = std::make_unique<CCellProbe>(kFirstDevice + i / 4, i % 4, m_page->GetCell(i));
                if (!probe->Attach())
                    return Fail("a cell without a decoder or a picture surface");
                m_paints.Watch(probe->Surface(), probe.get());
                m_probes.push_back(std::move(probe));
            }
            m_figures->cellSize = m_probes.front()->Surface()->size();
            m_phase = Phase::Settle;
            m_phaseStart = now;
            return;
        case Phase::Settle:
            if (now - m_phaseStart < m_settleS * 1000.0)
                return;
            m_phase = Phase::Measure;
            m_threadsBefore = ThreadTicks(getpid());
            m_displayBefore = ProcessTicks(m_display.server->Pid());
            m_measureStart = now;
            m_countsBefore = Sum();
            m_floor = std::make_unique<CMachineFloor>();
            StartWindow(now);
            return;
        case Phase::Measure:
            if (now - m_windowStart < m_seconds * 1000.0)
                return;
            m_figures->shares.push_back(100.0 * (ProcessCpuMs() - m_cpuAtWindow) / (now - m_windowStart));
            m_figures->load = std::max(m_figures->load, LoadAverage());
            if (m_figures->shares.size() < 3)
                return StartWindow(now);
            EndMeasure(now);
            return Finish();
        case Phase::Closing:
            return;
        }
    }

    void OpenCells(double now)
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<CZuqClientDlg*>(widget); window && window->isVisible())
                m_window = window;
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        bool online = model != nullptr;
        for (int d = 0; online && d < kCells / 4; ++d) {
            CVDvsDevice* device = model->FindDevice(kFirstDevice + d);
            online = device && device->GetOnline();
        }
        if (!m_window || !m_window->IsLoggedIn() || !m_window->GetDlgMain() || !online) {
            if (now - m_phaseStart > 300000)
                Fail("the main window did not open with the fleet online in 5 minutes");
            return;
        }
        m_window->OnCommand(cmd::kViewVideoOnly); // the toolbar's Video button
        auto* preview = dynamic_cast<CDlgPanePreview*>(m_window->GetDlgMain()->GetPreviewWindow());
        m_page = preview ? preview->GetViewPage(0) : nullptr;
        if (!m_page)
            return Fail("no split view in the main window");
        preview->TabControl()->setCurrentIndex(0);
        m_page->SetSplitMode(4);
        for (int i = 0; i < kCells; ++i)
            m_page->GetCell(i)->StartLivePlay(kFirstDevice + i / 4, i % 4, 0);
        m_phase = Phase::Cells;
        m_phaseStart = now;
    }

    void StartWindow(double now)
    {
        m_windowStart = now;
        m_cpuAtWindow = ProcessCpuMs();
        for (auto& probe : m_probes)
            probe->SetCounting(true);
    }

    void EndMeasure(double now)
    {
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        m_figures->displayShare = 100.0 * static_cast<double>(ProcessTicks(m_display.server->Pid()) - m_displayBefore) /
                                  tick / ((now - m_measureStart) / 1000);
        m_figures->threads = BusiestThreads(getpid(), m_threadsBefore, ThreadTicks(getpid()));
        m_figures->seconds = m_seconds;
        if (m_floor) {
            m_floor->Stop();
            m_figures->machineLongestMs = m_floor->LongestGap();
            m_figures->machineOver20 = m_floor->GapsOver20();
            m_floor.reset();
        }
        const CCellProbe::Counts after = Sum();
        m_figures->counts = {after.arrived - m_countsBefore.arrived, after.decoded - m_countsBefore.decoded,
                             after.shown - m_countsBefore.shown, after.skipped - m_countsBefore.skipped,
                             after.refused - m_countsBefore.refused};
        for (auto& probe : m_probes) {
            probe->SetCounting(false);
            m_figures->longestSkipWaitMs = std::max(m_figures->longestSkipWaitMs, probe->LongestSkipWaitMs());
            m_figures->latencyMs.insert(m_figures->latencyMs.end(), probe->LatencyMs().begin(),
                                        probe->LatencyMs().end());
        }
        std::sort(m_figures->latencyMs.begin(), m_figures->latencyMs.end());
    }

    const VirtualDisplay& m_display;
    const int m_settleS, m_seconds;
    Figures* const m_figures;
    QTimer m_timer;
    Phase m_phase = Phase::Login;
    double m_phaseStart = 0, m_measureStart = 0, m_windowStart = 0, m_cpuAtWindow = 0;
    QPointer<CZuqClientDlg> m_window;
    CDlgPaneView* m_page = nullptr;
    CPaintWatch m_paints;
    std::vector<std::unique_ptr<CCellProbe>> m_probes;
    CCellProbe::Counts m_countsBefore;
    std::map<std::string, std::pair<std::string, long long>> m_threadsBefore;
    long long m_displayBefore = 0;
    std::unique_ptr<CMachineFloor> m_floor; // while measuring
    std::string m_failure;
};

VirtualDisplay* g_display = nullptr;

double Percentile(const std::vector<double>& sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(p * static_cast<double>(sorted.size() - 1))];
}

void BM_LiveWindowed(benchmark::State& state)
{
    const int vehicles = EnvSeconds("ZUQ_BENCH_WINDOWED_VEHICLES", 1000);
    for (auto _ : state) {
        CWindowedDemo demo;
        std::string error;
        if (!demo.Start(vehicles, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (const std::string& variable : demo.ClientEnvironment()) {
            const size_t equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        Figures figures;
        std::string failure;
        {
            COperator desk(*g_display, EnvSeconds("ZUQ_BENCH_WINDOWED_SETTLE", 10),
                           EnvSeconds("ZUQ_BENCH_WINDOWED_SECONDS", 20), &figures);
            // The program's own start, as Karvela's main runs it.
            const CClientModel model = CClientModel::Process();
            CClientLoadStore store(model);
            SetLoadStore(&store);
            CLocalAccountPicker accounts;
            CClientSession::SetMainWindowRunner([&model, &accounts] { RunMainDialog(model, accounts); });
            {
                CClientSession session(accounts);
                session.InitInstance();
                session.ExitInstance();
            }
            SetLoadStore(nullptr);
            CClientSession::SetMainWindowRunner(nullptr);
            failure = desk.Failure();
        }
        demo.StopSimulator();
        if (!failure.empty() || figures.shares.size() < 3) {
            state.SkipWithError(failure.empty() ? "the client closed before the measurement" : failure.c_str());
            return;
        }
        std::vector<double> shares = figures.shares;
        std::sort(shares.begin(), shares.end());
        const CCellProbe::Counts& c = figures.counts;
        const uint64_t dropped = c.skipped + c.refused;
        printf("windowed live: 16 CIF cells (sub-streams, pictures shown at %dx%d) on the split view's first page, "
               "video only, %d vehicles moving; all showing pictures %.1f s after opening\n",
               figures.cellSize.width(), figures.cellSize.height(), vehicles, figures.cellsOpenS);
        printf("  processor: %.1f / %.1f %% of a core (min / median of 3 windows of %d s; target < 30 %%); display "
               "server %.1f %% of a core; load average up to %.1f\n",
               shares.front(), shares[1], figures.seconds, figures.displayShare, figures.load);
        const double total =
            static_cast<double>(3 * figures.seconds) * static_cast<double>(sysconf(_SC_CLK_TCK)) / 100.0;
        for (size_t i = 0; i < figures.threads.size() && i < 6; ++i)
            printf("    thread %s: %.1f %% of a core\n", figures.threads[i].second.c_str(),
                   static_cast<double>(figures.threads[i].first) / total);
        printf("  pictures: %llu video frames arrived, %llu decoded, %llu shown; %llu never shown and %llu refused "
               "by the decoders (target: none dropped)\n",
               static_cast<unsigned long long>(c.arrived), static_cast<unsigned long long>(c.decoded),
               static_cast<unsigned long long>(c.shown), static_cast<unsigned long long>(c.skipped),
               static_cast<unsigned long long>(c.refused));
        if (c.skipped > 0)
            printf("  a picture was passed over only after its cell went %.0f ms without a paint\n",
                   figures.longestSkipWaitMs);
        printf("  the machine's own longest stall while measuring: %.0f ms (%d over 20 ms; no thread of any program "
               "runs then)\n",
               figures.machineLongestMs, figures.machineOver20);
        printf("  arrival to picture: median %.1f ms (target < 40 ms), 99th percentile %.1f ms, over %zu pictures\n",
               Percentile(figures.latencyMs, 0.5), Percentile(figures.latencyMs, 0.99), figures.latencyMs.size());
        fflush(stdout);
        state.counters["cpu_percent_min"] = shares.front();
        state.counters["cpu_percent_median"] = shares[1];
        state.counters["pictures_arrived"] = static_cast<double>(c.arrived);
        state.counters["pictures_shown"] = static_cast<double>(c.shown);
        state.counters["pictures_dropped"] = static_cast<double>(dropped);
        state.counters["latency_median_ms"] = Percentile(figures.latencyMs, 0.5);
        state.counters["latency_p99_ms"] = Percentile(figures.latencyMs, 0.99);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string why;
    std::unique_ptr<VirtualDisplay> display = StartDisplay(&why);
    if (!display) {
        zuqbench::Initialize(&argc, argv);
        printf("bench_live_windowed: %s; nothing measured\n", why.c_str());
        return 0;
    }
    g_display = display.get();
    // The client's windows on the virtual display; silent sound.
    setenv("DISPLAY", display->display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("ZUQ_AUDIO", "null", 1);
    QApplication app(argc, argv);
    // As Karvela's main: the boxes' texts and titles, the windows' loops.
    InstallSoundServerNotice();
    InstallLangButtonTexts();
    InstallLangBoxTitle();
    InstallWindowTitleFit();
    InstallWindowLoopGuard();
    zuqbench::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_LiveWindowed", BM_LiveWindowed)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
