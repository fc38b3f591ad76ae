// The main map pane under the event pane's monitoring list, the map windows
// that follow the vehicles, and the statistics window's vehicle map:
// offscreen, over the fake of the server client functions and the map
// viewer's stand-in.
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/karvela/CMapLinks.h"
#include "client/karvela/CMapPaneHost.h"
#include "client/karvela/CStatisticServices.h"
#include "client/karvela/StartSettings.h"
#include "client/map/CDlgMapSelectVehicle.h"
#include "client/map/CDlgPaneMap.h"
#include "client/map/CDlgPositionFocus.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/tests/TestRecords.h"
#include "client/services/CMainServices.h"
#include "client/treepane/CDlgPopDevInfo.h"
#include "mapcanvas/CMapCanvas.h"
#include "platform/miravel/map/MiravelMap.h"
#include "testsupport/FakeBrevant.h"

#include <QCoreApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Devices and running records are both made with this text, which is how a record finds its
// vehicle.
std::string Idno(int id)
{
    return "ID" + std::to_string(id);
}

// The event pane's neighbours as far as the map links reach them: a drawn
// region's vehicles go to the search results.
class RegionHost : public IEventPaneHost {
public:
    // Not owned: the fixture sets it in SetUp, before a test draws a region.
    CDlgMapSelectVehicle* results = nullptr;
    void ShowDeviceImage(CVDvsDevice*, const _IDNGpsStatus*) override {}
    void ShowUserLog() override {}
    void AddRegionVehicle(int deviceId, int index) override { ShowRegionVehicle(results, deviceId, index); }
};

// Ties the real panes together without a main window. A test feeds a record to the event models,
// which pass it on to the map through monitorMap and to the map windows through follower; the
// tests then read the canvas, the call log or the windows.
class MapLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global to the process, so each test starts from defaults; otherwise the
        // flash interval one test sets would reach the next.
        theUIConfig = CUIConfig();
        theUIConfig.map_search_vehicle_support = 1;
        theApp.SetVehiCount(10);
        theApp.SetDevOnlineAddGps(0);
        theApp.SetGpsFix(0);
        FakeBrevant::Get().Reset();
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Line 1", -1));
        // Three vehicles enter the model, but none is monitored yet: each test adds the rows it
        // needs, and a vehicle without a row stays available for the negative checks.
        for (int id = 1; id <= 3; ++id)
            model->AddDevice(MakeDevice(id, "Bus " + std::to_string(id), Idno(id), 1, 1, 2));
        map = std::make_unique<CDlgPaneMap>(CClientModel::Process(), CDlgPaneMap::kModeMain);
        map->resize(600, 400);
        map->OnInitDialog();
        monitorMap = std::make_unique<CMonitorMapOnPane>(map.get());
        focusWindow = std::make_unique<CDlgPositionFocus>();
        services.positionFocus = focusWindow.get();
        mapResults = std::make_unique<CDlgMapSelectVehicle>(*model);
        eventHost.results = mapResults.get();
        services.mapSelectVehicle = mapResults.get();
        follower = std::make_unique<CMapWindowsFollower>(&services);
        models = std::make_unique<CEventModels>(CClientModel::Process(), ReadSessionSettings());
        events = std::make_unique<CDlgPaneEvent>(CClientModel::Process(), *models);
        models->Monitors().SetMap(monitorMap.get());
        models->Monitors().AddFollower(follower.get());
        models->Monitors().SetHost(&eventHost);
        events->SetHost(&eventHost);
        events->Init();
        // The host takes the address of the window pointer, not a window; here that pointer stays
        // null.
        host = std::make_unique<CMapPaneHost>(&noWindow, nullptr, *events, nullptr, nullptr);
        map->SetHost(host.get());
        // Cleared last, so a test's log holds only the calls made after the setup.
        MiravelClearMapCallLog();
    }
    void TearDown() override
    {
        // The host refers to the event pane, which goes next, so the map must let go of the host
        // first.
        map->SetHost(nullptr);
        // The event pane was built on the models and goes before them. The windows that were
        // handed devices go before the model releases those devices.
        events.reset();
        models.reset();
        map.reset();
        focusWindow.reset();
        mapResults.reset();
        CVehicleRunning::ReleaseInstance();
        CVMgrDevice::ReleaseInstance();
    }
    static CVDvsDevice* Device(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }
    CMapCanvas* Canvas() { return MiravelMapCanvas(map->GetMap()); }
    // Feeds one running record as if the server had sent it. The position is in millionths of a
    // degree, so 114200000 is 114.2, and minute sets a record time of 08:minute on a fixed day.
    void Running(int id, int lng, int minute)
    {
        // The record comes from the pool and is handed to OnVehicleRunning; it is not given back
        // here.
        _IDNVehicleRunning* record = GetVehicleRunningObj();
        *record = MakeStatus(Idno(id), PackTime(2026, 12, 12, 8, minute, 0), 1);
        record->gps.longitude = lng;
        record->gps.latitude = 22600000;
        events->Models().OnVehicleRunning(record);
    }
    static void Deliver()
    {
        // Runs what is already posted without waiting for timers. The extra rounds leave room for
        // events that a handler posts in turn.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    CMainServices services;
    RegionHost eventHost;
    CZuqClientDlg* noWindow = nullptr;
    std::unique_ptr<CMapPaneHost> host;
    std::unique_ptr<CDlgPositionFocus> focusWindow;
    std::unique_ptr<CDlgMapSelectVehicle> mapResults;
    std::unique_ptr<CDlgPaneMap> map;
    std::unique_ptr<CMonitorMapOnPane> monitorMap;
    std::unique_ptr<CMapWindowsFollower> follower;
    std::unique_ptr<CEventModels> models;
    std::unique_ptr<CDlgPaneEvent> events;
};

} // namespace

TEST_F(MapLinksTest, TheMonitoringListMovesTheMarkersAndFeedsTheMapWindows)
{
    ASSERT_EQ(events->Models().AddMonitorVehicle(Device(1), false, false), 1);
    ASSERT_EQ(events->Models().AddMonitorVehicle(Device(2), false, false), 1);
    EXPECT_EQ(Canvas()->MarkerCount(), 2u);
    EXPECT_EQ(events->Models().CountVehiclesOnMap(), 2);
    focusWindow->SetFocusDevice(Device(1));

    Running(1, 114200000, 30);
    _tagVehicleMarker* marker = nullptr;
    VehicleMarkerTexts texts;
    ASSERT_TRUE(events->GetMonitorMarkerTexts(Device(1), &marker, &texts));
    const CMapCanvas::Marker* onMap = Canvas()->FindMarker(marker->markerId);
    ASSERT_NE(onMap, nullptr);
    EXPECT_NEAR(onMap->pos.lng, 114.2, 1e-6); // moved by the running record
    // The focus window's own map follows device 1 only.
    int focusUpdates = 0;
    // rfind with position 0 only matches at the start of the line, so this counts the lines that
    // begin with this text.
    for (const std::string& line : MiravelMapCallLog())
        focusUpdates += line.rfind("MAP_UpdateMarker 1 114.2", 0) == 0;
    EXPECT_EQ(focusUpdates, 1);
    // The lines of vehicle 1's move would fail the next check if they stayed in the log.
    MiravelClearMapCallLog();
    Running(2, 114300000, 31);
    // The blank after the 1 matters: without it a marker number such as 10 or 12 would match as
    // well.
    for (const std::string& line : MiravelMapCallLog())
        EXPECT_NE(line.rfind("MAP_UpdateMarker 1 ", 0), 0u) << line; // not the followed vehicle

    // A drawn region's vehicles reach the search results through the event
    // pane; running records then keep their time current.
    CDlgPaneMap::RegionSelectCallback(marker->markerId, 1, 1, 1, map.get(), nullptr);
    // The search results are read only after the posted events have run.
    Deliver();
    QTreeWidget* results = mapResults->List();
    ASSERT_EQ(results->topLevelItemCount(), 1);
    EXPECT_TRUE(mapResults->isVisible());
    EXPECT_EQ(results->topLevelItem(0)->text(0), "Bus 1");
    // The time comes from the record sent before the region was drawn, at minute 30.
    EXPECT_EQ(results->topLevelItem(0)->text(2), "2026-12-12 08:30:00");
    Running(1, 114210000, 45);
    // No Deliver() in between: a running record must reach the list within the call itself.
    EXPECT_EQ(results->topLevelItem(0)->text(2), "2026-12-12 08:45:00");

    // The labels the client draws take the row's texts; a device without a
    // row has none.
    IMapPaneHost::MarkerTexts label;
    ASSERT_TRUE(host->MonitorRow(Device(1), &label));
    // The same marker object as the event pane's, not a copy, so pointers are compared.
    EXPECT_EQ(label.record, marker);
    EXPECT_EQ(label.name, "Bus 1");
    EXPECT_FALSE(host->MonitorRow(Device(3), &label));

    // Leaving the list takes the marker off the map.
    events->Models().DropMonitorVehicle(Device(1), false);
    EXPECT_EQ(Canvas()->MarkerCount(), 1u);
    // Always takes row 0, as the rows behind it move up; vehicle 2 is the one left here.
    while (events->Models().GetMonitorRowCount() > 0)
        events->Models().RemoveMonitorRow(0);
    EXPECT_EQ(Canvas()->MarkerCount(), 0u);
}

// The event pane's "map alarm off" takes the alarm marking off every
// vehicle on the main map; an alarm that comes later marks its vehicle
// again.
TEST_F(MapLinksTest, MapAlarmOffTakesTheAlarmMarkingOffEveryVehicle)
{
    theUIConfig.map_flash_interval = 500;
    // The models got their settings in SetUp, so the changed flash interval reaches them only when
    // the settings are read and set again.
    models->SetSettings(ReadSessionSettings());
    // These point at the canvas's own markers, so later checks see their current state without
    // another lookup. The markers must stay on the map for as long as they are used.
    const CMapCanvas::Marker* onMap[2] = {};
    for (int id = 1; id <= 2; ++id) {
        ASSERT_EQ(events->Models().AddMonitorVehicle(Device(id), false, false), 1);
        // Vehicle 1 goes to 114.3 and vehicle 2 to 114.4, so both markers have a position before
        // the alarm.
        Running(id, 114200000 + id * 100000, 30);
        events->Models().RefreshMonitorVehicle(Device(id), 1); // an alarm of the vehicle
        _tagVehicleMarker* marker = nullptr;
        VehicleMarkerTexts texts;
        ASSERT_TRUE(events->GetMonitorMarkerTexts(Device(id), &marker, &texts));
        onMap[id - 1] = Canvas()->FindMarker(marker->markerId);
        ASSERT_NE(onMap[id - 1], nullptr);
        ASSERT_TRUE(onMap[id - 1]->alarm);
    }

    events->OnCommand(CDlgPaneEvent::kCmdMapAlarmOff);
    EXPECT_FALSE(onMap[0]->alarm);
    EXPECT_FALSE(onMap[1]->alarm);

    // Only vehicle 2 gets a new alarm, which shows that the command neither blocks later alarms
    // nor lets one vehicle's alarm mark another.
    events->Models().RefreshMonitorVehicle(Device(2), 1);
    EXPECT_FALSE(onMap[0]->alarm);
    EXPECT_TRUE(onMap[1]->alarm);
}

TEST_F(MapLinksTest, TheStatisticsMapKeepsOneMarkerPerVehicle)
{
    CStatisticServices statistics(CClientModel::Process(), &services, map.get());
    QWidget window;
    std::unique_ptr<IStatisticMapPane> pane = statistics.MakeMapPane(&window);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(services.statisticsMap, nullptr); // the map marks reach it
    auto* statisticsMap = static_cast<CDlgPaneMap*>(services.statisticsMap);
    EXPECT_EQ(statisticsMap->GetMode(), CDlgPaneMap::kModeStatistics);
    EXPECT_EQ(pane->Window(), statisticsMap);
    CMapCanvas* canvas = MiravelMapCanvas(statisticsMap->GetMap());
    ASSERT_NE(canvas, nullptr);

    // An id the model does not know must be ignored, leaving no marker behind.
    pane->AddPlainVehicleMarker(99); // not in the model
    EXPECT_FALSE(pane->HasVehicleMarker());
    pane->AddPlainVehicleMarker(2);
    pane->AddPlainVehicleMarker(2); // again: still one
    EXPECT_EQ(canvas->MarkerCount(), 1u);
    _IDNGpsStatus status = Device(2)->GetStatus().gps;
    // The field counts tenths, so 456 must read 45.6 in the tip.
    status.speedOil = 456;
    const std::string tip = statistics.VehicleTip(2, "114.1", "22.5", "2026-12-12 08:00:00", "", status);
    EXPECT_NE(tip.find("45.6"), std::string::npos) << tip;
    pane->UpdateVehicleMarker(2, "Bus 2", 114.1, 22.5, 90, tip);
    pane->SelectVehicleMarker(2);
    // The marker's id must lead back to the model's own device object, hence the pointer
    // comparison.
    EXPECT_EQ(statisticsMap->GetSelectedDevice(), Device(2));
    ASSERT_EQ(canvas->MarkerCount(), 1u);
    pane->DeleteVehicleMarker(2);
    EXPECT_EQ(canvas->MarkerCount(), 0u);
    EXPECT_FALSE(pane->HasVehicleMarker());
    pane->AddPlainVehicleMarker(3); // left for the pane's end to take off
    // Ending the pane must also clear the pointer in the services, or the map marks would go to a
    // window that is gone. The canvas belongs to that map and is not touched after this.
    pane.reset();
    EXPECT_EQ(services.statisticsMap, nullptr);
}

TEST_F(MapLinksTest, TheFocusWindowShowsItsVehiclesInformation)
{
    {
        // Declared before the window so that it outlives the information pane that uses it.
        const CModelFormatLookup lookup(CClientModel::Process());
        CDlgPositionFocus focus(FocusInfoPane(lookup));
        focus.SetFocusDevice(Device(3));
        // The pane is found by its object name, and the cast then confirms its type.
        auto* info = dynamic_cast<CDlgPaneDevInfo*>(focus.findChild<QWidget*>("CDlgPaneDevInfo"));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetShownDeviceId(), 3);
        // Its row labels are never cut by their column.
        const QTreeWidget* list = info->findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QString label = list->topLevelItem(row)->text(0);
            // Strictly wider than the text, measured in the list's own font, so the check follows
            // whatever font the machine has.
            EXPECT_GT(list->columnWidth(0), list->fontMetrics().horizontalAdvance(label)) << label.toStdString();
        }
    }
}
