// The track replay and the map marks against the simulator: a 30,000-point
// track into the point store, a whole track drawn with its list, one replay
// step at 32x, and 1,000 marks reloaded into the marks list and the map's
// user points.
#include "bench/BenchSupport.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/map/CDlgPaneMap.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/track/core/TrackRules.h"
#include "client/track/tests/FakeMapMarkHost.h"
#include "client/track/widgets/CDlgPaneMyMapInfo.h"
#include "client/track/widgets/CDlgPaneTrackNew.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Starts at -1 so that a status of 0 can only have come from the login callback.
std::atomic<int> g_login{-1};
void OnLogin(int status, void*)
{
    g_login = status;
}

// Runs the Qt event loop on the calling thread until done() holds, for at most 120 seconds. The
// condition is tested before the clock, so one that already holds returns true without pumping any
// events.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        // Short enough to add little to a timed wait, yet it keeps the loop from spinning on a
        // full core.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A map that only counts the calls.
class CountingMap : public ITrackMapView {
public:
    long calls = 0;
    // The raised counter doubles as the handle, so the result is non-null and differs from call to
    // call: 1 for a first call, 8 after seven others.
    Track CreateTrack() override { return reinterpret_cast<Track>(++calls); }
    void FreeTrack(Track) override { ++calls; }
    void SetMarkerMaxCount(Track, int) override { ++calls; }
    void AddPoint(Track, const std::string&, const std::string&) override { ++calls; }
    void DrawLine(Track) override { ++calls; }
    // The mask with 0 counts the call and still returns 0, whatever the counter has reached.
    int SetPointIndex(Track, int, int) override { return static_cast<int>(++calls & 0); }
    void AddPointMarker(Track, int, const std::string&, const std::string&, const std::string&, int, int,
                        const std::string&, const std::string&, int) override
    {
        ++calls;
    }
    void SetPointText(Track, int, const std::string&, const std::string&) override { ++calls; }
    void SelectPoint(Track, int) override { ++calls; }
    void ShowPointInfo(Track, int) override { ++calls; }
    void SetCenter(const std::string&, const std::string&) override { ++calls; }
};

// Message boxes answer OK at once: a benchmark never waits on a modal box.
class AnsweringMessageBoxes : public IMessageBoxService {
public:
    int MessageBox(QWidget*, const QString&, MessageButtons) override { return IDOK; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

struct Fixture {
    std::unique_ptr<CSimServer> sim;
    AnsweringMessageBoxes boxes;
    // Declared after boxes because it is given their address: members are built in order and
    // destroyed in reverse, so the boxes outlive the service that points to them.
    CScopedMessageBoxService boxService{&boxes};
    Fixture()
    {
        std::string fleetJson = MakeDemoFleet(10, 10);
        // 1,000 point marks for the reload.
        std::string marks = "\"marks\": [";
        // Adding 100000 keeps six decimals in each longitude, from 114.100000 for mark 0 to
        // 114.100999 for mark 999, so no two marks share a position.
        for (int i = 0; i < 1000; ++i)
            marks += std::string(i ? "," : "") + "{\"name\": \"Mark " + std::to_string(i) +
                     "\", \"type\": 1, \"kind\": 1, \"longitudes\": \"114." + std::to_string(100000 + i) +
                     "\", \"latitudes\": \"22.5\"}";
        marks += "]";
        // Cuts from the opening of the demo's marks array to the first closing bracket after
        // "No-stop zone", that bracket included, which is why the length is end - at + 1. Both
        // texts must occur in the demo JSON for the cut to fall in the right place.
        const size_t at = fleetJson.find("\"marks\": [");
        const size_t end = fleetJson.find(']', fleetJson.find("No-stop zone"));
        fleetJson.replace(at, end - at + 1, marks);
        CSimFleet fleet;
        std::string error;
        fleet.LoadJson(fleetJson, &error);
        sim = std::make_unique<CSimServer>(std::move(fleet));
        sim->Start();
        // Set once here, before any query, for the benchmarks that share this simulator.
        sim->ExecuteControl("query track 30000");
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
        // Registered before the login is started, so that its status cannot arrive without a
        // receiver.
        VADERID_RegLoginMsg(nullptr, &OnLogin);
        VADERID_LoginDirSvr("127.0.0.1", sim->LoginPort(), "", "admin", "123456", 0, 0);
        PumpUntil([] { return g_login == 0; });
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        // The group goes into the model before the device that names it through groupId 1.
        _tagDeviceGroup group{};
        group.groupId = 1;
        group.parentId = -1;
        model->AddGroup(group);
        _tagDeviceInfo info{};
        // The panes select the device by this id, 1001, while the direct track query names the
        // vehicle by the idNo "20001". Both must stay in step with the calls below.
        info.deviceId = 1001;
        std::snprintf(info.name, sizeof(info.name), "Bus 1");
        std::snprintf(info.idNo, sizeof(info.idNo), "20001");
        info.groupId = 1;
        info.online = 1;
        model->AddDevice(info);
    }
};

Fixture& TheFixture()
{
    // Built on the first call and then shared. The benchmarks call this ahead of their timed
    // loops, so starting the simulator and logging in is not measured.
    static Fixture fixture;
    return fixture;
}

struct QueryDone {
    std::atomic<int> state{0};
};

void OnQueryMsg(int type, int, void* user)
{
    // Any non-zero message type ends the wait in BM_TrackIntoStore, as state starts at 0.
    static_cast<QueryDone*>(user)->state = type;
}

void OnPoint(const _IDNTrackPoint* point, void* user)
{
    static_cast<CTrackPointStore*>(user)->Add(point);
}

// 30,000 points (the cap; a span of five days) from the simulator into the
// point store.
void BM_TrackIntoStore(benchmark::State& state)
{
    TheFixture();
    int stored = 0;
    for (auto _ : state) {
        // A new store for each pass, so the count is that of one query and does not add up over
        // passes.
        CTrackPointStore store;
        QueryDone done;
        void* handle = nullptr;
        VADERID_VTOpenVehiTrack(&handle);
        VADERID_VTSetVTrackMsgCB(handle, &done, &OnQueryMsg);
        VADERID_VTSetVTrackDataCB(handle, &store, &OnPoint);
        // The third field is the day of the week and the fourth the day, so this runs from 1 March
        // to 6 March 2026.
        VADERID_SYSTEMTIME begin{2026, 3, 0, 1, 0, 0, 0, 0}, end{2026, 3, 0, 6, 0, 0, 0, 0};
        VADERID_VTStartVehiTrack(handle, "20001", &begin, &end, 2, 0, 0, 0);
        // No Qt events are pumped here, so the message that ends the wait has to arrive without
        // this thread's event loop.
        while (done.state == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The query is stopped and its handle closed while store and done still exist, since the
        // callbacks were given raw pointers to both.
        VADERID_VTStopVehiTrack(handle);
        VADERID_VTCloseVehiTrack(handle);
        stored = store.Count();
    }
    state.counters["points"] = stored;
}
BENCHMARK(BM_TrackIntoStore)->Unit(benchmark::kMillisecond);

void SetSpan(CDlgPaneTrackNew& pane, int hours)
{
    pane.BeginDate()->setDate(QDate(2026, 3, 1));
    pane.BeginTime()->setTime(QTime(0, 0));
    // Adding seconds to a full date and time carries over midnight: 72 hours from 1 March 00:00
    // give 4 March 00:00, which is then split between the two end fields.
    const QDateTime end = QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addSecs(hours * 3600);
    pane.EndDate()->setDate(end.date());
    pane.EndTime()->setTime(end.time());
}

// A whole track (type 1) of the longest span with its list
// (UI_TrackFastInsertList 1): query, points, markers and rows.
void BM_WholeTrackWithList(benchmark::State& state)
{
    TheFixture();
    // A global setting, put back to 0 after the loop so that benchmarks run later do not inherit
    // it.
    theUIConfig.UI_TrackFastInsertList = 1;
    int points = 0;
    for (auto _ : state) {
        // Declared before the pane, which holds its address, so the map is destroyed after it.
        CountingMap map;
        const TrackPaneTimerSeam setTimer = [](int, int) {};
        CDlgPaneTrackNew pane(CClientModel::Process(), &map, setTimer);
        pane.OnInitDialog();
        pane.SetDevice(1001, 0);
        SetSpan(pane, 72);
        pane.TypeBox()->setCurrentIndex(1);
        pane.OnPlay();
        // OnPlay only starts the query; the pane needs events pumped until it is done. This wait
        // lies inside the loop, so the query's time is part of the result.
        PumpUntil([&] { return !pane.IsQuerying(); });
        points = pane.PointCount();
    }
    theUIConfig.UI_TrackFastInsertList = 0;
    state.counters["points"] = points;
}
BENCHMARK(BM_WholeTrackWithList)->Unit(benchmark::kMillisecond)->Iterations(1);

// One replay step at 32x: the point, its marker and its list row.
void BM_ReplayStep32x(benchmark::State& state)
{
    TheFixture();
    CountingMap map;
    // Timer requests are dropped, so the replay moves only when the loop below calls ReplayStep,
    // and no timer tick adds steps of its own.
    const TrackPaneTimerSeam setTimer = [](int, int) {};
    CDlgPaneTrackNew pane(CClientModel::Process(), &map, setTimer);
    pane.OnInitDialog();
    pane.SetDevice(1001, 0);
    SetSpan(pane, 24);
    pane.SpeedBox()->setCurrentIndex(5);
    pane.OnPlay();
    // The first query is finished before the loop starts, so its time does not count towards a
    // step.
    PumpUntil([&] { return !pane.IsQuerying(); });
    const int points = pane.PointCount();
    for (auto _ : state) {
        // Restarts shortly before the end so that each timed step still has a point to move to:
        // with 30,000 points, that is from index 29,998 on. The count is read again each time
        // because a restart runs a new query.
        if (pane.CurrentIndex() >= pane.PointCount() - 2) {
            // The end of the track: the same query replayed from its start.
            state.PauseTiming();
            pane.OnStop();
            pane.OnPlay();
            PumpUntil([&] { return !pane.IsQuerying(); });
            state.ResumeTiming();
        }
        pane.ReplayStep();
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_ReplayStep32x)->Unit(benchmark::kMicrosecond);

// 1,000 marks downloaded again into the marks list and the map's user
// points.
void BM_MarksReload1000(benchmark::State& state)
{
    TheFixture();
    // Outlives the hooks and the pane declared below, because the reload hook captures it by
    // reference.
    CDlgPaneMap map(CClientModel::Process(), CDlgPaneMap::kModeMain);
    map.OnInitDialog();
    int reloads = 0;
    CFakeMapMarkHost hooks;
    hooks.reloadUserPoints = [&] {
        map.ReloadUserPoints();
        // Raised after the map has taken the points, so a wait on this counter also covers the
        // map's share of the work.
        ++reloads;
    };
    CDlgPaneMyMapInfo pane(CClientModel::Process(), hooks);
    pane.OnInitDialog();
    int rows = 0;
    for (auto _ : state) {
        // Taken before the reload is asked for, so a reload that finishes within the call is still
        // seen as new.
        const int before = reloads;
        pane.ReloadMarks();
        PumpUntil([&] { return reloads > before; });
        rows = pane.List()->GetItemCount();
    }
    state.counters["marks"] = rows;
}
BENCHMARK(BM_MarksReload1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Headless by default: the panes draw on the offscreen platform when no
    // platform is asked for, so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the platform is chosen, because Qt reads QT_QPA_PLATFORM here, and before any
    // pane, because widgets need an application. It also takes Qt's own options out of argv before
    // the benchmark library parses the rest.
    QApplication app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Ends the simulator while the application still exists, instead of leaving it to the
    // destruction of statics after main returns. If no benchmark asked for the fixture, this call
    // builds it first.
    TheFixture().sim.reset();
    return 0;
}
