// The curve charts offscreen: a day of 8,640 points painted at 1920 x 1080,
// 86,400 samples laid out again after a resize, a 30,000-point track from
// the simulator (in-process) drawn by the speed curve page, and an A4 sheet
// printed to PDF at 1200 dpi in landscape.
// The track benchmark also reports how long the window could not answer
// while it runs, measured by a 5 ms timer on the user-interface thread: the
// longest gap between two ticks (max_gap_ms) and that thread's own CPU time
// in its longest stretch (max_gap_cpu_ms, free of the machine's load).
// Targets: the paint under 10 ms, the re-layout under 20 ms, the track
// under 2 s with no turn above 50 ms, the sheet under 1 s.
#include "bench/BenchSupport.h"
#include "client/core/CUIConfig.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/widgets/CDlgStatistic.h"
#include "client/statistics/widgets/CurvePages.h"
#include "client/statistics/widgets/CurvePrinting.h"
#include "client/statistics/widgets/CurveWindows.h"
#include "client/statistics/widgets/StatisticServicesNull.h"
#include "platform/ui/widgets/PrintService.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

namespace {

std::atomic<int> g_login{-1};
void OnLogin(int status, void*)
{
    g_login = status;
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest time the window could not answer: wall time, and the
// user-interface thread's own CPU time in that stretch (the part that does
// not come from the load of the machine).
struct Gap {
    double wallMs = 0;
    double cpuMs = 0;
};

// Pumps the event loop until done. A 5 ms timer on the user-interface
// thread measures the gaps between two of its ticks.
Gap PumpUntil(const std::function<bool()>& done)
{
    Gap longest;
    QElapsedTimer sinceTick;
    sinceTick.start();
    double cpuAtTick = ThreadCpuMs();
    auto tick = [&] {
        const double cpu = ThreadCpuMs();
        longest.wallMs = std::max(longest.wallMs, sinceTick.nsecsElapsed() / 1e6);
        longest.cpuMs = std::max(longest.cpuMs, cpu - cpuAtTick);
        sinceTick.restart();
        cpuAtTick = cpu;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start(5);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    // The last stretch up to the end counts too.
    tick();
    return longest;
}

// A day on the chart: the painter and its 8,640 pixel points.
struct DayChart {
    CDrawXY painter;
    std::vector<CurvePoint> points;
    DayChart()
    {
        painter.SetChartRect(QRect(0, 0, 1920, 1080), 60, 30, 65, 65);
        painter.SetTimeDivisions(12);
        painter.SetValueDivisions(8);
        for (int i = 0; i <= 12; ++i)
            painter.SetTimeLabel(i, QString::asprintf("%d:00:00", 2 * i));
        for (int j = 0; j <= 8; ++j)
            painter.SetValueLabel(j, QString::number(20 * j));
        painter.SetTitle("Bus 1");
        const CurveRect plot = painter.GetPlotRect();
        for (uint32_t i = 0; i < 8640; ++i) {
            CurvePoint p;
            MapSample((i * 37) % 1001 / 10.0, i * 10, 0, 86400, 0, 160, plot, &p);
            points.push_back(p);
        }
    }
};

// A paint while points stream in: the layout stays, the curve changes.
void BM_PaintDayOf8640Points(benchmark::State& state)
{
    DayChart day;
    QImage target(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&target);
        day.painter.PaintChart(p, day.points);
    }
    state.counters["points"] = 8640;
}
BENCHMARK(BM_PaintDayOf8640Points)->Unit(benchmark::kMillisecond);

// The same paint after every change of the layout (here a time label, as a
// zoom or a shift changes them): the background and axes drawn again too.
void BM_PaintDayOf8640PointsNewLayout(benchmark::State& state)
{
    DayChart day;
    QImage target(1920, 1080, QImage::Format_RGB32);
    int n = 0;
    for (auto _ : state) {
        day.painter.SetTimeLabel(0, QString::asprintf("0:00:%02d", n++ % 60));
        QPainter p(&target);
        day.painter.PaintChart(p, day.points);
    }
    state.counters["points"] = 8640;
}
BENCHMARK(BM_PaintDayOf8640PointsNewLayout)->Unit(benchmark::kMillisecond);

void BM_ResizeWith86400Samples(benchmark::State& state)
{
    // Shown, so that a resize lays the chart out at once; the repaint draws
    // the new layout.
    CWndDrawSpeedCurve window;
    window.resize(1900, 1000);
    window.show();
    for (uint32_t t = 0; t < 86400; ++t)
        window.AddSample(t, t % 160);
    QApplication::processEvents();
    bool big = false;
    for (auto _ : state) {
        window.resize(big ? 1900 : 1600, big ? 1000 : 900);
        window.repaint();
        big = !big;
    }
    state.counters["samples"] = 86400;
    state.counters["points"] = static_cast<double>(window.PixelPoints().size());
}
BENCHMARK(BM_ResizeWith86400Samples)->Unit(benchmark::kMillisecond);

// Answers the print dialog with a PDF file.
class CPdfDialog : public IPrintDialogService {
public:
    QString file;
    bool ChoosePrinter(QWidget*, QPrinter* printer, const PrintDialogOptions&) override
    {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        printer->setResolution(1200);
        printer->setPageSize(QPageSize(QPageSize::A4));
        return true;
    }
};

void BM_PrintA4LandscapeAt1200Dpi(benchmark::State& state)
{
    QTemporaryDir dir;
    CPdfDialog dialog;
    dialog.file = dir.filePath("sheet.pdf");
    SetPrintDialogService(&dialog);
    CWndDrawSpeedCurve window;
    window.resize(1200, 700);
    for (uint32_t t = 0; t < 86400; t += 10)
        window.AddSample(t, (t / 10 * 37) % 1001 / 10.0);
    window.SetTitleText("Bus 1");
    window.SetOrientation(0);
    for (auto _ : state) {
        CPrinter printer;
        printer.SetPageCallback(&PrintCurvePage, &window, 0);
        if (!printer.Print()) {
            state.SkipWithError("printing failed");
            break;
        }
    }
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(dialog.file).size());
    SetPrintDialogService(nullptr);
}
BENCHMARK(BM_PrintA4LandscapeAt1200Dpi)->Unit(benchmark::kMillisecond);

struct TrackFixture {
    std::unique_ptr<CSimServer> sim;
    StatisticServicesNull services;
    std::unique_ptr<CDlgStatistic> window;
    bool loggedIn = false;
    TrackFixture()
    {
        CSimFleet fleet;
        std::string error;
        fleet.LoadJson(MakeDemoFleet(25, 25), &error);
        sim = std::make_unique<CSimServer>(std::move(fleet));
        sim->Start();
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        VADERID_RegLoginMsg(nullptr, &OnLogin);
        VADERID_LoginDirSvr("127.0.0.1", sim->LoginPort(), "", "admin", "123456", 0, 0);
        g_login = -1;
        PumpUntil([] { return g_login == 0; });
        loggedIn = g_login == 0;
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        _tagDeviceGroup group{};
        group.groupId = 1;
        group.parentId = -1;
        std::snprintf(group.name, sizeof(group.name), "Line 1");
        model->AddGroup(group);
        _tagDeviceInfo info{};
        info.deviceId = 1001;
        std::snprintf(info.name, sizeof(info.name), "Bus 1");
        std::snprintf(info.idNo, sizeof(info.idNo), "%d", 20001);
        info.groupId = 1;
        info.online = 1;
        model->AddDevice(info);
        window = std::make_unique<CDlgStatistic>(CClientModel::Process(), services);
        window->resize(1280, 720);
        window->show();
    }
    ~TrackFixture()
    {
        window.reset();
        VADERID_UnInitialize();
        sim.reset();
        CVMgrDevice::ReleaseInstance();
    }
};

void BM_SpeedCurveOf30000Points(benchmark::State& state)
{
    TrackFixture f;
    if (!f.loggedIn) {
        state.SkipWithError("no login to the simulator");
        return;
    }
    f.sim->ExecuteControl("query points 30000");
    auto* page = static_cast<CDlgStatisticSpeedCurve*>(f.window->GetKindPage(17));
    f.window->ShowPages(false);
    f.window->ShowKindPage(17, true);
    QApplication::processEvents();
    if (!page || !page->Window()) {
        state.SkipWithError("no speed curve page");
        return;
    }
    page->SetDevice(1001);
    Gap longest;
    for (auto _ : state) {
        page->QueryButton()->click();
        const Gap gap = PumpUntil([&] { return !page->IsQuerying(); });
        longest.wallMs = std::max(longest.wallMs, gap.wallMs);
        longest.cpuMs = std::max(longest.cpuMs, gap.cpuMs);
        // Drawn: the last records on the chart.
        page->Window()->repaint();
    }
    state.counters["max_gap_ms"] = longest.wallMs;
    state.counters["max_gap_cpu_ms"] = longest.cpuMs;
    state.counters["samples"] = static_cast<double>(page->Window()->SampleCount());
}
BENCHMARK(BM_SpeedCurveOf30000Points)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theUIConfig.Load("/nonexistent/ZuqClientUserSet.ini");
    theUIConfig.UI_StatisticControl_Speedcurve = 1;
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
