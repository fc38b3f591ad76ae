/*
 * Tests the map library from outside, through its exported C functions, as a host program would
 * use it. Lib() loads the library once, and the tests share that copy and its state, such as the
 * chosen language. The tests write the pages, language files and geosets they need below the
 * program folder, make a map on a host widget, and check return codes, widgets, saved settings or
 * the calls a page recorded. Two of them also leave a screenshot, which is not compared with
 * anything.
 */
#include "maplib/include/Lumora.h"

#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"
#include "testsupport/SharedLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

namespace {

// The library's functions, looked up by name.
struct Lumora {
    // Must stay the first member: the function pointers below are initialised in order of
    // declaration and are looked up through it.
    CSharedLibrary library{ZUQ_LUMORA_PATH};
// The pointer's type comes from the public header, so a changed signature there is followed here
// without an edit.
#define LUMORA_FN(name) decltype(&::name) name = library.Get(&::name, #name)
    LUMORA_FN(MAP_Initialize);
    LUMORA_FN(MAP_UnInitialize);
    LUMORA_FN(MAP_InitMap);
    LUMORA_FN(MAP_InitLangague);
    LUMORA_FN(MAP_LoadSkin);
    LUMORA_FN(MAP_FreeMap);
    LUMORA_FN(MAP_SetAddr);
    LUMORA_FN(MAP_InitCenter);
    LUMORA_FN(MAP_MoveWnd);
    LUMORA_FN(MAP_ZoomIn);
    LUMORA_FN(MAP_ZoomOut);
    LUMORA_FN(MAP_SetCarCenter);
    LUMORA_FN(MAP_PlaceCar);
    LUMORA_FN(MAP_ClearCar);
    LUMORA_FN(MAP_AddTrackLine);
    LUMORA_FN(MAP_ClearTrackLine);
    LUMORA_FN(MAP_FixGps);
#undef LUMORA_FN
};

Lumora& Lib()
{
    static Lumora lumora;
    return lumora;
}

// Callers append "Map/..." directly, so the folder has to end with a slash.
std::string Folder()
{
    return GetProgramFolder();
}

// The path needs a slash, as the part before the last one is the folder to make. Binary mode keeps
// "\r\n" as written, and the temporary stream closes at the end of its statement, so the file is
// complete before the library reads it.
void WriteFile(const std::string& path, const std::string& text)
{
    QDir().mkpath(QString::fromStdString(path.substr(0, path.find_last_of('/'))));
    std::ofstream(path, std::ios::binary) << text;
}

// Runs events for at least this long, so that painting, timers and the browser get their turn
// while the test waits.
void Pump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// grab() renders the widget into a picture even if it was not shown, as with the host of
// MapXViewTest.
void Save(QWidget* widget, const char* name)
{
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    widget->grab().save(QStringLiteral(ZUQ_SCREENSHOT_DIR "/%1").arg(name));
}

} // namespace

TEST(Lumora, ExportsExactlyItsSeventeenNames)
{
    ASSERT_TRUE(Lib().library.Loaded());
    FILE* pipe = popen("nm -D --defined-only " ZUQ_LUMORA_PATH, "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        char kind = 0;
        // 399 characters and the closing zero fill the buffer exactly; the width in the sscanf
        // format has to change with this size.
        char name[400] = {};
        // Functions and data; the unique objects of the C++ library ('u')
        // are the toolchain's, which no version script can hide.
        if (sscanf(line, "%*s %c %399s", &kind, name) == 2 && (kind == 'T' || kind == 'D' || kind == 'B'))
            names.insert(name);
    }
    pclose(pipe);
    // Names each missing function; the set comparison after it also catches a name exported by
    // accident.
    for (const char* name : kLumoraExports)
        EXPECT_TRUE(Lib().library.Find(name)) << name;
    EXPECT_EQ(names, std::set<std::string>(std::begin(kLumoraExports), std::end(kLumoraExports)));
}

TEST(Lumora, NullMapsBadTypesAndTheSkin)
{
    Lumora& l = Lib();
    EXPECT_EQ(l.MAP_Initialize(), 0);
    QWidget host;
    // Starts as a non-null pointer, so the checks below prove that a failed MAP_InitMap sets the
    // handle to null.
    void* map = &host;
    // Type 2 is neither the web view (0) nor the library's own (1).
    EXPECT_EQ(l.MAP_InitMap(2, &host, &map), 1);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(l.MAP_InitMap(1, nullptr, &map), 1);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(l.MAP_LoadSkin(-7), 0);
    EXPECT_EQ(l.MAP_LoadSkin(4), 0);
    // Null is not a registered map, so these calls end with 1 before reaching a view. The last one
    // passes a real object that is not a map: it is looked up by address and refused, not freed.
    const int results[] = {l.MAP_FreeMap(nullptr),
                           l.MAP_SetAddr(nullptr, "x"),
                           l.MAP_InitCenter(nullptr, "1", "2", 3),
                           l.MAP_MoveWnd(nullptr),
                           l.MAP_ZoomIn(nullptr),
                           l.MAP_ZoomOut(nullptr),
                           l.MAP_SetCarCenter(nullptr, 1),
                           l.MAP_PlaceCar(nullptr, 1, "", "", "", "", "", 0, 0),
                           l.MAP_ClearCar(nullptr, 1),
                           l.MAP_AddTrackLine(nullptr, 1),
                           l.MAP_ClearTrackLine(nullptr, 1),
                           l.MAP_FreeMap(&host)};
    for (int result : results)
        EXPECT_EQ(result, 1);
    double lng = 0, lat = 0;
    EXPECT_EQ(l.MAP_FixGps(71.9, 30.0, &lng, &lat), 0);
    // 71.9 lies west of the table's first column at 72.0, so the value comes back unchanged and
    // can be compared exactly.
    EXPECT_EQ(lng, 71.9);
    EXPECT_EQ(l.MAP_FixGps(114.0, 22.5, &lng, &lat), 0);
    // The tolerance of 2e-5 degrees is about 2 m on the ground.
    EXPECT_NEAR(lng, 114.00498, 2e-5);
    EXPECT_EQ(l.MAP_UnInitialize(), 0);
}

// The order of the loads matters: loading the same file twice gives 1 and then 0, and a missing
// file gives 0 without dropping the texts already in force.
TEST(Lumora, LanguageFilesAndTheirCache)
{
    Lumora& l = Lib();
    const std::string folder = Folder() + "Map/Language/";
    WriteFile(folder + "test-a.ini", "[STRING]\n10001=Open A\n10002=\n");
    WriteFile(folder + "test-b.ini", "[STRING]\n10001=Open B\n");
    EXPECT_EQ(l.MAP_InitLangague("test-a.ini"), 1);
    EXPECT_EQ(l.MAP_InitLangague("test-a.ini"), 0); // already loaded
    EXPECT_EQ(l.MAP_InitLangague("missing.ini"), 0);
    QWidget host;
    host.resize(400, 300);
    void* map = nullptr;
    ASSERT_EQ(l.MAP_InitMap(1, &host, &map), 0);
    // The toolbar is reached through Qt's object tree by its object name, as the exported
    // functions offer no way to it.
    QToolBar* bar = host.findChild<QToolBar*>(QStringLiteral("MAP TOOLS"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->actions().at(0)->text(), "Open A"); // the previous file stays in force
    EXPECT_EQ(l.MAP_FreeMap(map), 0);
    EXPECT_EQ(l.MAP_InitLangague("test-b.ini"), 1);
    // Needs an English.ini that no test writes. It also puts "Open A" and "Open B" out of force
    // for the tests that follow.
    EXPECT_EQ(l.MAP_InitLangague("English.ini"), 1);
}

namespace {

class MapXViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A geoset of one GeoJSON table; the car pictures are missing (arrows).
        const std::string folder = Folder() + "Map/";
        // One road from 114.0, 22.5 to 114.1, 22.55; the cars of the tests are placed in the same
        // area so that they share the picture with it.
        WriteFile(folder + "city/roads.geojson",
                  R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Main St"},
                     "geometry":{"type":"LineString","coordinates":[[114.0,22.5],[114.1,22.55]]}}]})");
        // The table is named relative to the geoset's own folder, Map/city.
        WriteFile(folder + "city/city.gst", "!GEOSET\r\n\"\\TABLE\\1\\FILE\" = \"roads.geojson\"\r\n");
        // Written with backslashes, and relative to the host folder. Rewriting the file for each
        // test also removes a view saved by an earlier one, on which the CENTERX check relies.
        WriteFile(folder + "map.ini", "[MAPINFO_FILEPATH]\r\nFILEPATH=Map\\city\\city.gst\r\n");
        host = std::make_unique<QWidget>();
        host->resize(500, 400);
        ASSERT_EQ(Lib().MAP_InitMap(1, host.get(), &map), 0);
    }
    void TearDown() override
    {
        // A test that freed its map sets it to null. The host is destroyed after this, so the map
        // normally goes first.
        if (map)
            Lib().MAP_FreeMap(map);
    }
    std::unique_ptr<QWidget> host;
    void* map = nullptr;
};

} // namespace

TEST_F(MapXViewTest, CarsNeedTheOpenedMap)
{
    Lumora& l = Lib();
    // The same kind of call succeeds after MAP_MoveWnd, which shows that the map is opened there
    // and not in MAP_InitMap.
    EXPECT_EQ(l.MAP_PlaceCar(map, 1, "A", "114.05", "22.52", "60", "", 0, 0), 1); // before the first MoveWnd
    EXPECT_EQ(l.MAP_AddTrackLine(map, 7), 1); // no car yet: takes effect at its placement
    EXPECT_EQ(l.MAP_MoveWnd(map), 0);
    EXPECT_EQ(l.MAP_ClearCar(map, 99), 1);
    // Three placements of id 7 move one car along a line, with large and negative directions and
    // states that must be accepted without an error.
    EXPECT_EQ(l.MAP_PlaceCar(map, 7, "B7", "114.05", "22.52", "12.5", "parked", 9, 7), 0);
    EXPECT_EQ(l.MAP_PlaceCar(map, 7, "B7", "114.06", "22.53", "12.5", "parked", -1, -3), 0);
    EXPECT_EQ(l.MAP_PlaceCar(map, 7, "B7", "114.07", "22.54", "12.5", "parked", 2, 2), 0);
    // Thirty cars with the ids 100 to 129; id % 5 runs through the states 0 to 4, while the
    // direction grows far past any small range.
    for (int id = 100; id < 130; ++id)
        l.MAP_PlaceCar(map, id, "C", "114.02", "22.51", "", "", id, id % 5);
    EXPECT_EQ(l.MAP_SetCarCenter(map, 7), 0);
    EXPECT_EQ(l.MAP_InitCenter(map, "114.05", "22.52", -1), 0); // keeps the zoom
    EXPECT_EQ(l.MAP_ZoomIn(map), 0);
    Pump(50);
    Save(host.get(), "lumora_mapx.png");
    EXPECT_EQ(l.MAP_ClearTrackLine(map, 7), 0);
    // Id 8 had neither a car nor a track, so there is nothing to clear.
    EXPECT_EQ(l.MAP_ClearTrackLine(map, 8), 1);
    EXPECT_EQ(l.MAP_ClearCar(map, 7), 0);
    // The second clear of the same id fails, which proves that the first one removed the car.
    EXPECT_EQ(l.MAP_ClearCar(map, 7), 1);
}

TEST_F(MapXViewTest, AViewSurvivesItsDialogAndClosingSavesTheView)
{
    Lumora& l = Lib();
    ASSERT_EQ(l.MAP_MoveWnd(map), 0);
    EXPECT_EQ(l.MAP_PlaceCar(map, 3, "A", "114.05", "22.52", "1", "", 0, 0), 0);
    // Qt deletes the dialog as a child of the host, while the view object stays registered. The
    // calls below therefore still reach the view and must fail there with 1, not crash.
    host.reset(); // the dialog goes with its host window
    EXPECT_EQ(l.MAP_PlaceCar(map, 3, "A", "114.05", "22.52", "1", "", 0, 0), 1);
    EXPECT_EQ(l.MAP_MoveWnd(map), 1);
    EXPECT_EQ(l.MAP_ZoomOut(map), 1);
    char x[32] = {};
    // The default is empty and SetUp wrote no CENTERX, so any text found here was saved when the
    // dialog closed.
    GetPrivateProfileStringA("MAPINFO_FILEPATH", "CENTERX", "", x, sizeof x, (Folder() + "Map/map.ini").c_str());
    EXPECT_NE(std::string(x), "");
    // The handle is still valid after the host is gone, and freeing it remains the caller's duty.
    EXPECT_EQ(l.MAP_FreeMap(map), 0);
    map = nullptr;
}

TEST(LumoraWeb, PageCallsCarryTheirTextsIntact)
{
    Lumora& l = Lib();
    const std::string page = Folder() + "Map/web/test.html";
    // The page records the calls it receives. It has no zoomIn and no resize, and its clearCar
    // throws, which covers the ways a call can fail inside a page.
    WriteFile(page, "<html><body><script>window.calls=[];"
                    "function setCenter(a,b){calls.push(['setCenter',a,b]);}"
                    "function placeCar(){calls.push(['placeCar'].concat(Array.prototype.slice.call(arguments)));}"
                    "function carCenter(a){calls.push(['carCenter',a]);}"
                    "function clearCar(a){throw new Error('no');}"
                    "</script></body></html>");
    QWidget host;
    host.resize(400, 300);
    host.show();
    void* map = nullptr;
    ASSERT_EQ(l.MAP_InitMap(0, &host, &map), 0);
    EXPECT_EQ(l.MAP_ZoomIn(map), 1); // no page yet
    // The calls below are about what reaches the page, not how soon: a call
    // waits a short while for the page, and a loaded machine can take longer
    // to start the web engine, so the page is loaded first.
    QWebEngineView* loading = host.findChild<QWebEngineView*>();
    ASSERT_NE(loading, nullptr);
    bool loaded = false;
    // Connected before MAP_SetAddr starts the load, so the signal cannot be missed.
    QObject::connect(loading, &QWebEngineView::loadFinished, &host, [&loaded](bool) { loaded = true; });
    ASSERT_EQ(l.MAP_SetAddr(map, page.c_str()), 0);
    QElapsedTimer pageWait;
    pageWait.start();
    // Up to 120 s here, against the 2 s that a single library call would wait.
    while (!loaded && pageWait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(loaded);
    // The zoom of 12 does not show up in the record below, because the web view sends the two
    // coordinates alone.
    EXPECT_EQ(l.MAP_InitCenter(map, "114.050000", "22.5", 12), 0);
    EXPECT_EQ(l.MAP_ZoomIn(map), 1);      // the page has no zoomIn
    EXPECT_EQ(l.MAP_ClearCar(map, 1), 1); // it throws
    EXPECT_EQ(l.MAP_MoveWnd(map), 0);     // no resize: 0 all the same
    EXPECT_EQ(l.MAP_SetCarCenter(map, -5), 0);
    // Quotes, a closing script tag and a backslash are the characters that would break a script
    // put together without escaping.
    EXPECT_EQ(l.MAP_PlaceCar(map, 3, "A \"q\" </script>", "114.1", "22.6", "60", "parked\\x", 2, 1), 0);
    // With name, speed and text all empty the label is an empty string, and it is still sent as an
    // argument.
    EXPECT_EQ(l.MAP_PlaceCar(map, 4, "", "1", "2", "", "", 0, 0), 0);
    QWebEngineView* view = host.findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    QString calls;
    bool done = false;
    // The answer comes later through the event loop and writes to locals by reference, so the test
    // has to keep running events until done is set.
    view->page()->runJavaScript(QStringLiteral("JSON.stringify(window.calls)"), [&](const QVariant& v) {
        calls = v.toString();
        done = true;
    });
    QElapsedTimer wait;
    wait.start();
    while (!done && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The entries are in call order, with numbers as texts. The calls to zoomIn, clearCar and
    // resize left no entry. JSON.stringify escapes once more, so "parked\\x" here stands for a
    // single backslash in the page.
    EXPECT_EQ(calls.toStdString(), R"([["setCenter","114.050000","22.5"],["carCenter","-5"],)"
                                   R"(["placeCar","3","114.1","22.6","A \"q\" </script>/60km/h/parked\\x","2","1"],)"
                                   R"(["placeCar","4","1","2","","0","0"]])");
    EXPECT_EQ(l.MAP_FreeMap(map), 0);
}

// Runs the same operations against the page in the program's Map/web folder, which has to provide
// each function called here, or the result would be 1.
TEST(LumoraWeb, OurLeafletPageShowsCars)
{
    Lumora& l = Lib();
    QWidget host;
    host.resize(640, 480);
    host.show();
    void* map = nullptr;
    ASSERT_EQ(l.MAP_InitMap(0, &host, &map), 0);
    ASSERT_EQ(l.MAP_SetAddr(map, (Folder() + "Map/web/lumora.html").c_str()), 0);
    // Returns 0 whether or not the page is ready, but spends up to 2 s waiting for it, which gives
    // the load a head start before the first call that is checked.
    EXPECT_EQ(l.MAP_MoveWnd(map), 0);
    EXPECT_EQ(l.MAP_InitCenter(map, "114.05", "22.52", 0), 0);
    EXPECT_EQ(l.MAP_PlaceCar(map, 1, "B1", "114.05", "22.52", "40", "", 2, 0), 0);
    EXPECT_EQ(l.MAP_AddTrackLine(map, 1), 0);
    // A second position while the track is on gives the line something to join before the picture
    // is taken.
    EXPECT_EQ(l.MAP_PlaceCar(map, 1, "B1", "114.06", "22.53", "41", "", 2, 2), 0);
    EXPECT_EQ(l.MAP_ZoomIn(map), 0);
    EXPECT_EQ(l.MAP_ClearTrackLine(map, 1), 0);
    EXPECT_EQ(l.MAP_AddTrackLine(map, 2), 0); // the page has it: 0 though no car
    // Gives the page time to draw the zoom and the marker before the screenshot.
    Pump(500);
    Save(&host, "lumora_web.png");
    EXPECT_EQ(l.MAP_ClearCar(map, 1), 0);
    EXPECT_EQ(l.MAP_FreeMap(map), 0);
}
