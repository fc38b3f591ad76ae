/*
 * Exercises the MAP_ calls of the map window and checks both their return codes and what they
 * leave on the canvas. These calls answer 0 for done and 1 for refused, while MAP_IsMapReady
 * answers 1 for a live handle, so the same value means opposite things in the two kinds of check.
 * The fixture creates one map per test on its own host widget. Tests change the map through its
 * handle, then fetch the CMapCanvas with MiravelMapCanvas to read the marker, shape or track that
 * resulted. Creation has to come before use, and a second delete of the same object is expected to
 * be refused.
 */
#include "platform/miravel/map/MiravelMap.h"

#include "mapcanvas/CMapCanvas.h"
#include "mapcanvas/CMapTileSource.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// host outlives the map: TearDown destroys the map while the fixture's members still exist, and
// only afterwards does the widget go.
class MiravelMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(500, 400);
        ASSERT_EQ(MAP_CreateMapWnd(0, &host, &map), 0);
        ASSERT_NE(map, nullptr);
        // The call log takes no map handle, so it is shared between tests. Clearing it after the
        // creation makes its front entry the first call that the test itself makes.
        MiravelClearMapCallLog();
    }
    void TearDown() override { MAP_DestroyMapWnd(map); }
    QWidget host;
    HMAP map = nullptr;
};

} // namespace

TEST(MiravelMap, RefusesBadKindsAndNullHandles)
{
    QWidget host;
    // A non-null start value shows that a refused creation writes null to the handle; starting
    // from null would prove nothing.
    HMAP map = reinterpret_cast<HMAP>(1);
    EXPECT_EQ(MAP_CreateMapWnd(3, &host, &map), 1);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(MAP_CreateMapWnd(0, nullptr, &map), 1);
    // Kind 3 is the gap in the accepted numbers, so a plain upper bound on the kind would not do.
    for (int kind : {0, 1, 2, 4}) {
        ASSERT_EQ(MAP_CreateMapWnd(kind, &host, &map), 0);
        EXPECT_EQ(MAP_IsMapReady(map), 1);
        EXPECT_EQ(MAP_DestroyMapWnd(map), 0);
        EXPECT_EQ(MAP_IsMapReady(map), 0); // a stale handle is refused
        EXPECT_EQ(MAP_CreateMarker(map, 5), 1);
    }
    char text[kMapTextBytes];
    EXPECT_EQ(MAP_GetZoom(nullptr, text), 1);
    EXPECT_EQ(MAP_SetCenterLngLat(nullptr, "1", "2"), 1);
    EXPECT_EQ(MAP_TKAddPoint(nullptr, "1", "2"), 1); // a null track is ignored
    EXPECT_EQ(MAP_TKDrawLine(nullptr), 1);
}

TEST_F(MiravelMapTest, SettingsGiveTheStartViewAndTheTileSource)
{
    QTemporaryDir dir;
    const std::string ini = (dir.path() + "/ZuqClient.ini").toStdString();
    // The stream is a temporary that closes at the end of this statement, so the settings are on
    // disk before MAP_SetMapInfo reads them.
    std::ofstream(ini) << "[MAP]\r\nLONGITUDE=114.25\r\nLATITUDE=22.5\r\nZOOM=13\r\n"
                          "TILEURL=http://127.0.0.1:7/tiles/{z}/{x}/{y}.png\r\n";
    EXPECT_EQ(MAP_SetMapInfo(map, ini.c_str(), "0", 1), 0);
    char lng[kMapTextBytes], lat[kMapTextBytes], zoom[kMapTextBytes];
    ASSERT_EQ(MAP_GetCenterLngLat(map, lng, lat), 0);
    EXPECT_STREQ(lng, "114.250000");
    EXPECT_STREQ(lat, "22.500000");
    ASSERT_EQ(MAP_GetZoom(map, zoom), 0);
    EXPECT_STREQ(zoom, "13");
    EXPECT_EQ(MiravelMapCanvas(map)->Tiles()->Template(), "http://127.0.0.1:7/tiles/{z}/{x}/{y}.png");
    // Too large a zoom is accepted and limited: 40 is stored as 18. Text that is no number is
    // refused instead.
    EXPECT_EQ(MAP_SetZoom(map, "40"), 0);
    MAP_GetZoom(map, zoom);
    EXPECT_STREQ(zoom, "18");
    EXPECT_EQ(MAP_SetZoom(map, "x"), 1);
    // Opening the file again truncates it, so TILEURL is really gone and the tile source from the
    // first call has to be dropped.
    std::ofstream(ini) << "[MAP]\r\nZOOM=4\r\n";
    EXPECT_EQ(MAP_SetMapInfo(map, ini.c_str(), "0", 0), 0);
    EXPECT_FALSE(MiravelMapCanvas(map)->Tiles()->HasSource()); // no TILEURL: the grid
    // The log keeps calls oldest first, as the name and the arguments without the handle. The
    // ending 0 1 belongs to the first MAP_SetMapInfo, as the second one ended in 0 0.
    EXPECT_EQ(MiravelMapCallLog().front(), "MAP_SetMapInfo " + ini + " 0 1");
}

TEST_F(MiravelMapTest, MarkersMenusAndCallbacks)
{
    // The widget's address only serves as a non-zero number for the marker; zero is what
    // SelectedMarker gives when nothing is selected.
    const intptr_t id = reinterpret_cast<intptr_t>(&host);
    ASSERT_EQ(MAP_CreateMarker(map, id), 0);
    EXPECT_EQ(MAP_CreateMarker(map, id), 1);
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the B and the digits would join \xA4.
    EXPECT_EQ(MAP_SetMarkerName(map, id,
                                "\xE7\xB2\xA4"
                                "B12345"),
              0);
    EXPECT_EQ(MAP_AddMarkerMenuItem(map, id, 0, 0, "CH1"), 1); // no menu yet
    EXPECT_EQ(MAP_AddMarkerMenu(map, id, 0, "Video", 1), 0);
    EXPECT_EQ(MAP_AddMarkerMenuItem(map, id, 0, 0, "CH1"), 0);
    EXPECT_EQ(MAP_AddMarkerMenu(map, id, 3, "x", 0), 1);
    EXPECT_EQ(MAP_UpdateMarker(map, id, "114.1", "22.6", 3, 2, "60", "12:00", "short", "long"), 0);
    // A longitude that is no number refuses the update. The centre of 114.1 checked after the
    // selection shows that the earlier position survived.
    EXPECT_EQ(MAP_UpdateMarker(map, id, "east", "22.6", 3, 2, "", "", "", ""), 1);
    CMapCanvas::Marker* marker = MiravelMapCanvas(map)->FindMarker(id);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->name, QString::fromUtf8("\xE7\xB2\xA4"
                                              "B12345"));
    EXPECT_EQ(marker->sector, 3);
    EXPECT_EQ(marker->texts[3], "long");
    EXPECT_EQ(marker->menus[0].items.at(0), "CH1");
    // Selecting with a last argument of 1 also centres the view on the marker, which the in-view
    // checks below build on.
    EXPECT_EQ(MAP_SelectMarker(map, id, 1), 0);
    EXPECT_EQ(MiravelMapCanvas(map)->SelectedMarker(), id);
    EXPECT_DOUBLE_EQ(MiravelMapCanvas(map)->Center().lng, 114.1);
    // In the view at the centre; out of it far away; an unknown one never.
    MiravelMapCanvas(map)->resize(400, 300);
    EXPECT_EQ(MAP_IsMarkerInView(map, id), 1);
    // The marker is still selected, yet the view does not follow it: moved more than six degrees
    // east, it is out of view until it is put back.
    EXPECT_EQ(MAP_UpdateMarker(map, id, "120.5", "30.6", 3, 2, "60", "12:00", "short", "long"), 0);
    EXPECT_EQ(MAP_IsMarkerInView(map, id), 0);
    EXPECT_EQ(MAP_UpdateMarker(map, id, "114.1", "22.6", 3, 2, "60", "12:00", "short", "long"), 0);
    EXPECT_EQ(MAP_IsMarkerInView(map, id), 1);
    EXPECT_EQ(MAP_IsMarkerInView(map, id + 1), 0);
    // An id of -1 clears the selection and counts as success, although no marker has that id.
    EXPECT_EQ(MAP_SelectMarker(map, -1, 0), 0);
    EXPECT_EQ(MiravelMapCanvas(map)->SelectedMarker(), 0);

    struct Seen {
        std::vector<std::string> lines;
    } seen;
    // The callbacks are plain function pointers, so the lambdas capture nothing and reach seen
    // through the user pointer. It must therefore outlive the canvas events fired below.
    MAP_SetMarkerMenuCB(map, &seen, [](intptr_t, int menu, int item, void* user) {
        static_cast<Seen*>(user)->lines.push_back("menu " + std::to_string(menu) + " " + std::to_string(item));
    });
    MAP_SetRegionSelectCB(
        map,
        [](intptr_t, int in, int n, int i, void* user, void*) {
            static_cast<Seen*>(user)->lines.push_back("region " + std::to_string(in) + " " + std::to_string(n) + " " +
                                                      std::to_string(i));
        },
        &seen, 0);
    CMapCanvas* canvas = MiravelMapCanvas(map);
    canvas->onMarkerMenu(id, 0, 0);
    // A region with two markers gives two calls, each with the total of 2 and a position counted
    // from 1. A click on empty ground gives a single call of zeros, so a receiver can tell it from
    // a hit.
    canvas->onRegion({id, id});
    canvas->onEmptyClick();
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"menu 0 0", "region 1 2 1", "region 1 2 2", "region 0 0 0"}));
    EXPECT_EQ(MAP_DeleteMarker(map, id), 0);
    EXPECT_EQ(MAP_DeleteMarker(map, id), 1);
}

TEST_F(MiravelMapTest, UserPointListsArriveWhole)
{
    HMAPPOINT point = nullptr;
    ASSERT_EQ(MAP_CreateUserPoint(map, &point), 0);
    std::string lngs, lats;
    // Each longitude takes 11 characters with its comma, so 200 of them make 2200, which a fixed
    // buffer of 2000 would cut. The comma after the last value must not count as a 201st point.
    for (int i = 0; i < 200; ++i) {
        lngs += "114." + std::to_string(100000 + i) + ",";
        lats += "22." + std::to_string(100000 + i) + ",";
    }
    ASSERT_GT(lngs.size(), 2000u);
    EXPECT_EQ(MAP_SetUserPoint(map, point, 3, "Area", lngs.c_str(), lats.c_str(), 5, "FF0000", ""), 0);
    CMapCanvas::Shape* shape = MiravelMapCanvas(map)->FindShape(1);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->points.size(), 200u);
    EXPECT_DOUBLE_EQ(shape->points[199].lng, 114.100199);
    // The colour text is read as red, green, blue; the reverse order would turn FF0000 into blue.
    EXPECT_EQ(shape->colour, QColor(255, 0, 0));
    EXPECT_EQ(MAP_SetUserPoint(map, point, 3, "Bad", "1,2", "1", 5, "FF0000", ""), 1); // counts differ
    EXPECT_EQ(MAP_LocateUserPoint(map, point), 0);
    EXPECT_EQ(MAP_DeleteUserPoint(map, point), 0);
    EXPECT_EQ(MAP_DeleteUserPoint(map, point), 1);
}

TEST_F(MiravelMapTest, TracksKeepTheirMarkersPerSlot)
{
    HMAPTRACK track = nullptr;
    ASSERT_EQ(MAP_TKCreateTrack(map, &track), 0);
    EXPECT_EQ(MAP_TKSetMarkerMaxCount(track, 1), 0);
    EXPECT_EQ(MAP_TKAddPoint(track, "114.0", "22.5"), 0);
    EXPECT_EQ(MAP_TKAddPoint(track, "114.1", "22.6"), 0);
    EXPECT_EQ(MAP_TKDrawLine(track), 0);
    EXPECT_EQ(MAP_TKSetPointIndex(track, 1, 1), 0);
    // The limit of 1 leaves this marker out of the count. It differs from the next two in its slot
    // and also in its 5 and its last argument, so the test does not tell which of these exempts
    // it.
    EXPECT_EQ(MAP_TKAddPointMarker(track, 0, "start", "114.0", "22.5", 0, 5, "", "i", 1), 0);
    EXPECT_EQ(MAP_TKAddPointMarker(track, 1, "a", "114.0", "22.5", 0, 1, "", "i", 0), 0);
    EXPECT_EQ(MAP_TKAddPointMarker(track, 2, "b", "114.1", "22.6", 0, 1, "", "i", 0), 0);
    CMapCanvas::Track* t = MiravelMapCanvas(map)->FindTrack(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->drawnCount, 2u);
    EXPECT_EQ(t->markers.size(), 2u); // slot 0 kept, slot 1 dropped for slot 2
    EXPECT_EQ(t->markers.count(2), 1u);
    EXPECT_EQ(MAP_TKFreeTrack(track), 0);
    EXPECT_EQ(MAP_TKFreeTrack(track), 1);
}
