// Against the simulator: a vehicle in the monitoring list gets the server's
// running records, its marker on the main map moves with them, and the
// device information pane showing it takes its status.
#include "client/core/CZuqClientApp.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/karvela/CMapLinks.h"
#include "client/karvela/StartSettings.h"
#include "client/map/CDlgPaneMap.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/tests/TestRecords.h"
#include "client/treepane/CDlgPopDevInfo.h"
#include "mapcanvas/CMapCanvas.h"
#include "platform/miravel/map/MiravelMap.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"
#include "testsupport/SimLoginSupport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

} // namespace

TEST(MapLinksSim, RunningRecordsMoveTheMonitoredVehiclesMarker)
{
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(20, 6), &error)) << error;
    CSimServer sim(std::move(fleet));
    ASSERT_TRUE(sim.Start());
    VADERID_Initialize2(nullptr);
    VADERID_MCStartWork();
    ASSERT_TRUE(LoginToSimulator(sim.LoginPort()));
    theApp.SetGpsFix(0);
    theApp.SetVehiCount(10);
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->AddGroup(MakeGroup(1, "Line 1", -1));
    model->AddDevice(MakeDevice(1001, "Bus 1-1", "20001", 1, 1, 4)); // online, on a route
    {
        CDlgPaneMap map(CClientModel::Process(), CDlgPaneMap::kModeMain);
        map.resize(600, 400);
        map.OnInitDialog();
        CMonitorMapOnPane monitorMap(&map);
        CEventModels models(CClientModel::Process(), ReadSessionSettings());
        CDlgPaneEvent events(CClientModel::Process(), models);
        models.Monitors().SetMap(&monitorMap);
        const CModelFormatLookup lookup(CClientModel::Process());
        CDlgPaneDevInfo info(lookup);
        info.ShowDevice(model->FindDevice(1001));
        CDevInfoFollower infoFollower(&info);
        models.Monitors().AddFollower(&infoFollower);
        events.Init();
        // As the login session at its start: the subscription's records come
        // to the lists.
        models.StartRunning();
        ASSERT_EQ(events.Models().AddMonitorVehicle(model->FindDevice(1001), false, false), 1);
        ASSERT_TRUE(sim.Data().WaitForSubscribedDevice("20001", 60000, CSimDataService::kRunningSubscription));
        CMapCanvas* canvas = MiravelMapCanvas(map.GetMap());
        auto position = [&]() -> std::pair<double, double> {
            _tagVehicleMarker* marker = nullptr;
            VehicleMarkerTexts texts;
            if (!events.GetMonitorMarkerTexts(model->FindDevice(1001), &marker, &texts) || !marker->markerId)
                return {0, 0};
            const CMapCanvas::Marker* onMap = canvas->FindMarker(marker->markerId);
            return onMap && onMap->placed ? std::make_pair(onMap->pos.lng, onMap->pos.lat) : std::make_pair(0.0, 0.0);
        };
        sim.StartFleetClock(200);
        ASSERT_TRUE(PumpUntil([&] { return position().first != 0; })) << "no running record placed the marker";
        const auto first = position();
        // A bus stands 20 s at a station and two minutes at either end of
        // its line: move the fleet clock past any stop, so the next record
        // puts it elsewhere whatever the time of day the test runs at.
        sim.Vehicles().Advance(150000);
        EXPECT_TRUE(PumpUntil([&] { return position() != first; })) << "the marker did not move";
        // The status rows: time, speed, position, and the status time (the
        // heading's name comes from the language file, not loaded here).
        for (int row : {9, 10, 12, 13, 14})
            EXPECT_FALSE(info.ValueText(row).isEmpty()) << row;
        while (events.Models().GetMonitorRowCount() > 0)
            events.Models().RemoveMonitorRow(0);
    }
    VADERID_UnInitialize();
    CVehicleRunning::ReleaseInstance();
    CVMgrDevice::ReleaseInstance();
}
