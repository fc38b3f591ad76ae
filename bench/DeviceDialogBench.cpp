// The device command dialogs at scale: the traffic table asking 1,000
// simulated recorders over the real server client library (every row shown,
// the longest gap between two turns of the event loop printed), and the
// area dialog switching shape with 2,000 map marks. Targets: all rows under
// 2 s with no user-interface stall over 50 ms; a type switch under 100 ms.
#include "bench/BenchSupport.h"
#include "bench/SimulatedDevices.h"
#include "client/controls/CXListCtrl.h"
#include "client/device/CDlgDev3gFlow.h"
#include "client/device/CDlgJt808ZoneLine.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Both benchmarks run a real dialog in-process and call its OnInitDialog by hand. The traffic case
// keeps one simulator in g_sim for the whole process and turns the event loop itself, so that it
// can time each turn while the rows arrive. The area case puts its marks into the process-wide map
// list before it makes the dialog, then only changes the type box. main ends the simulator, then
// the device model, before the application goes.
constexpr int kRecorders = 1000;
constexpr int kMarks = 2000;

std::unique_ptr<SimulatedDevices> g_sim;

void BM_TrafficTableOfAThousandRecorders(benchmark::State& state)
{
    // The devices join the model once, and only after a login. A failed login is not tried again:
    // the object stays, and later calls skip at the check below.
    if (!g_sim) {
        g_sim = std::make_unique<SimulatedDevices>(kRecorders, 0x6001, "R", 800000, 4);
        if (g_sim->loggedIn)
            g_sim->AddToModel();
    }
    if (!g_sim->loggedIn) {
        state.SkipWithError("no login");
        return;
    }
    double longestStallMs = 0;
    int rows = 0;
    for (auto _ : state) {
        CDlgDev3gFlowStatistic table(CClientModel::Process());
        // The list of devices to ask is filled before OnInitDialog.
        CVMgrDevice::GetInstance()->GetAllDevices(&table.m_devices);
        QElapsedTimer total, turn;
        total.start();
        turn.start();
        table.OnInitDialog();
        // Opening the dialog blocks the interface too, so its time is the first candidate for the
        // longest stall.
        double stall = turn.nsecsElapsed() / 1e6;
        // Ends when every recorder has its row, or after 20 seconds, so that a missing reply
        // cannot hang the benchmark.
        while (table.List()->GetItemCount() < kRecorders && total.elapsed() < 20000) {
            // Only the event processing is timed; the sleep comes after the reading. The 5 ms
            // limit does not interrupt a handler that is already running, so a slow one shows up
            // as a longer stall.
            turn.restart();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            stall = std::max(stall, turn.nsecsElapsed() / 1e6);
            QThread::usleep(200);
        }
        rows = table.List()->GetItemCount();
        longestStallMs = std::max(longestStallMs, stall);
    }
    std::printf("traffic table: %d rows, longest user-interface stall %.1f ms\n", rows, longestStallMs);
    state.counters["rows"] = rows;
    state.counters["longest_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_TrafficTableOfAThousandRecorders)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AreaDialogSwitchesTypeWith2000Marks(benchmark::State& state)
{
    CVMgrMyMapInfomation::MarkMap marks;
    for (int i = 0; i < kMarks; ++i) {
        _tagMyMapInfo mark{};
        const int id = 1000 + i;
        const int kinds[] = {11, 2, 3, 6};
        // The four kinds take turns, giving 500 marks of each; mark 5 gets kinds[1] = 2.
        const int kind = kinds[i % 4];
        char name[32];
        std::snprintf(name, sizeof(name), "Mark %04d", i);
        // The texts are copied without their terminators; the zeroed record supplies them.
        memcpy(mark.raw + 4, name, strlen(name));
        memcpy(mark.raw + 264, &id, 4);
        memcpy(mark.raw + 4316, &kind, 4);
        const char* lngs = "114.050000,114.080000,114.070000,114.040000,";
        const char* lats = "22.550000,22.552000,22.530000,22.532000,";
        memcpy(mark.raw + 304, lngs, strlen(lngs));
        memcpy(mark.raw + 2304, lats, strlen(lats));
        marks[name] = mark;
    }
    CVMgrMyMapInfomation::GetInstance()->SetMapTabList(marks);
    CDlgJt808ZoneLine dialog(CClientModel::Process());
    dialog.OnInitDialog();
    int next = 0;
    for (auto _ : state) {
        // Steps through 1, 2, 3, 0, so the index differs from that of the step before. Setting the
        // current index again would emit no change signal and leave nothing to time.
        next = (next + 1) % 4;
        dialog.TypeBox()->setCurrentIndex(next);
        benchmark::DoNotOptimize(dialog.Candidates());
    }
    state.counters["marks"] = kMarks;
}
BENCHMARK(BM_AreaDialogSwitchesTypeWith2000Marks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_sim.reset();
    CVMgrDevice::ReleaseInstance();
    return 0;
}
