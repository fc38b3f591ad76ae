// The device commands at scale: the device picker over 10,000 devices in
// 100 groups (4 channels each), a dropped root filling a text window with
// them, 0x8103 to 1,000 simulated terminals in one one-device-at-a-time run
// over the real server client library, and the check of a 64 MB firmware
// image. Targets: picker under 500 ms, drop under 300 ms, 1,000 sets under
// 5 s, image check under 0.5 s.
#include "bench/BenchSupport.h"
#include "bench/SimulatedDevices.h"
#include "client/controls/CMutiTreeCtrl.h"
#include "client/device/CDeviceRun.h"
#include "client/device/CDlgDevList.h"
#include "client/device/CDlgTextCommand.h"
#include "client/device/JT808Command.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "protocol/UpgradeImage.h"
#include "serverclient/include/VaderId.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// The benchmarks drive the client's own classes directly, without entering Qt's event loop. The
// picker and text-window cases share the process-wide CVMgrDevice, which FillModel fills once. The
// parameter case runs a CDeviceRun over the simulator from Sim(): a row is sent, the library's
// callback leaves the result in a RunState, and a polling loop hands it back to the run on the
// main thread. The image case needs only a temporary file. main makes the QApplication before the
// benchmarks run and ends the simulator and the model while it still exists.
constexpr int kDevices = 10000;
constexpr int kGroups = 100;
constexpr int kTerminals = 1000;

void FillModel()
{
    // Two benchmarks call this, and the benchmark library may enter each of them several times
    // while it settles the iteration count, so the flag lets the merge happen once per process.
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    // The vectors own the objects while the maps hold plain pointers to them, so both vectors must
    // live until Merge has returned.
    std::vector<std::unique_ptr<CVDvsDevice>> devices;
    std::vector<std::unique_ptr<CVDevGroup>> groups;
    CVMgrDevice::DeviceMap deviceMap;
    CVMgrDevice::GroupMap groupMap;
    for (int g = 0; g < kGroups; ++g) {
        _tagDeviceGroup group{};
        group.groupId = g + 1;
        group.parentId = -1;
        std::snprintf(group.name, sizeof(group.name), "Line %d", g + 1);
        groups.push_back(std::make_unique<CVDevGroup>(group));
        groupMap.emplace(g + 1, groups.back().get());
    }
    for (int d = 0; d < kDevices; ++d) {
        _tagDeviceInfo info{};
        info.deviceId = 100000 + d;
        std::snprintf(info.name, sizeof(info.name), "Bus %05d", d);
        std::snprintf(info.idNo, sizeof(info.idNo), "%d", 700000 + d);
        // Devices are dealt to the groups in turn, 100 to each: d = 250 gets the id 100250 and
        // group 1 + 250 % 100 = 51.
        info.groupId = 1 + d % kGroups;
        info.online = 1;
        info.channelCount = 4;
        info.deviceType = 0x6201;
        devices.push_back(std::make_unique<CVDvsDevice>(info));
        deviceMap.emplace(info.deviceId, devices.back().get());
    }
    CVMgrDevice::GetInstance()->Merge(deviceMap, groupMap);
}

void BM_DevListOpens(benchmark::State& state)
{
    FillModel();
    for (auto _ : state) {
        // Copying the model is part of the measured time. The copy is declared before the dialog
        // that points to it, so it is destroyed after the dialog.
        CVMgrDevice copy;
        CVMgrDevice::GetInstance()->CopyTo(&copy);
        CDlgDevList dialog(CClientModel::Process().devices);
        dialog.SetDevManager(&copy);
        dialog.OnInitDialog();
        benchmark::DoNotOptimize(dialog.Tree()->topLevelItemCount());
        dialog.OnCancel();
    }
    state.counters["devices"] = kDevices;
}
BENCHMARK(BM_DevListOpens)->Unit(benchmark::kMillisecond);

void BM_DroppedRootFillsATextWindow(benchmark::State& state)
{
    FillModel();
    for (auto _ : state) {
        CDlgCmdSend window(CClientModel::Process(), 0);
        window.AddDevices(1, 0);
        benchmark::DoNotOptimize(window.Rows().RowCount());
    }
    state.counters["rows"] = kDevices;
}
BENCHMARK(BM_DroppedRootFillsATextWindow)->Unit(benchmark::kMillisecond);

// Made on first use, ended before the application.
// The simulator with 1,000 terminals and the library logged in to it.
std::unique_ptr<SimulatedDevices> g_sim;

SimulatedDevices& Sim()
{
    if (!g_sim)
        g_sim = std::make_unique<SimulatedDevices>(kTerminals, 0x6201, "T", 900000);
    return *g_sim;
}

// Carries one reply from the library's thread to the main one, hence the atomic. The value -1
// means that no reply is waiting.
struct RunState {
    std::atomic<int> code{-1};
    static void OnReply(_IDNMngCmdMsg* message, void* user)
    {
        // The code is read first, because the message must not be touched once it is released.
        static_cast<RunState*>(user)->code = message->errorCode;
        VADERID_MCReleaseMsg(message);
    }
};

void BM_SetParametersOfAThousandTerminals(benchmark::State& state)
{
    SimulatedDevices& sim = Sim();
    if (!sim.loggedIn) {
        state.SkipWithError("no login");
        return;
    }
    const uint8_t block[] = {1, 0, 0, 0, 1, 4, 0, 0, 0, 30};
    CJT808Record record;
    BuildSetParams(block, sizeof(block), &record);
    std::vector<double> perCommandMs;
    for (auto _ : state) {
        // The library gets this object's address with each command, so it has to outlive the run;
        // the polling loop below ends only when the run does.
        RunState reply;
        int errors = 0;
        QElapsedTimer sent;
        // The terminals 900000 on, one row each; every reply is timed.
        class Rows : public IDeviceRunHost {
        public:
            Rows(RunState& reply, QElapsedTimer& sent, const CJT808Record& record, int& errors,
                 std::vector<double>& perCommandMs)
                : m_reply(reply), m_sent(sent), m_record(record), m_errors(errors), m_perCommandMs(perCommandMs)
            {
            }
            int RowCount() override { return kTerminals; }
            // Row, device and idno map one to one: row 7 is device 7 with the idno "900007". The
            // base 900000 must match the one Sim() gives to the simulator.
            int DeviceOfRow(int row) override { return row; }
            std::string IdnoOf(int device) override { return std::to_string(900000 + device); }
            int SendToRow(int, const std::string& idno) override
            {
                // Emptied before the command goes out: the reply may arrive on the other thread
                // before the call returns, and a later reset would wipe it.
                m_reply.code = -1;
                m_sent.start();
                // The call gets a local copy, so the record shared by all rows stays as it was
                // built.
                _tagJT808ConfigData copy = m_record.Data();
                return VADERID_MCConfigData_808(idno.c_str(), &copy, &m_reply, &RunState::OnReply, nullptr);
            }
            void ShowRowResult(int, int code) override
            {
                // Any code but 0 counts as one error. The time runs from just before the send to
                // this point, so it includes the polling delay; 250,000 ns become 0.25 ms.
                m_errors += code != 0;
                m_perCommandMs.push_back(m_sent.nsecsElapsed() / 1e6);
            }
            void RunFinished() override {}

        private:
            RunState& m_reply;
            QElapsedTimer& m_sent;
            const CJT808Record& m_record;
            int& m_errors;
            std::vector<double>& m_perCommandMs;
        } rows(reply, sent, record, errors, perCommandMs);
        CDeviceRun run(rows);
        run.Start();
        // The replies come on the library's thread; the run goes on here.
        while (run.IsRunning()) {
            // The exchange takes the code and empties the slot in one step, before the run sees
            // it. The run may send its next command from inside OnReply, and clearing the slot
            // after that could lose a quick reply.
            if (reply.code.load() >= 0)
                run.OnReply(reply.code.exchange(-1));
            else
                QThread::usleep(20);
        }
        state.counters["errors"] = errors;
    }
    std::sort(perCommandMs.begin(), perCommandMs.end());
    // With 1,000 times this takes index 500 of the sorted list, the upper of the two middle
    // values.
    state.counters["median_ms_per_command"] = perCommandMs.empty() ? 0 : perCommandMs[perCommandMs.size() / 2];
    state.counters["terminals"] = kTerminals;
}
BENCHMARK(BM_SetParametersOfAThousandTerminals)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CheckA64MBImage(benchmark::State& state)
{
    const std::string path = QDir::tempPath().toStdString() + "/zuq_bench_hi3512-zuqmdvr.crc";
    {
        // The block frees the large buffer before timing starts, and the unnamed stream closes at
        // the end of its statement, so the file is complete when the check reads it.
        const std::vector<uint8_t> image = BuildUpgradeImage("V9.9", std::vector<uint8_t>(64u << 20, 0x3c));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    for (auto _ : state) {
        _IDNUpgradeFileInfo info{};
        if (VADERID_GetDevUpgradeFileInfo(path.c_str(), &info) != 0)
            state.SkipWithError("image refused");
        benchmark::DoNotOptimize(info.kindCode);
    }
    std::remove(path.c_str());
    // Counts 64 MiB, or 67,108,864 bytes, per iteration: the content passed to BuildUpgradeImage.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_CheckA64MBImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable when the application is constructed, so it is set first. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // As a global, the simulator would otherwise live until after main returns, when the
    // application is already gone.
    g_sim.reset();
    CVMgrDevice::ReleaseInstance();
    return 0;
}
