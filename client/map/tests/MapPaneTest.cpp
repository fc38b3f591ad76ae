/*
 * Runs a real map pane against a fake host and checks the log of map calls, the canvas they build
 * and what the host was asked to do. The fixture fills the process-wide device model and empties
 * it after each test. The tests play the map's part by calling the pane's static callbacks
 * directly. Menu choices and finished drawings are posted by those callbacks, so a test calls
 * Deliver before it looks at their effect. Where timer work is tested, a fake clock is advanced
 * and the timers are pumped by hand.
 */
#include "base/TickClock.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/map/CDlgPaneMap.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/tests/TestRecords.h"
#include "client/services/IPreviewPane.h"
#include "mapcanvas/CMapCanvas.h"
#include "platform/miravel/map/MiravelMap.h"
#include "platform/ui/CClockTimers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a mark in its raw layout. The two coordinate lists, at 304 and 2304, have 2,000 bytes
// each and are cut at 1,999, so the zeroed record keeps a terminator. The name at 4 is copied
// without a limit and has to stay under 300 bytes, or it runs into the longitudes.
_tagMyMapInfo MakeMark(const std::string& name, int kind, const std::string& lngs, const std::string& lats)
{
    _tagMyMapInfo mark{};
    memcpy(mark.raw + 4, name.data(), name.size());
    memcpy(mark.raw + 304, lngs.data(), std::min<size_t>(lngs.size(), 1999));
    memcpy(mark.raw + 2304, lats.data(), std::min<size_t>(lats.size(), 1999));
    memcpy(mark.raw + 4304, "00FF00", 6);
    memcpy(mark.raw + 4316, &kind, 4);
    const int type = kind == 1 ? 1 : 5;
    memcpy(mark.raw, &type, 4);
    return mark;
}

// The device tree as the map's host names it: the posts it took.
class TreeRecorder : public QObject {
public:
    int pointsLoaded = 0;
    void OnPosted(MapPointsLoaded) { ++pointsLoaded; }
    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }
};

// The windows around the pane: what it asked of them.
class FakeMapPaneHost : public IMapPaneHost {
public:
    IPreviewPane* preview = nullptr;
    TreeRecorder* tree = nullptr;
    std::vector<std::string> messages;
    std::vector<std::pair<int, int>> region;
    std::vector<int> infoOpened;
    std::vector<int> allChannels;
    std::vector<_tagMyMapInfo> drawnMarks;

    int Layout() override { return 0; }
    void RunCommand(int) override {}
    bool PreviewShown() override { return true; }
    IPreviewPane* Preview() override { return preview; }
    void PreviewAllChannels(CVDvsDevice* device) override { allChannels.push_back(device->GetId()); }
    void TalkBack(CVDvsDevice*) override {}
    void DeviceInfo(CVDvsDevice* device) override { infoOpened.push_back(device->GetId()); }
    void ParamConfig(CVDvsDevice*) override {}
    void Upgrade(CVDvsDevice*) override {}
    void TrackReplay(CVDvsDevice*) override {}
    CPostTarget<MapPointsLoaded> DeviceTree() override { return tree; }
    void AddDrawnMark(const _tagMyMapInfo& mark) override { drawnMarks.push_back(mark); }
    void RegionVehicle(int id, int index) override { region.push_back({id, index}); }
    bool MonitorRow(CVDvsDevice*, MarkerTexts*) override { return false; }
    std::string MarkerTip(CVDvsDevice*) override { return {}; }
    bool ShowMessage(const std::string& text) override
    {
        messages.push_back(text);
        return true;
    }
};

// The devices belong to owned, while the model gets plain pointers to them. TearDown therefore
// empties the model before the members are destroyed, and drops the pane first, while its host and
// devices still exist.
class MapPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theUIConfig.map_search_vehicle_support = 1;
        theUIConfig.monitor_auto_center = 1;
        theUIConfig.map_custom_object_display = 1; // points only
        theApp.SetGpsFix(0);
        CVMgrDevice::DeviceMap devices;
        // The last argument is the channel count: device 1 has one channel, device 2 two and
        // device 3 three, which the menu tests count on.
        for (int id = 1; id <= 3; ++id)
            owned.push_back(std::make_unique<CVDvsDevice>(
                MakeDevice(id, "Bus " + std::to_string(id), "ID" + std::to_string(id), 1, 1, id)));
        for (auto& device : owned)
            devices[device->GetId()] = device.get();
        CVMgrDevice::GetInstance()->Merge(devices, {});
        pane = std::make_unique<CDlgPaneMap>(CClientModel::Process(), CDlgPaneMap::kModeMain);
        pane->resize(600, 400);
        pane->SetHost(&host);
        pane->OnInitDialog();
        // The pane's own start-up calls are dropped, so a test's log holds only what it caused
        // itself.
        MiravelClearMapCallLog();
    }
    void TearDown() override
    {
        pane.reset();
        CVMgrMyMapInfomation::GetInstance()->SetMapTabList({});
        CVMgrDevice::GetInstance()->ClearAll();
    }
    CVDvsDevice* Device(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }
    CMapCanvas* Canvas() { return MiravelMapCanvas(pane->GetMap()); }
    // Returns the logged calls that start with the prefix, in call order, so back() is the latest
    // one.
    std::vector<std::string> Log(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& line : MiravelMapCallLog())
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // Runs the handlers of the events posted so far; the tests have no running event loop that
    // would do it.
    static void Deliver() { QCoreApplication::sendPostedEvents(); }

    std::vector<std::unique_ptr<CVDvsDevice>> owned;
    FakeMapPaneHost host;
    std::unique_ptr<CDlgPaneMap> pane;
    std::vector<std::string>& messages = host.messages;
    std::vector<std::pair<int, int>>& region = host.region;
    std::vector<int>& infoOpened = host.infoOpened;
    std::vector<_tagMyMapInfo>& drawnMarks = host.drawnMarks;
};

// A preview pane that records where a channel was put.
class FakePreview : public IPreviewPane {
public:
    int playingCell = -1;   // the current page's cell that plays the channel
    bool elsewhere = false; // plays on another page only
    bool freeCell = true;
    bool coverAnswer = false;
    std::string played; // "free", "selected" or empty
    int asked = 0;
    IPreviewPage* GetPage(int) override { return nullptr; }
    std::string GetSelectedCellTitle() override { return {}; }
    void UpdateSplitButtonsAll() override {}
    void SetDeviceCellTitle(CVDvsDevice*, const std::string&) override {}
    void RevalidateCells() override {}
    bool PlayInFreeCell(int, int, bool) override
    {
        if (freeCell)
            played = "free";
        return freeCell;
    }
    void StopChannelAll(int, int) override {}
    // True for a channel on this page or another. FindCell tells the two apart: cell 2 gives 2 and
    // true, another page gives -1 and false.
    bool IsChannelPlaying(int, int, int) override { return playingCell >= 0 || elsewhere; }
    bool FindCell(int, int, bool, int* cell) override
    {
        *cell = playingCell;
        return playingCell >= 0;
    }
    void PlayInSelectedCell(int, int, bool) override { played = "selected"; }
    bool AskVideoCover() override
    {
        ++asked;
        return coverAnswer;
    }
};

} // namespace

// The item for all channels comes only with two or more channels: device 1 has one item in menu 0,
// device 2 has 2 + 1 = 3. A plain marker gets no channel menu.
TEST_F(MapPaneTest, MenusFollowTheChannelCount)
{
    _tagVehicleMarker* one = nullptr;
    _tagVehicleMarker* two = nullptr;
    _tagVehicleMarker* plain = nullptr;
    EXPECT_EQ(pane->AddVehicleMarker(&one, Device(1), 0), 1);
    EXPECT_EQ(pane->AddVehicleMarker(&two, Device(2), 0), 1);
    EXPECT_EQ(pane->AddPlainVehicleMarker(&plain, Device(3)), 1);
    EXPECT_EQ(one->markerId, reinterpret_cast<intptr_t>(one));
    EXPECT_EQ(Canvas()->FindMarker(one->markerId)->menus[0].items.size(), 1u); // no "all channels"
    EXPECT_EQ(Canvas()->FindMarker(two->markerId)->menus[0].items.size(), 3u); // CH1, CH2, all
    EXPECT_EQ(Canvas()->FindMarker(two->markerId)->menus[2].items.size(), 4u);
    EXPECT_FALSE(Canvas()->FindMarker(two->markerId)->menus[1].hasItems);
    EXPECT_FALSE(Canvas()->FindMarker(plain->markerId)->menus[0].exists);
    _tagVehicleMarker* unknown = nullptr;
    // Without a device the call answers 0 yet still hands out a record, with marker id 0. The
    // caller has to delete it like the others, as the loop below does.
    EXPECT_EQ(pane->AddVehicleMarker(&unknown, nullptr, 0), 0);
    ASSERT_NE(unknown, nullptr); // still the caller's
    EXPECT_EQ(unknown->markerId, 0);
    for (auto* record : {one, two, plain, unknown})
        pane->DeleteVehicleMarker(record);
    EXPECT_EQ(Canvas()->MarkerCount(), 0u);
}

// A sector is 45 degrees wide and centred on its direction, so the borders lie at 22.5, 67.5 and
// so on. 22 still belongs to sector 0 and 23 to 1; 337 is below 337.5 and stays in 7, while 338
// wraps round to 0.
TEST_F(MapPaneTest, HeadingSectorsAndRulerTexts)
{
    const std::pair<int, int> sectors[] = {{0, 0}, {22, 0}, {23, 1}, {337, 7}, {338, 0}, {359, 0}, {90, 2}};
    for (auto [degrees, sector] : sectors)
        EXPECT_EQ(CDlgPaneMap::HeadingSector(degrees), sector) << degrees;
    struct {
        const char* metres;
        int unit;
        const char* text;
    } rulers[] = {{"1609", 3, "1.00 mile"}, {"1609", 1, "1.61 km"}, {"12.5", 2, "12.50 m"}, {"999.9", 0, "1.00 km"}};
    for (auto& r : rulers)
        EXPECT_EQ(CDlgPaneMap::FormatRulerDistance(r.metres, r.unit), r.text);
    // 999.9 counts as 999 whole metres: "1.00 km" only by rounding 0.999.
}

TEST_F(MapPaneTest, UpdatesPlaceConvertAndSelect)
{
    _tagVehicleMarker* record = nullptr;
    pane->AddVehicleMarker(&record, Device(1), 0);
    pane->UpdateVehicleMarker(record, "", "114.1", "22.6", "60", "t", 337, "short", 2, "long");
    // The heading goes out as its sector: 337 becomes 7. The icon state 2 follows it, then speed,
    // time and the two texts.
    EXPECT_EQ(Log("MAP_UpdateMarker").back(),
              "MAP_UpdateMarker " + std::to_string(record->markerId) + " 114.1 22.6 7 2 60 t short long");
    // The second argument 1 toggles: it selects an unselected marker and clears a selected one.
    // With 0 the marker ends up selected in either case.
    pane->SelectVehicleMarker(record, 1);
    EXPECT_TRUE(Device(1)->IsMapSelected());
    EXPECT_EQ(Log("MAP_SelectMarker").back(), "MAP_SelectMarker " + std::to_string(record->markerId) + " 1");
    pane->SelectVehicleMarker(record, 0); // stays selected, centres again
    EXPECT_EQ(pane->GetSelectedDevice(), Device(1));
    pane->SelectVehicleMarker(record, 1); // toggles off
    EXPECT_EQ(Log("MAP_SelectMarker").back(), "MAP_SelectMarker 0 0");
    EXPECT_EQ(pane->GetSelectedDevice(), nullptr);
    EXPECT_FALSE(Device(1)->IsMapSelected());
    pane->SelectVehicleMarker(record, 0);
    CDlgPaneMap::RegionSelectCallback(0, 0, 0, 0, pane.get(), nullptr); // the empty map
    EXPECT_EQ(pane->GetSelectedDevice(), nullptr);
    EXPECT_EQ(Log("MAP_SelectMarker").back(), "MAP_SelectMarker -1 0");

    // A marker that could not be placed is placed by the next update.
    _tagVehicleMarker* late = new _tagVehicleMarker{2, 0, 0};
    // The record still has marker id 0, so this update has to create the marker; a non-zero id
    // afterwards is the proof.
    pane->UpdateVehicleMarker(late, "", "114.2", "22.7", "", "", 0, "", 0, "");
    EXPECT_NE(late->markerId, 0);
    pane->DeleteVehicleMarker(late);
    pane->DeleteVehicleMarker(record);
}

// The map reports a region vehicle by vehicle, with the count and an index from 1. When the index
// reaches the count, here 3 of 3, the pane adds the pair -1, -1, which tells the receiver that the
// list is complete.
TEST_F(MapPaneTest, RegionReportsEveryVehicleThenTheEnd)
{
    _tagVehicleMarker* records[3];
    for (int i = 0; i < 3; ++i)
        pane->AddVehicleMarker(&records[i], Device(i + 1), 0);
    for (int i = 1; i <= 3; ++i)
        CDlgPaneMap::RegionSelectCallback(records[i - 1]->markerId, 1, 3, i, pane.get(), nullptr);
    EXPECT_EQ(region, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {-1, -1}}));
    // With the second argument 0 the same callback stands for a single click, which selects the
    // vehicle.
    CDlgPaneMap::RegionSelectCallback(records[1]->markerId, 0, 1, 0, pane.get(), nullptr); // a click
    EXPECT_EQ(pane->GetSelectedDevice(), Device(2));
    for (auto* record : records)
        pane->DeleteVehicleMarker(record);
}

// The menu callback only posts a message; the marker id is resolved when the message is delivered.
// A message that outlives its marker must therefore find nothing, or a live marker that has the
// same id by now.
TEST_F(MapPaneTest, ALateMenuClickForADeletedMarkerIsDropped)
{
    _tagVehicleMarker* record = nullptr;
    pane->AddVehicleMarker(&record, Device(1), 0);
    const intptr_t id = record->markerId;
    CDlgPaneMap::MarkerMenuCallback(id, 2, 0, pane.get());
    Deliver();
    EXPECT_EQ(infoOpened, std::vector<int>{1});
    CDlgPaneMap::MarkerMenuCallback(id, 2, 0, pane.get());
    pane->DeleteVehicleMarker(record); // deleted while the message waits
    _tagVehicleMarker* other = nullptr;
    pane->AddVehicleMarker(&other, Device(3), 0); // may reuse the address
    Deliver();
    // The allocator decides which case occurs. With a new address the waiting click finds no
    // marker and the count stays 1; with the old address it opens the window of device 3 and the
    // count is 2.
    EXPECT_EQ(infoOpened.size(), other->markerId == id ? 2u : 1u);
    if (other->markerId == id) {
        EXPECT_EQ(infoOpened.back(), 3); // the live marker's own device, never a freed record
    }
    pane->DeleteVehicleMarker(other);
}

// The callback's first argument is the drawing tool: 3 and 6 give marks of type 5 and 6, 5 gives
// the ruler text, and 9 gives neither.
TEST_F(MapPaneTest, DrawingsBecomeMarksAndTheRulerAMessage)
{
    theUIConfig.map_distance_unit = 3;
    std::string longList;
    // Each value takes 11 bytes, so the loop ends at 191 values or 2,101 bytes, more than a mark's
    // list can hold. Of whole values, 181 or 1,991 bytes fit into the 1,999.
    while (longList.size() < 2100)
        longList += "114.123456,";
    CDlgPaneMap::TabTypeEndCallback(3, longList.c_str(), "22.1,22.2,22.3,", pane.get());
    CDlgPaneMap::TabTypeEndCallback(5, "1609", "", pane.get());
    CDlgPaneMap::TabTypeEndCallback(6, "1,2,", "3,4,", pane.get());
    CDlgPaneMap::TabTypeEndCallback(9, "1,", "2,", pane.get()); // nothing
    Deliver();
    ASSERT_EQ(drawnMarks.size(), 2u);
    int type = 0;
    memcpy(&type, drawnMarks[0].raw, 4);
    EXPECT_EQ(type, 5);
    const std::string list(reinterpret_cast<const char*>(drawnMarks[0].raw + 304));
    EXPECT_LE(list.size(), 1999u);
    EXPECT_EQ(list.back(), ','); // cut after a whole value
    memcpy(&type, drawnMarks[1].raw, 4);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(messages, std::vector<std::string>{"1.00 mile"});
    EXPECT_EQ(Log("MAP_ReleaseMapTab").size(), 4u);
}

TEST_F(MapPaneTest, UserPointsFollowTheDisplayFilterAndArriveWhole)
{
    std::string lngs, lats;
    for (int i = 0; i < 150; ++i) {
        lngs += "114." + std::to_string(100000 + i) + ",";
        lats += "22." + std::to_string(100000 + i) + ",";
    }
    CVMgrMyMapInfomation::MarkMap marks;
    marks["Depot"] = MakeMark("Depot", 1, "114.05", "22.55");
    marks["Zone"] = MakeMark("Zone", 3, lngs, lats); // kind 3: its bit is clear
    CVMgrMyMapInfomation::GetInstance()->SetMapTabList(marks);
    pane->ReloadUserPoints();
    // The fake clock is in place before the timer is set, so the 500 ms are counted on it and the
    // jump of 600 makes the timer due without waiting. PumpTimers then runs the handler that loads
    // the points.
    CFakeClock clock;
    CScopedClock scoped(&clock);
    pane->Timers().SetTimer(1, 500);
    clock.Advance(600);
    pane->PumpTimers();
    // A hidden point keeps its entry with a null record, so at() finds Zone in both states.
    ASSERT_EQ(pane->UserPoints().size(), 2u);
    EXPECT_NE(pane->UserPoints().at("Depot"), nullptr);
    EXPECT_EQ(pane->UserPoints().at("Zone"), nullptr); // created, then deleted at once
    // An explicit request shows the point even though the display filter hides its kind.
    pane->ShowUserPoint("Zone", 1);
    ASSERT_NE(pane->UserPoints().at("Zone"), nullptr);
    const std::string set = Log("MAP_SetUserPoint 3").back();
    EXPECT_NE(set.find(lngs.substr(0, lngs.size() - 1)), std::string::npos); // the whole list, over 1,500 bytes
    EXPECT_GT(lngs.size(), 1500u);
    pane->ShowUserPoint("Zone", 0);
    EXPECT_EQ(pane->UserPoints().at("Zone"), nullptr);
}

// The tree counts across both passes: the first, with the setting off, must leave 0, and the
// second brings the count to 1. The message is posted, so the count is compared only after
// Deliver.
TEST_F(MapPaneTest, LoadedPointsTellTheDeviceTreeOnlyWhenEveryVehicleIsShown)
{
    TreeRecorder tree;
    host.tree = &tree;
    CFakeClock clock;
    CScopedClock scoped(&clock);
    const int kept = theUIConfig.position_all_vehicle_support;
    for (const int all : {0, 1}) {
        theUIConfig.position_all_vehicle_support = all;
        pane->Timers().SetTimer(1, 500);
        clock.Advance(600);
        pane->PumpTimers();
        Deliver();
        EXPECT_EQ(tree.pointsLoaded, all) << all;
    }
    theUIConfig.position_all_vehicle_support = kept;
    // The tree is local to this test while the host belongs to the fixture, so the pointer is
    // cleared before the tree goes away.
    host.tree = nullptr;
}

// New channel names replace the menu instead of adding to it. From 2 channels and 3 items it goes
// to 3 names and 4 items, then to 1 name and 1 item, as a single channel gets no item for all.
TEST_F(MapPaneTest, ADeviceBlockRebuildsTheChannelMenuWhole)
{
    _tagVehicleMarker* record = nullptr;
    pane->AddVehicleMarker(&record, Device(2), 0);
    pane->SetMarkerChannels(record, "Bus two", {"Front", "Door", "Rear"});
    const CMapCanvas::Marker* marker = Canvas()->FindMarker(record->markerId);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->menus[0].exists);
    ASSERT_EQ(marker->menus[0].items.size(), 4u); // three channels and "all channels"
    EXPECT_EQ(marker->menus[0].items.at(1), QString("Door"));
    EXPECT_EQ(marker->menus[2].items.size(), 4u); // the other menus stay
    pane->SetMarkerChannels(record, "Bus two", {"Front"});
    EXPECT_EQ(Canvas()->FindMarker(record->markerId)->menus[0].items.size(), 1u);
    _tagVehicleMarker* plain = nullptr;
    pane->AddPlainVehicleMarker(&plain, Device(3));
    pane->SetMarkerChannels(plain, "Bus three", {"A", "B"}); // no menus on a plain marker
    EXPECT_FALSE(Canvas()->FindMarker(plain->markerId)->menus[0].exists);
    pane->SetMarkerChannels(nullptr, "x", {"A"});
    pane->DeleteVehicleMarker(record);
    pane->DeleteVehicleMarker(plain);
}

// Walks through the order of choices for a channel picked in the menu. A channel that already
// plays only brings a message; else a free cell is used; else the selected cell may be covered.
// With coverTip 1 the operator is asked and the answer decides, with 0 the cover value decides
// without a question.
TEST_F(MapPaneTest, AChannelFromTheMenuFindsItsCell)
{
    struct Case {
        int playingCell;
        bool elsewhere, freeCell;
        int coverTip, cover;
        bool answer;
        const char* played;
        int asked;
        const char* cellText; // null: no message
    } cases[] = {
        {-1, false, true, 1, 0, false, "free", 0, nullptr},
        {2, false, true, 1, 0, false, "", 0, "2"}, // already in cell 2: where
        {-1, true, true, 1, 0, false, "", 0, ""},  // on another page
        {-1, false, false, 1, 0, true, "selected", 1, nullptr},
        {-1, false, false, 1, 1, false, "", 1, nullptr}, // the operator said no
        {-1, false, false, 0, 1, false, "selected", 0, nullptr},
        {-1, false, false, 0, 0, false, "", 0, nullptr},
    };
    _tagVehicleMarker* record = nullptr;
    pane->AddVehicleMarker(&record, Device(2), 0);
    for (const Case& c : cases) {
        FakePreview preview;
        preview.playingCell = c.playingCell;
        preview.elsewhere = c.elsewhere;
        preview.freeCell = c.freeCell;
        preview.coverAnswer = c.answer;
        theApp.SetPreVideoCoverTip(c.coverTip);
        theApp.SetPreVideoCoverFlag(c.cover);
        host.preview = &preview;
        messages.clear();
        // The preview lives for one pass of the loop, so the posted choice has to be delivered
        // within the same pass. Item 1 is the second channel of device 2.
        CDlgPaneMap::MarkerMenuCallback(record->markerId, 0, 1, pane.get());
        Deliver();
        EXPECT_EQ(preview.played, c.played) << c.playingCell << c.freeCell << c.coverTip << c.cover;
        EXPECT_EQ(preview.asked, c.asked) << c.coverTip << c.cover;
        if (c.cellText)
            EXPECT_EQ(messages, std::vector<std::string>{*c.cellText ? "This channel already plays in cell " +
                                                                           std::string(c.cellText) + "."
                                                                     : GetLangText(91165)});
        else
            EXPECT_TRUE(messages.empty());
    }
    // The last item opens every channel of the device.
    host.preview = nullptr;
    const std::vector<int>& all = host.allChannels;
    CDlgPaneMap::MarkerMenuCallback(record->markerId, 0, 2, pane.get());
    Deliver();
    EXPECT_EQ(all, std::vector<int>{2});
    pane->DeleteVehicleMarker(record);
    theApp.SetPreVideoCoverTip(1);
    theApp.SetPreVideoCoverFlag(0);
}
