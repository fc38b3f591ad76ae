// The statistics window offscreen against the simulator in-process, with a
// fleet of 10,000 devices: the rows of a 100-record condition page (the
// user-interface thread's work), a whole 100-record alarm query, device
// information of 10,000 devices, the mileage and the speed detail of a
// 30,000-point track.
// The query benchmarks also report the longest single turn of the event
// loop while they run (max_gap_ms: how long the window could not answer).
// Targets: a 100-row condition page under 20 ms, device information of
// 10,000 devices under 1 s, a 30,000-point speed detail listed under 2 s,
// no turn of the event loop above 50 ms.
#include "bench/BenchSupport.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/widgets/CDlgStatistic.h"
#include "client/statistics/widgets/CDlgStatisticBase.h"
#include "client/statistics/widgets/CDlgStatisticCondition.h"
#include "client/statistics/widgets/CDlgStatisticDevInfo.h"
#include "client/statistics/widgets/CDlgStatisticMileageSelect.h"
#include "client/statistics/widgets/CDlgStatisticPublic.h"
#include "client/statistics/widgets/CDlgStatisticSpeedSelect.h"
#include "client/statistics/widgets/StatisticServicesNull.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Drives the real statistics window against a server in the same process. main sets the interface
// options, then the first benchmark to run builds one shared fixture: simulator, logged-in client,
// filled device model and window. The benchmarks press the pages' buttons or call their methods,
// and PumpUntil turns the event loop where an answer has to arrive. The fixture stays in place
// from one benchmark to the next, and main takes it apart in a fixed order.
constexpr int kDevices = 10000;

// Starts at -1 so that the fixture's wait for 0 cannot end before OnLogin has stored a status.
// Atomic, so it does not matter which thread delivers the callback.
std::atomic<int> g_login{-1};
void OnLogin(int status, void*)
{
    g_login = status;
}

// Pumps the event loop until done; returns the longest single turn in ms.
double PumpUntil(const std::function<bool()>& done)
{
    double longest = 0;
    QElapsedTimer turn;
    // After 60 s the loop gives up and returns just as if done had come true. A caller that needs
    // the difference must check the outcome itself, as BM_ConditionPageQuery does with its row
    // count.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) {
        turn.start();
        // The 5 ms limit is looked at between events and does not interrupt a handler: one that
        // runs for 80 ms makes a turn of at least 80 ms, which is what the figure is after.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        // The pause lies outside the timed turn, so it does not count towards the longest one.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return longest;
}

// services is declared before window, which is built on it; members are destroyed in reverse
// order, so it outlives the window.
struct Fixture {
    std::unique_ptr<CSimServer> sim;
    StatisticServicesNull services;
    std::unique_ptr<CDlgStatistic> window;
    std::vector<_IDNAlarmInfo> records;

    Fixture()
    {
        CSimFleet fleet;
        std::string error;
        fleet.LoadJson(MakeDemoFleet(kDevices, 25), &error);
        sim = std::make_unique<CSimServer>(std::move(fleet));
        sim->Start();
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        // Registered ahead of the login, so that its status cannot arrive before there is a
        // callback to take it.
        VADERID_RegLoginMsg(nullptr, &OnLogin);
        VADERID_LoginDirSvr("127.0.0.1", sim->LoginPort(), "", "admin", "123456", 0, 0);
        PumpUntil([] { return g_login == 0; });
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        // 10,000 devices at 25 to a group make 400 groups. The ids must match the groupId worked
        // out for the devices below.
        for (int g = 1; g <= kDevices / 25; ++g) {
            _tagDeviceGroup group{};
            group.groupId = g;
            group.parentId = -1;
            std::snprintf(group.name, sizeof(group.name), "Line %d", g);
            model->AddGroup(group);
        }
        for (int n = 1; n <= kDevices; ++n) {
            _tagDeviceInfo info{};
            info.deviceId = 1000 + n;
            std::snprintf(info.name, sizeof(info.name), "Bus %d", n);
            std::snprintf(info.idNo, sizeof(info.idNo), "%d", 20000 + n);
            std::snprintf(info.company, sizeof(info.company), "ZUQ Bus");
            // Devices 1 to 25 fall in group 1, device 26 in group 2, and device 10000 in group
            // 9999 / 25 + 1 = 400.
            info.groupId = (n - 1) / 25 + 1;
            info.online = 1;
            model->AddDevice(info);
        }
        window = std::make_unique<CDlgStatistic>(CClientModel::Process(), services);
        window->resize(1280, 720);
        window->show();
        for (int i = 0; i < 100; ++i) {
            _IDNAlarmInfo a{};
            // The remainder repeats after 50, so records 0 and 50 both name 20001. All of these
            // numbers belong to devices added to the model above.
            std::snprintf(a.idNo, sizeof(a.idNo), "%d", 20001 + i % 50);
            a.alarmType = 11;
            a.gps.status1 = 1;
            a.gps.longitude = 114000000 + i * 100;
            a.gps.latitude = 22500000 + i * 100;
            a.gps.speedOil = 600 + static_cast<uint32_t>(i);
            // A packed value, the same in all 100 records: 24 in the low bits, 6 from bit 6, 6
            // from bit 10 and 9 from bit 15, together 301464.
            a.alarmTime = 24 | (6u << 6) | (6u << 10) | (9u << 15);
            records.push_back(a);
        }
    }
};

Fixture& TheFixture()
{
    // Built on the first call, which the benchmarks make ahead of their timed loops, so the setup
    // is not in their figures. The QApplication must exist by then, since a window is created.
    static Fixture fixture;
    return fixture;
}

void BM_ConditionPageRows(benchmark::State& state)
{
    Fixture& f = TheFixture();
    auto* host = f.window->GetPublicPage(3);
    CXListCtrl* list = host->Page()->List();
    CVMgrDevice model;
    // Copied once, before timing starts: the rows are looked up in this copy, and the cost of
    // copying 10,000 devices stays out of the figure.
    CVMgrDevice::GetInstance()->CopyTo(&model);
    for (auto _ : state) {
        list->DeleteAllItems();
        for (int i = 0; i < 100; ++i)
            host->Condition()->AddRow(model, f.records[static_cast<size_t>(i)], i, list);
        // Handles what the new rows have posted to the event loop, so that this work is timed with
        // them.
        QApplication::processEvents();
    }
    state.counters["rows"] = 100;
}
BENCHMARK(BM_ConditionPageRows)->Unit(benchmark::kMillisecond);

void BM_ConditionPageQuery(benchmark::State& state)
{
    Fixture& f = TheFixture();
    // Tells the simulator how many alarms to answer with; the check for 100 rows below depends on
    // it.
    f.sim->ExecuteControl("query alarms 100");
    auto* host = f.window->GetPublicPage(8);
    host->Condition()->SetDeviceIdnos({"20001"});
    double longest = 0;
    for (auto _ : state) {
        host->Condition()->QueryButton()->click();
        // The click runs before the first timed turn, so its own work shows in the benchmark's
        // time but not in max_gap_ms.
        longest = std::max(longest, PumpUntil([&] { return !host->Page()->IsQuerying(); }));
        if (host->Page()->List()->GetItemCount() != 100)
            state.SkipWithError("the page did not get 100 rows");
    }
    state.counters["max_gap_ms"] = longest;
}
// Much of a query is spent waiting and sleeping, which this thread's processor time would miss,
// hence real time.
BENCHMARK(BM_ConditionPageQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeviceInformation10000(benchmark::State& state)
{
    Fixture& f = TheFixture();
    auto* page = static_cast<CDlgStatisticDevInfo*>(f.window->GetKindPage(29));
    std::vector<std::string> idnos;
    for (int n = 1; n <= kDevices; ++n)
        idnos.push_back(std::to_string(20000 + n));
    page->SetDeviceIdnos(idnos);
    for (auto _ : state) {
        page->OnQuery();
        QApplication::processEvents();
    }
    // Read from the list rather than taken from kDevices, so the report shows how many rows were
    // really there.
    state.counters["rows"] = page->List()->GetItemCount();
}
BENCHMARK(BM_DeviceInformation10000)->Unit(benchmark::kMillisecond);

void BM_MileageOf30000Points(benchmark::State& state)
{
    Fixture& f = TheFixture();
    f.sim->ExecuteControl("query points 30000");
    auto* page = static_cast<CDlgStatisticMileageSelect*>(f.window->GetKindPage(46));
    // 1001 is the id of the fixture's first device, the one with number 20001.
    page->SetDevice(1001);
    double longest = 0;
    for (auto _ : state) {
        page->QueryButton()->click();
        longest = std::max(longest, PumpUntil([&] { return !page->IsQuerying(); }));
    }
    state.counters["max_gap_ms"] = longest;
    state.counters["points"] = 30000;
}
BENCHMARK(BM_MileageOf30000Points)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpeedDetailOf30000Points(benchmark::State& state)
{
    Fixture& f = TheFixture();
    f.sim->ExecuteControl("query points 30000");
    auto* page = static_cast<CDlgStatisticSpeedSelect*>(f.window->GetKindPage(28));
    page->SetDevice(1001);
    double longest = 0;
    for (auto _ : state) {
        page->QueryButton()->click();
        // The end of the query is not enough: the page may still be formatting rows, and the count
        // below needs the full list.
        longest = std::max(longest, PumpUntil([&] { return !page->IsQuerying() && !page->IsFormatting(); }));
        if (page->List()->GetItemCount() != 30000)
            state.SkipWithError("not every point listed");
    }
    state.counters["max_gap_ms"] = longest;
    state.counters["rows"] = 30000;
}
BENCHMARK(BM_SpeedDetailOf30000Points)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when the application object is constructed, so this has to come first.
    // A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Loaded before the three options are switched on, so that loading cannot overwrite them, and
    // all of it before the first benchmark builds the window.
    theUIConfig.Load("/nonexistent/ZuqClientUserSet.ini");
    theUIConfig.UI_StatisticControl_LiChengStatistic = 1;
    theUIConfig.UI_StatisticControl_LiCheng_Duration = 1;
    theUIConfig.UI_StatisticControl_SpeedSelectStatistic = 1;
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is a static and would outlive app, but widgets must be gone before the
    // QApplication. The client is then shut down while its server still exists, and the simulator
    // goes after it.
    TheFixture().window.reset();
    VADERID_UnInitialize();
    TheFixture().sim.reset();
    CVMgrDevice::ReleaseInstance();
    return 0;
}
