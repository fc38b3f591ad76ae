// The event pane offscreen over a fake map: running records over 1,024
// monitored vehicles, alarms at the row limit; and the spreadsheet export
// and import of a list of 10,000 rows x 13 columns (two more columns that
// are never written). Target: the export of 10,000 rows under 170 ms.
#include "bench/BenchSupport.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/records/DeviceRecords.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/export/ExcelOperate.h"
#include "client/karvela/StartSettings.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QString>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the spreadsheet export and import of a synthetic table, and the event pane's handling of
// running records, alarms and a bulk add to monitoring, over a map that draws nothing. The table
// computes each cell from its row and column, so no stored data has to be prepared. The pane
// benchmarks share process-wide state, the UI configuration and the device model, so each resets
// both before it builds its own map, event models and pane. The main function creates the Qt
// application before a benchmark runs, prints the timings one benchmark collected itself, and
// releases the singletons last.
class CBenchTable : public QAbstractTableModel {
public:
    CBenchTable(int rows, int columns) : m_rows(rows), m_columns(columns) {}
    // A table has no children: Qt asks with a valid parent for the rows under a cell, and the
    // answer there must be 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column() % 4) {
        case 0:
            return QStringLiteral("京A%1").arg(10000 + index.row());
        case 1:
            return QString::number(index.row() * 13 + index.column());
        case 2:
            return QStringLiteral("2026-03-04 05:%1:%2").arg(index.row() % 60).arg(index.column());
        default:
            return QStringLiteral("Over speed on line %1").arg(index.row() % 97);
        }
    }
    QVariant headerData(int section, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Column %1").arg(section)) : QVariant();
    }

private:
    int m_rows;
    int m_columns;
};

std::string BenchFolder()
{
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string and not
    // a literal.
    std::string templ = QDir::tempPath().toStdString() + "/zuq_bench_excel_XXXXXX";
    return mkdtemp(templ.data()) ? templ : std::string("/tmp");
}

void BM_ExportRows(benchmark::State& state)
{
    CBenchTable table(int(state.range(0)), 13 + 2);
    std::string folder = BenchFolder();
    QString path = QString::fromStdString(folder + "/export.xlsx");
    ExcelOperate excel;
    for (auto _ : state) {
        if (excel.WriteList(&table, QStringLiteral("Bench"), path) != kExcelWritten)
            state.SkipWithError("the export failed");
    }
    // Items are rows, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["target_ms"] = 170;
    QDir(QString::fromStdString(folder)).removeRecursively();
}
BENCHMARK(BM_ExportRows)->Arg(10000)->Unit(benchmark::kMillisecond);

// Import callback: user must point to the long long that BM_ImportRows passes in. It adds the
// length of the first cell in UTF-16 units, so "京A10000" adds 7.
void CountRow(int, int, QString* cells, void* user, int)
{
    *static_cast<long long*>(user) += cells[0].size();
}

void BM_ImportRows(benchmark::State& state)
{
    CBenchTable table(int(state.range(0)), 13 + 2);
    std::string folder = BenchFolder();
    QString path = QString::fromStdString(folder + "/import.xlsx");
    ExcelOperate excel;
    // The workbook is written once, before the timed loop, so only the reading is measured.
    if (excel.WriteList(&table, QStringLiteral("Bench"), path) != kExcelWritten) {
        state.SkipWithError("the export failed");
        return;
    }
    for (auto _ : state) {
        long long total = 0;
        if (excel.ImportExcel(path, CountRow, &total, 0) != 0)
            state.SkipWithError("the import failed");
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    QDir(QString::fromStdString(folder)).removeRecursively();
}
BENCHMARK(BM_ImportRows)->Arg(10000)->Unit(benchmark::kMillisecond);

class CBenchMap : public IMonitorMap {
public:
    std::vector<std::unique_ptr<int>> markers;
    int GetMapKind() override { return 0; }
    bool IsMapReady() override { return true; }
    // The marker is an opaque handle, the address of a heap int, and must not be dereferenced as a
    // _tagVehicleMarker. Each int has its own allocation, so handles stay valid when the vector
    // grows. A vehicle that already has a marker gets the same one back.
    _tagVehicleMarker* AddVehicleMarker(_tagVehicleMarker* existing, CVDvsDevice*, int) override
    {
        if (existing)
            return existing;
        markers.push_back(std::make_unique<int>(0));
        return reinterpret_cast<_tagVehicleMarker*>(markers.back().get());
    }
    // Deleting frees nothing: handles live until the map is destroyed, so the vector grows with
    // each new marker over a whole benchmark.
    void DeleteVehicleMarker(_tagVehicleMarker*) override {}
    void UpdateVehicleMarker(_tagVehicleMarker*, const VehicleMarkerTexts&) override {}
    void SelectVehicleMarker(_tagVehicleMarker*, int) override {}
    void SetVehicleAlarm(_tagVehicleMarker*, int) override {}
    void CenterOnGpsPosition(const std::string&, const std::string&) override {}
    void SetMarkerMenu(_tagVehicleMarker*, const std::string&, const std::vector<std::string>&) override {}
    void ClearAlarmMarking() override {}
};

std::string BenchIdno(int id)
{
    return std::string("B").append(std::to_string(id));
}

void FillModel(int devices)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    // The model is a singleton and still holds the devices of the benchmark before, whose ids
    // would overlap with these.
    model->ClearAll();
    for (int id = 1; id <= devices; ++id) {
        // Zeroed because the texts are copied without their terminator; the zero bytes left behind
        // them end the strings.
        _tagDeviceInfo info{};
        rec::Put<int32_t>(&info, rec::kDevId, id);
        const std::string name = "Bus " + std::to_string(id), idno = BenchIdno(id);
        memcpy(reinterpret_cast<char*>(&info) + rec::kDevName, name.data(), name.size());
        memcpy(reinterpret_cast<char*>(&info) + rec::kDevIdno, idno.data(), idno.size());
        rec::Put<int32_t>(&info, rec::kDevGroupId, -1);
        // Every device is online, which BM_MonitorOnlineAtMapLoad needs to have vehicles to add.
        rec::Put<int32_t>(&info, rec::kDevOnline, 1);
        model->AddDevice(info);
    }
}

// 10,000 running records spread over 1,024 monitored vehicles on the map.
void BM_RunningRecords(benchmark::State& state)
{
    // Back to the defaults, so that a setting of another benchmark, such as the alarm row limit,
    // does not carry over.
    theUIConfig = CUIConfig();
    theUIConfig.reallist_show_status = 1;
    theApp.SetVehiCount(1024);
    FillModel(1024);
    // Declared before the models and the pane, so it is destroyed after them and the pointer given
    // to SetMap stays valid for their lifetime.
    CBenchMap map;
    CEventModels models(CClientModel::Process(), ReadSessionSettings());
    CDlgPaneEvent pane(CClientModel::Process(), models);
    models.Monitors().SetMap(&map);
    pane.Init();
    for (int id = 1; id <= 1024; ++id)
        pane.Models().AddMonitorVehicle(CVMgrDevice::GetInstance()->FindDevice(id), false, false);
    const int records = 10000;
    int n = 0;
    for (auto _ : state) {
        // n runs on across iterations, so vehicles are served in turn without a restart. Records 0
        // and 1,024 both go to vehicle 1, with speedOil 0 and 1024 and longitudes 114000000 and
        // 114001024: successive records of one vehicle always differ in position.
        for (int i = 0; i < records; ++i, ++n) {
            _IDNVehicleRunning* record = GetVehicleRunningObj();
            memset(record, 0, sizeof(*record));
            const std::string idno = BenchIdno(1 + n % 1024);
            memcpy(record->idNo, idno.data(), idno.size());
            record->gps.status1 = 1 | (1u << 7);
            record->gps.speedOil = static_cast<uint32_t>(n % 1200);
            record->gps.longitude = 114000000 + n % 100000;
            record->gps.latitude = 22000000 + n % 100000;
            record->gps.dateTime = 26u | (3u << 6) | (4u << 10);
            pane.Models().OnVehicleRunning(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
    // A rate turned over is time per item, held in seconds: 10,000 records in 50 ms give 0.000005,
    // which the console shows with a micro suffix.
    state.counters["us_per_record"] =
        benchmark::Counter(double(state.iterations() * records),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_RunningRecords)->Unit(benchmark::kMillisecond);

// 10,000 alarms at the row limit of 200.
void BM_AlarmsAtTheLimit(benchmark::State& state)
{
    theUIConfig = CUIConfig();
    theUIConfig.alarmlist_show_rowcount_max = 200;
    theUIConfig.alarmlist_show_status = 1;
    FillModel(1024);
    CBenchMap map;
    CEventModels models(CClientModel::Process(), ReadSessionSettings());
    CDlgPaneEvent pane(CClientModel::Process(), models);
    models.Monitors().SetMap(&map);
    pane.Init();
    const int alarms = 10000;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < alarms; ++i, ++n) {
            auto* record = new _IDNAlarmInfo{};
            const std::string idno = BenchIdno(1 + n % 1024);
            memcpy(record->idNo, idno.data(), idno.size());
            // Types run from 1 to 28 while vehicles run from 1 to 1,024, so the same pair of
            // vehicle and type comes back only after 7,168 alarms.
            record->alarmType = static_cast<uint16_t>(1 + n % 28);
            record->gps.status1 = 1 | (1u << 7);
            record->gps.longitude = 114000000 + n % 100000;
            record->gps.latitude = 22000000 + n % 100000;
            // Ownership passes to the models only when AddAlarm returns true; a refused record is
            // still the caller's to delete.
            if (!pane.Models().AddAlarm(record))
                delete record;
        }
    }
    state.SetItemsProcessed(state.iterations() * alarms);
    // Read after the loop, this shows whether the list was held to its 200 rows.
    state.counters["rows"] = pane.AlarmList()->GetItemCount();
}
BENCHMARK(BM_AlarmsAtTheLimit)->Unit(benchmark::kMillisecond);

// The map's first load adds the fleet's online vehicles to the monitoring
// list, up to its 1,024 (one event of the window's thread): the list's rows,
// the markers and the running subscription, from a fleet of 100,000.
// Target: under 60 ms, so the window's longest gap stays under 100 ms.
std::vector<double> g_addOnlineMs;
void BM_MonitorOnlineAtMapLoad(benchmark::State& state)
{
    theUIConfig = CUIConfig();
    theUIConfig.reallist_show_status = 1;
    theApp.SetVehiCount(1024);
    FillModel(static_cast<int>(state.range(0)));
    CBenchMap map;
    CEventModels models(CClientModel::Process(), ReadSessionSettings());
    CDlgPaneEvent pane(CClientModel::Process(), models);
    models.Monitors().SetMap(&map);
    pane.Init();
    for (auto _ : state) {
        // Timed by hand as well, because main prints the minimum and median of the single runs.
        const auto start = std::chrono::steady_clock::now();
        pane.Models().AddOnlineToMonitor();
        g_addOnlineMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Emptying the list is not part of the measured load, but has to happen before the next
        // iteration, which would otherwise find its vehicles already monitored. The row count is
        // read first, while the rows are still there.
        state.PauseTiming();
        state.counters["rows"] = pane.MonitorList()->GetItemCount();
        pane.Models().RemoveAllFromMonitor(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MonitorOnlineAtMapLoad)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable when the application object is constructed, so it has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Empty when a filter on the command line left that benchmark out.
    if (!g_addOnlineMs.empty()) {
        // Sorting puts the minimum first and the median at size / 2: index 2, the third of five
        // samples.
        std::sort(g_addOnlineMs.begin(), g_addOnlineMs.end());
        std::printf("Online vehicles of 100,000 added to monitoring at the map's load (min / median of %zu): %.1f / "
                    "%.1f ms (target < 60 ms)\n",
                    g_addOnlineMs.size(), g_addOnlineMs.front(), g_addOnlineMs[g_addOnlineMs.size() / 2]);
    }
    // By now the panes and models of the benchmarks are gone, as they were local to them, while
    // the Qt application lives until main returns.
    CVehicleRunning::ReleaseInstance();
    CVMgrDevice::ReleaseInstance();
    return 0;
}
