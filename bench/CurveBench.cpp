// The curve charts offscreen: a day of 8,640 points painted at 1920 x 1080,
// 86,400 samples laid out again after a resize, a 30,000-point track from
// the simulator (in-process) drawn by the speed curve page, and an A4 sheet
// printed to PDF at 1200 dpi in landscape.
// The track benchmark also reports the longest single turn of the event
// loop while it runs (max_gap_ms: how long the window could not answer).
// Targets: the paint under 10 ms, the re-layout under 20 ms, the track
// under 2 s with no turn above 50 ms, the sheet under 1 s.
#include "CDlgStatistic.h"
#include "CSimServer.h"
#include "CUIConfig.h"
#include "CVMgrDevice.h"
#include "CurvePages.h"
#include "CurvePrinting.h"
#include "CurveWindows.h"
#include "PrintService.h"
#include "SimDemoFleet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

std::atomic<int> g_login{-1};
void OnLogin(int status, void*)
{
    g_login = status;
}

double PumpUntil(const std::function<bool()>& done)
{
    double longest = 0;
    QElapsedTimer turn;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) {
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return longest;
}

void BM_PaintDayOf8640Points(benchmark::State& state)
{
    CDrawXY painter;
    painter.SetChartRect(QRect(0, 0, 1920, 1080), 60, 30, 65, 65);
    painter.SetTimeDivisions(12);
    painter.SetValueDivisions(8);
    for (int i = 0; i <= 12; ++i)
        painter.SetTimeLabel(i, QString::asprintf("%d:00:00", 2 * i));
    for (int j = 0; j <= 8; ++j)
        painter.SetValueLabel(j, QString::number(20 * j));
    painter.SetTitle("Bus 1");
    const CurveRect plot = painter.GetPlotRect();
    std::vector<CurvePoint> points;
    for (uint32_t i = 0; i < 8640; ++i) {
        CurvePoint p;
        MapSample((i * 37) % 1001 / 10.0, i * 10, 0, 86400, 0, 160, plot, &p);
        points.push_back(p);
    }
    QImage target(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&target);
        painter.PaintChart(p, points);
    }
    state.counters["points"] = 8640;
}
BENCHMARK(BM_PaintDayOf8640Points)->Unit(benchmark::kMillisecond);

void BM_ResizeWith86400Samples(benchmark::State& state)
{
    CWndDrawSpeedCurve window;
    window.resize(1900, 1000);
    for (uint32_t t = 0; t < 86400; ++t)
        window.AddSample(t, t % 160);
    bool big = false;
    for (auto _ : state) {
        window.resize(big ? 1900 : 1600, big ? 1000 : 900);
        big = !big;
    }
    state.counters["samples"] = 86400;
}
BENCHMARK(BM_ResizeWith86400Samples)->Unit(benchmark::kMillisecond);

// Answers the print dialog with a PDF file.
class CPdfDialog : public IPrintDialogService {
public:
    QString file;
    bool ChoosePrinter(QWidget*, QPrinter* printer) override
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
        benchmark::DoNotOptimize(printer.Print());
    }
    SetPrintDialogService(nullptr);
}
BENCHMARK(BM_PrintA4LandscapeAt1200Dpi)->Unit(benchmark::kMillisecond);

struct TrackFixture {
    std::unique_ptr<CSimServer> sim;
    std::unique_ptr<CDlgStatistic> window;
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
        PumpUntil([] { return g_login == 0; });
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
        window = std::make_unique<CDlgStatistic>();
        window->resize(1280, 720);
        window->show();
    }
};

void BM_SpeedCurveOf30000Points(benchmark::State& state)
{
    static TrackFixture f;
    f.sim->ExecuteControl("query points 30000");
    auto* page = static_cast<CDlgStatisticSpeedCurve*>(f.window->GetKindPage(17));
    if (!page) {
        state.SkipWithError("no speed curve page");
        return;
    }
    f.window->ShowPages(false);
    f.window->ShowKindPage(17, true);
    QApplication::processEvents();
    page->SetDevice(1001);
    double longest = 0;
    for (auto _ : state) {
        page->QueryButton()->click();
        longest = std::max(longest, PumpUntil([&] { return !page->IsQuerying(); }));
    }
    state.counters["max_gap_ms"] = longest;
    state.counters["samples"] = page->Window() ? static_cast<double>(page->Window()->SampleCount()) : 0;
    f.window.reset();
    VADERID_UnInitialize();
    f.sim.reset();
    CVMgrDevice::ReleaseInstance();
}
BENCHMARK(BM_SpeedCurveOf30000Points)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theUIConfig.Load("/nonexistent/ZuqClientUserSet.ini");
    theUIConfig.UI_StatisticControl_Speedcurve = 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
