// The device command dialogs at scale: the traffic table asking 1,000
// simulated recorders over the real server client library (every row shown,
// the longest gap between two turns of the event loop printed), and the
// area dialog switching shape with 2,000 map marks. Targets: all rows under
// 2 s with no user-interface stall over 50 ms; a type switch under 100 ms.
#include "CDlgDev3gFlow.h"
#include "CDlgJt808ZoneLine.h"
#include "CSimServer.h"
#include "CVMgrDevice.h"
#include "CVMgrMyMapInfomation.h"
#include "VaderId.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kRecorders = 1000;
constexpr int kMarks = 2000;

struct Simulated {
    std::unique_ptr<CSimServer> sim;
    bool loggedIn = false;
    Simulated()
    {
        SimCompany company;
        company.name = "zuq";
        company.users.push_back({"admin", "123456"});
        company.groups.push_back({1, "Line", -1});
        for (int r = 0; r < kRecorders; ++r) {
            SimDevice device;
            device.id = 1 + r;
            device.name = "R" + std::to_string(r);
            device.idNo = std::to_string(800000 + r);
            device.group = 1;
            device.channels = 4;
            device.type = 0x6001;
            company.devices.push_back(device);
        }
        CSimFleet fleet;
        fleet.AddCompany(std::move(company));
        sim = std::make_unique<CSimServer>(std::move(fleet));
        if (!sim->Start())
            return;
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        static std::atomic<int> status{-1};
        VADERID_RegLoginMsg(nullptr, [](int s, void*) { status = s; });
        VADERID_LoginDirSvr("127.0.0.1", sim->LoginPort(), "zuq", "admin", "123456", 0, 0);
        for (int i = 0; i < 1000 && status != 0; ++i)
            QThread::msleep(10);
        loggedIn = status == 0;
        uint32_t count = 0;
        const std::vector<uint8_t> records = sim->Vehicles().DeviceRecords(&count);
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            model->AddDevice(info);
        }
    }
    ~Simulated()
    {
        VADERID_UnInitialize();
        sim.reset();
    }
};

std::unique_ptr<Simulated> g_sim;

void BM_TrafficTableOfAThousandRecorders(benchmark::State& state)
{
    if (!g_sim)
        g_sim = std::make_unique<Simulated>();
    if (!g_sim->loggedIn) {
        state.SkipWithError("no login");
        return;
    }
    double longestStallMs = 0;
    int rows = 0;
    for (auto _ : state) {
        CDlgDev3gFlowStatistic table;
        CVMgrDevice::GetInstance()->GetAllDevices(&table.m_devices);
        QElapsedTimer total, turn;
        total.start();
        turn.start();
        table.OnInitDialog();
        double stall = turn.nsecsElapsed() / 1e6;
        while (table.List()->topLevelItemCount() < kRecorders && total.elapsed() < 20000) {
            turn.restart();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            stall = std::max(stall, turn.nsecsElapsed() / 1e6);
            QThread::usleep(200);
        }
        rows = table.List()->topLevelItemCount();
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
        const int kind = kinds[i % 4];
        char name[32];
        std::snprintf(name, sizeof(name), "Mark %04d", i);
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
    CDlgJt808ZoneLine dialog;
    dialog.OnInitDialog();
    int next = 0;
    for (auto _ : state) {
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_sim.reset();
    CVMgrDevice::ReleaseInstance();
    return 0;
}
