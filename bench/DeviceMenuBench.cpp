// The device tree's menu, the device-state lists and the channel groups:
// planning a device's menu; filling the damaged-device and disk-alarm lists
// of 10,000 devices; loading, saving and showing 500 channel groups of 16
// entries each.
// Targets: a menu planned under 0.5 ms; each list filled under 300 ms;
// groups loaded, saved and shown each under 50 ms.
#include "bench/BenchSupport.h"
#include "client/core/CUIConfig.h"
#include "client/mainwindow/CDlgPaneChannelGroup.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/DevInfoRows.h"
#include "client/model/DeviceMenuPlan.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The list benchmarks read the process-wide device model that FillModel builds, while the menu
// benchmark needs only a configuration and a menu state. The three group benchmarks go through
// Groups(), which fills that model and writes one group file into a temporary folder on first use.
// They share the CMgrChannelGroup singleton, so the saving and showing cases load the file
// themselves if the groups are not there yet. That way each benchmark can run alone or in any
// order.
constexpr int kDevices = 10000;
constexpr int kGroups = 500;
constexpr int kEntries = 16;

// 10,000 devices of 4 channels in 100 groups; every seventh damaged, every
// fifth with a hard-disk error in its status.
void FillModel()
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    // The device count serves as the sign that the model is already filled; with any other count
    // it is emptied and built anew.
    if (model->GetDeviceCount() == kDevices)
        return;
    model->ClearAll();
    for (int d = 0; d < kDevices; ++d) {
        _tagDeviceInfo info{};
        info.deviceId = 100000 + d;
        std::snprintf(info.name, sizeof(info.name), "Bus %05d", d);
        std::snprintf(info.idNo, sizeof(info.idNo), "%d", 700000 + d);
        std::snprintf(info.company, sizeof(info.company), "City Bus %d", d % 7);
        info.groupId = 1 + d % 100;
        info.online = d % 3 != 0;
        info.channelCount = 4;
        model->AddDevice(info);
    }
    for (int d = 0; d < kDevices; ++d) {
        // The second pass looks up each device by the id it was added under and gives it a service
        // record and a status.
        CVDvsDevice* device = model->FindDevice(100000 + d);
        _tagVehicleOnline service{};
        // Marks devices 0, 7, 14 and so on, 1,429 of the 10,000.
        service.damageState = d % 7 == 0 ? 2 : 1;
        service.duration = d * 60;
        device->SetServiceRecord(service);
        _IDNVehicleRunning status{};
        // Must be the same number that the device was added with above.
        std::snprintf(status.idNo, sizeof(status.idNo), "%d", 700000 + d);
        status.gps.dateTime = 24u | (6u << 6) | (1u << 10);
        // The two values differ only in their top two bits. Devices 0, 5, 10 and so on get the
        // first one, 2,000 in all.
        status.gps.status1 = d % 5 == 0 ? 0x80000101u : 0x40000101u;
        device->ApplyStatus(status, false, false);
    }
}

void BM_PlanDeviceMenu(benchmark::State& state)
{
    // Configuration and state are built outside the loop, so only the planning is timed. The two
    // switches turn on optional parts of the menu.
    CUIConfig config;
    config.UI_DevTreeControl_MenuDevMaintenanceManage = 1;
    config.UI_DevTreeControl_MenuItemUserDef = 1;
    devmenu::MenuState menu;
    menu.kind = devmenu::ItemKind::Device;
    for (auto _ : state) {
        devmenu::MenuPlan plan = devmenu::PlanMenu(menu, config);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanDeviceMenu)->Unit(benchmark::kMicrosecond);

void BM_DamagedList10000(benchmark::State& state)
{
    FillModel();
    CVMgrDevice& model = *CVMgrDevice::GetInstance();
    for (auto _ : state) {
        auto rows = devinfo::DamagedRows(model, -1);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_DamagedList10000)->Unit(benchmark::kMillisecond);

void BM_DiskAlarmList10000(benchmark::State& state)
{
    FillModel();
    CVMgrDevice& model = *CVMgrDevice::GetInstance();
    for (auto _ : state) {
        auto rows = devinfo::DiskAlarmRows(model, -1, {});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_DiskAlarmList10000)->Unit(benchmark::kMillisecond);

// Prepares the group file for the three group benchmarks. The QTemporaryDir member deletes the
// folder with its contents when the fixture is destroyed, so the fixture has to live as long as
// the path is in use.
struct GroupFixture {
    QTemporaryDir dir;
    std::string path;
    GroupFixture()
    {
        // The entries below refer to devices by id, so the model has to hold them.
        FillModel();
        path = (dir.path() + "/GroupInfo.ini").toStdString();
        CMgrChannelGroup* groups = CMgrChannelGroup::GetInstance();
        groups->Clear();
        groups->SetFilePath(path);
        std::list<_tagChannelGroup> list;
        for (int g = 0; g < kGroups; ++g) {
            _tagChannelGroup group;
            group.nameAnsi = "Group " + std::to_string(g);
            // Four entries in a row name the four channels of one device, so a group covers four
            // devices. For g = 2 and e = 5 the device is 100000 + 37 / 4 = 100009 and the channel
            // is 1. The last group ends at device 101999, so the modulo never wraps with these
            // sizes.
            for (int e = 0; e < kEntries; ++e)
                group.entries.push_back({100000 + (g * kEntries + e) / 4 % kDevices, e % 4});
            list.push_back(std::move(group));
        }
        // The list is serialized straight to the file and not put into the manager, which stays
        // empty until a benchmark calls Load.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const std::string bytes = CMgrChannelGroup::Serialize(list);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
};

GroupFixture& Groups()
{
    // A local static is constructed on the first call only, so the setup runs once, and the folder
    // remains until the program exits.
    static GroupFixture fixture;
    return fixture;
}

void BM_LoadGroups(benchmark::State& state)
{
    Groups();
    CMgrChannelGroup* groups = CMgrChannelGroup::GetInstance();
    for (auto _ : state) {
        // Emptying the manager is part of the timed work, and lets each pass load into an empty
        // list.
        groups->Clear();
        groups->Load();
        benchmark::DoNotOptimize(groups->GetGroupCount());
    }
    state.counters["groups"] = groups->GetGroupCount();
}
BENCHMARK(BM_LoadGroups)->Unit(benchmark::kMillisecond);

void BM_SaveGroups(benchmark::State& state)
{
    Groups();
    CMgrChannelGroup* groups = CMgrChannelGroup::GetInstance();
    // With a benchmark filter the loading case may not have run, and the save would then time an
    // empty list.
    if (groups->GetGroupCount() != kGroups) {
        groups->Clear();
        groups->Load();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(groups->Save());
}
BENCHMARK(BM_SaveGroups)->Unit(benchmark::kMillisecond);

void BM_ShowGroups(benchmark::State& state)
{
    Groups();
    CMgrChannelGroup* groups = CMgrChannelGroup::GetInstance();
    if (groups->GetGroupCount() != kGroups) {
        groups->Clear();
        groups->Load();
    }
    // One tree serves all iterations, so from the second on the fill meets a tree that was filled
    // before.
    QTreeWidget tree;
    const CClientModel model = CClientModel::Process();
    for (auto _ : state) {
        FillChannelGroupTree(&tree, model);
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
}
BENCHMARK(BM_ShowGroups)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which picks its platform on construction. The default lets
    // the benchmark run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both singletons are released while the application still exists, the groups before the
    // devices that their entries name.
    CMgrChannelGroup::ReleaseInstance();
    CVMgrDevice::ReleaseInstance();
    return 0;
}
