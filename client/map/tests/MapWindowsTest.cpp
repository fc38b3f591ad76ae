/*
 * Checks the smaller map windows through the map call log, a result list and address look-ups in
 * map files. The focus window and the search list work on three devices that the fixture puts into
 * the shared model. The address test stands apart: it writes its own map layers and settings into
 * a temporary folder and loads them through the shared configuration.
 */
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/map/CDlgAddrMapInfo.h"
#include "client/map/CDlgMapSelectVehicle.h"
#include "client/map/CDlgPositionFocus.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "platform/miravel/map/MiravelMap.h"

#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace {

class MapWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVMgrDevice::DeviceMap devices;
        for (int id = 1; id <= 3; ++id) {
            _tagDeviceInfo info = MakeDevice(id, "Bus " + std::to_string(id), "ID" + std::to_string(id), 1, 1, 1);
            SetText(&info, rec::kDevSim, "1390000000" + std::to_string(id));
            owned.push_back(std::make_unique<CVDvsDevice>(info));
        }
        // The model gets plain pointers while owned keeps the devices; TearDown empties the model
        // before they are destroyed.
        for (auto& device : owned)
            devices[device->GetId()] = device.get();
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->Merge(devices, {});
        // Device 1 has a valid position; device 2 none.
        _IDNVehicleRunning run = MakeStatus("ID1", PackTime(2026, 12, 12, 8, 30, 5), 1);
        // Positions are stored in millionths of a degree: 114100000 is the 114.100000 that the
        // focus test expects.
        run.gps.longitude = 114100000;
        run.gps.latitude = 22600000;
        model->FindDevice(1)->ApplyStatus(run, false, false);
        MiravelClearMapCallLog();
    }
    void TearDown() override { CVMgrDevice::GetInstance()->ClearAll(); }
    CVDvsDevice* Device(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }
    std::vector<std::unique_ptr<CVDvsDevice>> owned;
};

std::vector<std::string> LogOf(const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : MiravelMapCallLog())
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

} // namespace

// The window follows one device under the fixed marker id 1. Running data of another device must
// not update the marker, and a change of device has to delete the old marker first, as both use
// the same id.
TEST_F(MapWindowsTest, FocusFollowsOneVehicleOnly)
{
    theApp.SetGpsFix(0);
    CDlgPositionFocus focus;
    EXPECT_EQ(focus.SetFocusDevice(Device(1)), 1);
    EXPECT_EQ(focus.windowTitle(), "Bus 1");
    EXPECT_TRUE(focus.IsFocusDevice(1));
    EXPECT_EQ(LogOf("MAP_SetCenterLngLat").front(), "MAP_SetCenterLngLat 114.100000 22.600000");
    const _IDNVehicleRunning run = Device(2)->GetStatus();
    MiravelClearMapCallLog();
    focus.OnVehicleRunning(Device(2), run, "114.2", "22.7", "", "", 0, "", 0, ""); // not followed
    EXPECT_TRUE(LogOf("MAP_UpdateMarker").empty());
    // The map gets the coordinate texts passed in, not the record's position. Heading 90 goes out
    // as sector 2, since 90 / 45 = 2.
    focus.OnVehicleRunning(Device(1), run, "114.2", "22.7", "30", "t", 90, "s", 2, "d");
    EXPECT_EQ(LogOf("MAP_UpdateMarker").back(), "MAP_UpdateMarker 1 114.2 22.7 2 2 30 t s d");
    // Another device: the old marker goes before the new one takes id 1.
    MiravelClearMapCallLog();
    EXPECT_EQ(focus.SetFocusDevice(Device(2)), 1);
    const std::vector<std::string> log = MiravelMapCallLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "MAP_DeleteMarker 1");
    EXPECT_EQ(log[1], "MAP_CreateMarker 1");
    // Device 2 has no position, so either no centre is set or one with two empty texts.
    EXPECT_TRUE(LogOf("MAP_SetCenterLngLat").empty() ||
                LogOf("MAP_SetCenterLngLat").front() == "MAP_SetCenterLngLat  ");
    EXPECT_FALSE(focus.IsFocusDevice(1));
}

// Index 1 empties the list before its row is added; a higher index adds to whatever is there.
// After the closing pair -1, -1 the title shows the count of rows, here 2.
TEST_F(MapWindowsTest, SearchResultsStartOverOnlyWithIndexOne)
{
    CDlgMapSelectVehicle results(*CVMgrDevice::GetInstance());
    results.OnRegionVehicle(1, 1);
    results.OnRegionVehicle(99, 2); // not in the model: skipped
    results.OnRegionVehicle(2, 3);
    results.OnRegionVehicle(-1, -1);
    QTreeWidget* list = results.List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "13900000001");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "2026-12-12 08:30:05");
    EXPECT_EQ(list->topLevelItem(1)->text(2), ""); // no valid position
    EXPECT_TRUE(results.windowTitle().contains("--[2 "));
    results.OnRegionVehicle(3, 2); // an unfinished earlier search appends
    EXPECT_EQ(list->topLevelItemCount(), 3);
    _IDNGpsStatus invalid = Device(1)->GetStatus().gps;
    // With status1 0 the position is invalid and the row keeps its older time; the same record
    // with 1 moves it from 08:30:05 to 09:00:00.
    invalid.status1 = 0;
    invalid.dateTime = PackTime(2026, 12, 12, 9, 0, 0);
    results.UpdateVehicleState(Device(1), invalid, -1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "2026-12-12 08:30:05");
    invalid.status1 = 1;
    results.UpdateVehicleState(Device(1), invalid, -1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "2026-12-12 09:00:00");
    results.OnRegionVehicle(2, 1); // a new search
    EXPECT_EQ(list->topLevelItemCount(), 1);
}

TEST(AddrMapInfo, LayersInOrderAndUnreadableSets)
{
    QTemporaryDir dir;
    auto write = [&](const char* name, const char* feature, double lng, double lat) {
        std::ofstream(dir.path().toStdString() + "/" + name)
            << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":")" << feature
            << R"("},"geometry":{"type":"Point","coordinates":[)" << lng << "," << lat << "]}}]}";
    };
    write("roads.geojson", "Shennan Rd", 114.0, 22.5);
    write("areas.geojson", "Futian", 114.0002, 22.5);
    const std::string gst = dir.path().toStdString() + "/city.gst";
    std::ofstream(gst) << "!GEOSET\r\n\"\\TABLE\\1\\FILE\" = \"roads.geojson\"\r\n"
                          "\"\\TABLE\\2\\FILE\" = \"areas.geojson\"\r\n";
    const std::string ini = dir.path().toStdString() + "/ZuqClientUserSet.ini";
    auto configure = [&](const std::string& path, int count) {
        std::ofstream(ini) << "[UI_ParseAddress]\r\nUI_ParseAddress_Type=2\r\nUI_ParseAddress_MapPath=" << path
                           << "\r\nUI_ParseAddress_FindDistenceMeter=50\r\nUI_ParseAddress_MapLayerCount=" << count
                           << "\r\nUI_ParseAddress_MapLayerName_1=roads\r\nUI_ParseAddress_MapLayerName_2=AREAS\r\n";
        theUIConfig.Load(ini);
    };
    configure(gst, 2);
    CDlgAddrMapInfo map;
    map.OnInitDialog();
    EXPECT_TRUE(map.IsLoaded());
    // The point lies about 10 m from the features, within the 50 m set above. Both layers answer,
    // in the order of their numbers and with nothing between the names; AREAS finds areas without
    // regard to case. At 114.01 the distance is about 1 km and nothing is found.
    EXPECT_EQ(map.GetAddressByLonLat(114.0001, 22.5), "Shennan RdFutian");
    EXPECT_EQ(map.GetAddressByLonLat(114.01, 22.5), "");
    // With a layer count of 0 there is no layer to ask, so the same point gives an empty address.
    configure(gst, 0);
    map.OnInitDialog();
    EXPECT_EQ(map.GetAddressByLonLat(114.0001, 22.5), "");
    std::ofstream(dir.path().toStdString() + "/broken.gst") << "\"\\TABLE\\1\\FILE\" = \"nothing.tab\"\r\n";
    configure(dir.path().toStdString() + "/broken.gst", 2);
    map.OnInitDialog(); // a log line, no exception
    EXPECT_FALSE(map.IsLoaded());
    EXPECT_EQ(map.GetAddressByLonLat(114.0001, 22.5), "");
    // The configuration is shared by the whole process, so the program's own settings are loaded
    // again in place of the temporary ones.
    theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
}
