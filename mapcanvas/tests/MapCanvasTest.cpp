#include "mapcanvas/CMapCanvas.h"
#include "mapcanvas/CMapTileSource.h"
#include "mapcanvas/MarkerParts.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Drawn {
    int kind = 0;
    std::string text1, text2;
};

class MapCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.resize(400, 300);
        canvas.SetZoom(12);
        canvas.SetCenter(114.05, 22.55);
        canvas.show();
        canvas.onDrawn = [this](int kind, const std::string& a, const std::string& b) {
            drawn.push_back({kind, a, b});
        };
    }
    std::string Lng(QPoint p) const { return Format(canvas.FromScreen(p).lng); }
    std::string Lat(QPoint p) const { return Format(canvas.FromScreen(p).lat); }
    static std::string Format(double v)
    {
        char text[64];
        snprintf(text, sizeof text, "%.6f,", v);
        return text;
    }
    CMapCanvas canvas;
    std::vector<Drawn> drawn;
};

} // namespace

TEST_F(MapCanvasTest, ToolGesturesGiveTheirTexts)
{
    const QPoint a(100, 80), b(220, 160), c(150, 200);
    canvas.SetTool(CMapCanvas::Tool::Point);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, a);
    canvas.SetTool(CMapCanvas::Tool::Rectangle);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, b);
    QTest::mouseMove(&canvas, a);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, a);
    canvas.SetTool(CMapCanvas::Tool::Circle);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, a);
    QTest::mouseMove(&canvas, b);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, b);
    canvas.SetTool(CMapCanvas::Tool::Polygon);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, a);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, b);
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, c);
    canvas.SetTool(CMapCanvas::Tool::Line);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, a);
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, b);
    canvas.SetTool(CMapCanvas::Tool::Ruler);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, a);
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, a); // one vertex: no distance
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, a);
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, b);

    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[0].kind, 1);
    EXPECT_EQ(drawn[0].text1, Lng(a));
    EXPECT_EQ(drawn[0].text2, Lat(a));
    EXPECT_EQ(drawn[1].kind, 2); // top-left, then bottom-right, whatever the drag's direction
    EXPECT_EQ(drawn[1].text1, Lng(a) + Lng(b));
    EXPECT_EQ(drawn[1].text2, Lat(a) + Lat(b));
    EXPECT_EQ(drawn[2].kind, 11); // centre, rim point
    EXPECT_EQ(drawn[2].text1, Lng(a) + Lng(b));
    EXPECT_EQ(drawn[3].kind, 3);
    EXPECT_EQ(drawn[3].text1, Lng(a) + Lng(b) + Lng(c));
    EXPECT_EQ(drawn[3].text2, Lat(a) + Lat(b) + Lat(c));
    EXPECT_EQ(drawn[4].kind, 6);
    EXPECT_EQ(drawn[4].text2, Lat(a) + Lat(b));
    EXPECT_EQ(drawn[5].kind, 5);
    const double metres = std::stod(drawn[5].text1);
    EXPECT_GT(metres, 1000);
    EXPECT_LT(metres, 10000);
    EXPECT_TRUE(drawn[5].text2.empty());
}

TEST_F(MapCanvasTest, ClicksAndRegionsFindMarkers)
{
    std::vector<intptr_t> clicked, region;
    int empty = 0;
    canvas.onMarkerClick = [&](intptr_t id) { clicked.push_back(id); };
    canvas.onEmptyClick = [&] { ++empty; };
    canvas.onRegion = [&](const std::vector<intptr_t>& ids) { region = ids; };
    const QString texts[4];
    for (intptr_t id : {11, 12, 13}) {
        ASSERT_TRUE(canvas.CreateMarker(id));
        const MapLonLat at = canvas.FromScreen(QPointF(60.0 + (id - 10) * 40, 100));
        canvas.UpdateMarker(id, at.lng, at.lat, 0, 0, texts);
    }
    EXPECT_FALSE(canvas.CreateMarker(11));
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(102, 101));
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_EQ(clicked, std::vector<intptr_t>{11});
    EXPECT_EQ(empty, 1);
    canvas.SetTool(CMapCanvas::Tool::Region);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(120, 50));
    QTest::mouseMove(&canvas, QPoint(250, 150));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(250, 150));
    EXPECT_EQ(region, (std::vector<intptr_t>{12, 13}));
}

TEST_F(MapCanvasTest, AnHtmlSummaryIsATipNeverALabel)
{
    CMapCanvas::Style style = canvas.GetStyle();
    style.labelsFromClient = true;
    canvas.SetStyle(style);
    struct Case {
        const char* summary;
        const char* label;
        const char* tip;
    } cases[] = {
        {"", "Bus 7", "Bus 7"},
        {"2026-12-12\n08:30:00", "2026-12-12\n08:30:00", "2026-12-12\n08:30:00"},
        {"<font style=font-weight:bold;color:black>Speed:</font>40<br/>", "Bus 7",
         "<font style=font-weight:bold;color:black>Speed:</font>40<br/>"},
    };
    ASSERT_TRUE(canvas.CreateMarker(7));
    canvas.FindMarker(7)->name = "Bus 7";
    for (const Case& c : cases) {
        const QString texts[4] = {"40", "08:30", c.summary, ""};
        canvas.UpdateMarker(7, 114.05, 22.55, 0, 0, texts);
        const CMapCanvas::Marker* marker = canvas.FindMarker(7);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(canvas.MarkerLabel(*marker), c.label) << c.summary;
        EXPECT_EQ(canvas.MarkerTip(7), c.tip) << c.summary;
    }
    style.labelsFromClient = false;
    canvas.SetStyle(style);
    EXPECT_EQ(canvas.MarkerLabel(*canvas.FindMarker(7)), "Bus 7");
    EXPECT_EQ(canvas.MarkerTip(99), "");
}

TEST_F(MapCanvasTest, AMarkerWithoutASummaryBuildsItsTipWhenHovered)
{
    ASSERT_TRUE(canvas.CreateMarker(7));
    canvas.FindMarker(7)->name = "Bus 7";
    const QString none[4] = {"40", "08:30", "", ""};
    canvas.UpdateMarker(7, 114.05, 22.55, 0, 0, none);
    int asked = 0;
    QString built = "Speed 40";
    canvas.markerTip = [&](intptr_t id) {
        ++asked;
        return id == 7 ? built : QString();
    };
    EXPECT_EQ(asked, 0); // moving costs no tip
    EXPECT_EQ(canvas.MarkerTip(7), "Speed 40");
    built = "Speed 55"; // the newest state when hovered again
    EXPECT_EQ(canvas.MarkerTip(7), "Speed 55");
    EXPECT_EQ(asked, 2);
    built.clear();
    EXPECT_EQ(canvas.MarkerTip(7), "Bus 7"); // nothing built: the name
    const QString summary[4] = {"40", "08:30", "Summary", ""};
    canvas.UpdateMarker(7, 114.05, 22.55, 0, 0, summary);
    EXPECT_EQ(canvas.MarkerTip(7), "Summary");
    EXPECT_EQ(asked, 3); // a summary needs no builder
    canvas.markerTip = nullptr;
}

TEST_F(MapCanvasTest, TrackMarkersKeepTheFlaggedAndDropTheOldest)
{
    const int track = canvas.CreateTrack();
    canvas.FindTrack(track)->maxMarkers = 2;
    CMapCanvas::TrackMarker kept;
    kept.keep = true;
    canvas.AddTrackMarker(track, 0, kept);
    for (int slot = 1; slot <= 4; ++slot)
        canvas.AddTrackMarker(track, slot, CMapCanvas::TrackMarker{});
    std::vector<int> taken;
    for (const auto& [slot, marker] : canvas.FindTrack(track)->markers)
        taken.push_back(slot);
    EXPECT_EQ(taken, (std::vector<int>{0, 3, 4}));
    canvas.AddTrackMarker(99, 1, kept); // no such track: nothing
    EXPECT_TRUE(canvas.FreeTrack(track));
    EXPECT_FALSE(canvas.FreeTrack(track));
}

TEST_F(MapCanvasTest, ATrackMarkersInformationIsTheTooltipOverIt)
{
    const int track = canvas.CreateTrack();
    CMapCanvas::TrackMarker marker;
    marker.pos = {113.9, 22.5};
    marker.info = "<b>Time:</b>08:00:03";
    canvas.AddTrackMarker(track, 0, marker);
    const QPointF at = canvas.ToScreen(113.9, 22.5);
    EXPECT_EQ(canvas.TrackMarkerTip(at + QPointF(2, -2)), marker.info);
    EXPECT_EQ(canvas.TrackMarkerTip(at + QPointF(40, 0)), "");
    canvas.FreeTrack(track);
    EXPECT_EQ(canvas.TrackMarkerTip(at), "");
}

TEST_F(MapCanvasTest, TrackLabelsNeverPileUpAndEveryMarkerTellsItsTextOnHover)
{
    // Twenty alarm markers within a few metres (a bus standing with its
    // alarms) and one far away.
    const int track = canvas.CreateTrack();
    for (int slot = 0; slot < 20; ++slot) {
        CMapCanvas::TrackMarker marker;
        marker.pos = {114.05 + slot * 0.00001, 22.55};
        marker.label = QString("Alarm %1").arg(slot);
        marker.alarmText = "Emergency button";
        marker.info = QString("<span class ='b'>Time:</span>08:%1<br/>").arg(slot, 2, 10, QChar('0'));
        marker.keep = true;
        canvas.AddTrackMarker(track, slot, marker);
    }
    CMapCanvas::TrackMarker far;
    far.pos = {114.07, 22.56};
    far.label = "Alarm far";
    canvas.AddTrackMarker(track, 20, far);
    canvas.FindTrack(track)->selected = 7;
    (void)canvas.grab(); // a paint
    const std::vector<QRectF>& labels = canvas.TrackLabelRects();
    ASSERT_GE(labels.size(), 2u);
    EXPECT_LT(labels.size(), 6u); // not twenty on top of each other
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " " << j;
    // The selected marker's label is written first.
    const QPointF selectedAt = canvas.ToScreen(114.05 + 7 * 0.00001, 22.55);
    EXPECT_NEAR(labels[0].left(), selectedAt.x() + 4 + 2, 3);
    // Hovering a marker shows its texts; off the markers nothing.
    const QPointF farAt = canvas.ToScreen(114.07, 22.56);
    EXPECT_EQ("Alarm far", canvas.TrackMarkerTip(farAt).toStdString());
    const QString tip = canvas.TrackMarkerTip(canvas.ToScreen(114.05 + 19 * 0.00001, 22.55));
    EXPECT_TRUE(tip.contains("Alarm 19")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Emergency button"));
    EXPECT_TRUE(tip.contains("08:19"));
    EXPECT_TRUE(canvas.TrackMarkerTip(QPointF(5, 5)).isEmpty());
}

TEST(MapTileSource, CachedTilesCostNoRequestAndAFailingSourceShowsTheGrid)
{
    QTemporaryDir dir;
    CMapTileSource source;
    source.SetTemplate("http://127.0.0.1:1/tiles/{z}/{x}/{y}.png"); // nothing listens there
    source.SetCacheFolder(dir.path());
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(Qt::blue);
    const QString file = source.CacheFile(3, 6, 2);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(tile.save(file));
    EXPECT_FALSE(source.Tile(3, 6, 2).isNull());
    EXPECT_EQ(source.RequestCount(), 0);
    EXPECT_TRUE(source.Tile(3, 5, 2).isNull()); // fetched in the background
    EXPECT_EQ(source.RequestCount(), 1);
    EXPECT_TRUE(source.Tile(3, 5, 2).isNull()); // already asked
    EXPECT_EQ(source.RequestCount(), 1);
    QElapsedTimer wait;
    wait.start();
    while (source.FailureCount() == 0 && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(source.FailureCount(), 1);
    EXPECT_TRUE(source.Tile(3, 5, 2).isNull()); // failed a moment ago: not asked again
    EXPECT_EQ(source.RequestCount(), 1);

    // The canvas draws its grid where tiles fail: the picture has grid lines.
    CMapCanvas canvas;
    canvas.resize(300, 200);
    canvas.Tiles()->SetTemplate("");
    canvas.SetZoom(8);
    canvas.SetCenter(114.0, 22.5);
    const QImage picture = canvas.grab().toImage();
    const QRgb background = qRgb(236, 232, 222);
    int other = 0;
    for (int x = 0; x < picture.width(); ++x)
        other += picture.pixel(x, 100) != background;
    EXPECT_GT(other, 0);
}

// Vehicles in a crowd: a label that would cover one already drawn is left
// out, so the label area holds the first vehicle's label alone.
TEST_F(MapCanvasTest, CrowdedLabelsDoNotCoverEachOther)
{
    canvas.Tiles()->SetTemplate("");
    canvas.SetZoom(15);
    auto labelInk = [this]() {
        const QImage picture = canvas.grab().toImage();
        const QPointF at = canvas.ToScreen(114.05, 22.55);
        int ink = 0;
        for (int x = static_cast<int>(at.x()) + 10; x < static_cast<int>(at.x()) + 120; ++x)
            for (int y = static_cast<int>(at.y()) - 24; y < static_cast<int>(at.y()) + 4; ++y)
                ink += qGray(picture.pixel(x, y)) < 100;
        return ink;
    };
    const QString texts[4] = {"", "", "", ""};
    ASSERT_TRUE(canvas.CreateMarker(1));
    canvas.FindMarker(1)->name = "KV-00001";
    canvas.UpdateMarker(1, 114.05, 22.55, 0, 0, texts);
    const int alone = labelInk();
    ASSERT_GT(alone, 0) << "the label is drawn at this zoom";
    ASSERT_TRUE(canvas.CreateMarker(2));
    canvas.FindMarker(2)->name = "KV-00777";
    canvas.UpdateMarker(2, 114.05, 22.5502, 0, 0, texts); // five pixels north
    EXPECT_EQ(alone, labelInk()) << "the second label is left out";
    canvas.SelectMarker(2, false);
    EXPECT_GT(labelInk(), alone) << "the selected vehicle's label always shows";
}

// A frame of moving markers copies the picture under them; a change under
// them (a shape edited in place by its owner, the view moved) paints it
// anew. A marker moving outside the view asks for no frame at all.
TEST_F(MapCanvasTest, MovingMarkersRepaintOnlyWhatChanged)
{
    canvas.Tiles()->SetTemplate("");
    const int shape = canvas.AddShape();
    CMapCanvas::Shape* zone = canvas.FindShape(shape);
    zone->kind = CMapCanvas::kDrawRectangle;
    zone->colour = QColor(200, 0, 0);
    zone->points = {{114.04, 22.56}, {114.06, 22.54}};
    const QString texts[4] = {"", "", "", ""};
    ASSERT_TRUE(canvas.CreateMarker(1));
    canvas.UpdateMarker(1, 114.05, 22.55, 0, 0, texts);
    const QPoint edge = canvas.ToScreen(114.04, 22.55).toPoint(); // the rectangle's left side
    QImage picture = canvas.grab().toImage();
    const int painted = canvas.BackgroundPaintCount();
    EXPECT_EQ(picture.pixelColor(edge).red() > 150 && picture.pixelColor(edge).green() < 100, true);

    // The marker moves within the view: one frame, the background kept, the
    // symbol at its new place.
    canvas.UpdateMarker(1, 114.052, 22.551, 0, 0, texts);
    EXPECT_TRUE(canvas.MarkerFramePending());
    picture = canvas.grab().toImage();
    EXPECT_EQ(canvas.BackgroundPaintCount(), painted);
    const QPoint after = canvas.ToScreen(114.052, 22.551).toPoint();
    EXPECT_LT(qGray(picture.pixel(after)), 200) << "the symbol is drawn where the vehicle is";

    // Edited in place, as map marks are: the next picture shows the new colour.
    zone->colour = QColor(0, 0, 200);
    canvas.update();
    picture = canvas.grab().toImage();
    EXPECT_EQ(canvas.BackgroundPaintCount(), painted + 1);
    EXPECT_GT(picture.pixelColor(edge).blue(), 150);
    EXPECT_LT(picture.pixelColor(edge).red(), 100);

    // The view moves: painted anew.
    canvas.SetCenter(114.051, 22.55);
    canvas.grab();
    EXPECT_EQ(canvas.BackgroundPaintCount(), painted + 2);

    // Far outside the view a vehicle moves: no frame. Coming into the view
    // and leaving it each ask for one.
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.MarkerFramePending(), 20000);
    ASSERT_TRUE(canvas.CreateMarker(2));
    canvas.UpdateMarker(2, 120.0, 30.0, 0, 0, texts);
    canvas.UpdateMarker(2, 120.1, 30.1, 0, 0, texts);
    EXPECT_FALSE(canvas.MarkerFramePending());
    canvas.UpdateMarker(2, 114.05, 22.552, 0, 0, texts);
    EXPECT_TRUE(canvas.MarkerFramePending());
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.MarkerFramePending(), 20000);
    canvas.UpdateMarker(2, 120.0, 30.0, 0, 0, texts);
    EXPECT_TRUE(canvas.MarkerFramePending());
}

// A report that changes nothing a marker shows (a parked vehicle's new
// time and speed texts) costs no frame and no alarm flash restarted; its
// texts are kept for the tooltips. Each thing the marker shows asks for one.
TEST_F(MapCanvasTest, AReportThatChangesNothingShownCostsNoFrame)
{
    canvas.Tiles()->SetTemplate("");
    ASSERT_TRUE(canvas.CreateMarker(1));
    const QString first[4] = {"0 km/h", "12:00:00", "", ""};
    canvas.UpdateMarker(1, 114.05, 22.55, 2, 1, first);
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.MarkerFramePending(), 20000);
    const QString later[4] = {"1 km/h", "12:00:01", "", ""};
    canvas.UpdateMarker(1, 114.05, 22.55, 2, 1, later);
    EXPECT_FALSE(canvas.MarkerFramePending());
    EXPECT_EQ(canvas.FindMarker(1)->texts[1], "12:00:01");
    canvas.UpdateMarker(1, 114.05, 22.55, 2, 1, nullptr);
    EXPECT_FALSE(canvas.MarkerFramePending()) << "no texts: the same look as empty ones";
    EXPECT_TRUE(canvas.FindMarker(1)->texts[1].isEmpty());
    canvas.SetMarkerAlarm(1, false);
    EXPECT_FALSE(canvas.MarkerFramePending()) << "not in alarm before either";

    struct Change {
        double lng;
        int sector, state;
        QString summary, details;
    };
    const Change changes[] = {
        {114.051, 2, 1, "", ""},  {114.051, 3, 1, "", ""},         {114.051, 3, 2, "", ""},
        {114.051, 3, 2, "A", ""}, {114.051, 3, 2, "A", "Details"},
    };
    for (const Change& change : changes) {
        const QString texts[4] = {"", "", change.summary, change.details};
        canvas.UpdateMarker(1, change.lng, 22.55, change.sector, change.state, texts);
        EXPECT_TRUE(canvas.MarkerFramePending()) << change.sector << " " << change.state;
        QTRY_VERIFY_WITH_TIMEOUT(!canvas.MarkerFramePending(), 20000);
    }
    canvas.SetMarkerAlarm(1, true);
    EXPECT_TRUE(canvas.MarkerFramePending());
}

// The alarm flash wakes the window only while a marker is in alarm.
TEST_F(MapCanvasTest, TheFlashRunsOnlyWhileAMarkerIsInAlarm)
{
    canvas.SetFlashIntervalMs(50);
    ASSERT_TRUE(canvas.CreateMarker(1));
    ASSERT_TRUE(canvas.CreateMarker(2));
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FlashRunning(), 20000);
    canvas.SetMarkerAlarm(1, true);
    canvas.SetMarkerAlarm(2, true);
    EXPECT_TRUE(canvas.FlashRunning());
    canvas.SetMarkerAlarm(1, false);
    canvas.DeleteMarker(2);
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FlashRunning(), 20000);
    canvas.SetMarkerAlarm(1, true);
    EXPECT_TRUE(canvas.FlashRunning());
    canvas.SetFlashIntervalMs(0);
    EXPECT_FALSE(canvas.FlashRunning());
}

// A frame of moving markers repaints the cells under the markers whose look
// changed, once however often they moved in it, and the window then shows
// what a whole picture of the canvas shows (labels given up or taken back
// by their neighbours included). A marker updated to what it already shows
// repaints nothing.
TEST_F(MapCanvasTest, AFrameRepaintsOnlyWhatMovedAndTheWindowShowsTheWholePicture)
{
    canvas.Tiles()->SetTemplate("");
    canvas.SetZoom(14); // labels on
    const QString texts[4] = {"", "", "", ""};
    auto place = [&](intptr_t id, double lng, double lat) {
        return canvas.UpdateMarker(id, lng, lat, static_cast<int>(id % 8), static_cast<int>(id % 4), texts);
    };
    // A crowd: a grid of 48 vehicles whose labels cover each other in part.
    for (intptr_t id = 1; id <= 48; ++id) {
        ASSERT_TRUE(canvas.CreateMarker(id));
        canvas.FindMarker(id)->name = QStringLiteral("KV-%1").arg(id, 5, 10, QChar('0'));
        place(id, 114.044 + 0.0016 * ((id - 1) % 8), 22.546 + 0.0014 * ((id - 1) / 8));
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    auto settle = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!canvas.MarkerFramePending(), 20000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    auto windowPicture = [&] {
        auto* store = static_cast<QImage*>(canvas.backingStore()->paintDevice());
        return store->copy(canvas.rect()).convertToFormat(QImage::Format_RGB32);
    };
    settle();
    auto wholePicture = [&] { return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_TRUE(windowPicture() == wholePicture());
    const int frames = canvas.MarkerFrameCount();
    const int paints = canvas.WindowPaintCount();
    const int backgrounds = canvas.BackgroundPaintCount();

    // Vehicle 1 moves twice within one frame, out of the crowd's corner;
    // vehicle 30 reports where it already is.
    const QPointF from = canvas.ToScreen(114.044, 22.546);
    place(1, 114.0435, 22.5447);
    place(1, 114.0425, 22.5432);
    place(30, 114.044 + 0.0016 * 5, 22.546 + 0.0014 * 3);
    const QPointF to = canvas.ToScreen(114.0425, 22.5432);
    settle();
    EXPECT_EQ(canvas.MarkerFrameCount(), frames + 1);
    EXPECT_EQ(canvas.WindowPaintCount(), paints + 1) << "one repaint for the frame";
    EXPECT_EQ(canvas.BackgroundPaintCount(), backgrounds) << "the picture under the markers is kept";
    const QRegion region = canvas.LastMarkerFrameRegion();
    EXPECT_TRUE(region.contains(from.toPoint()));
    EXPECT_TRUE(region.contains(to.toPoint()));
    EXPECT_LT(region.boundingRect().width() * region.boundingRect().height(), canvas.width() * canvas.height() / 2)
        << "the cells under the moved vehicle and the labels it changed, not the canvas";
    EXPECT_FALSE(region.contains(QPoint(2, canvas.height() - 2)));
    EXPECT_TRUE(windowPicture() == wholePicture()) << "the window shows what a whole picture shows";

    // Nothing changed: no frame, nothing repainted.
    place(30, 114.044 + 0.0016 * 5, 22.546 + 0.0014 * 3);
    EXPECT_FALSE(canvas.MarkerFramePending());
    settle();
    EXPECT_EQ(canvas.MarkerFrameCount(), frames + 1);
    EXPECT_EQ(canvas.WindowPaintCount(), paints + 1);

    // An alarm flashes its marker only; the selected vehicle's line shows.
    canvas.SetFlashIntervalMs(50);
    canvas.SetMarkerAlarm(12, true);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.WindowPaintCount() >= paints + 3, 20000);
    settle();
    EXPECT_FALSE(canvas.LastMarkerFrameRegion().contains(QPoint(2, canvas.height() - 2)));
    canvas.SetFlashIntervalMs(0);
    settle();
    const QString detail[4] = {"", "", "", "ACC on"};
    canvas.SelectMarker(7, false);
    canvas.UpdateMarker(7, 114.0446, 22.5462, 2, 0, detail);
    settle();
    EXPECT_TRUE(windowPicture() == wholePicture()) << "the window shows what a whole picture shows";
}

// A canvas partly under another widget never gets a whole repaint: after its
// view moves, the part in sight shows the markers where they now are.
TEST(MapCanvasCovered, AfterTheViewMovesThePartInSightShowsTheMarkersWhereTheyAre)
{
    QWidget window;
    window.resize(400, 300);
    auto* canvas = new CMapCanvas(&window);
    canvas->setGeometry(0, 0, 400, 300);
    auto* cover = new QWidget(&window);
    cover->setGeometry(0, 0, 120, 300);
    cover->setAutoFillBackground(true);
    cover->raise();
    canvas->Tiles()->SetTemplate("");
    canvas->SetZoom(13);
    canvas->SetCenter(114.05, 22.55);
    const QString texts[4] = {"", "", "", ""};
    for (intptr_t id = 1; id <= 12; ++id) {
        ASSERT_TRUE(canvas->CreateMarker(id));
        canvas->UpdateMarker(id, 114.04 + 0.002 * id, 22.55 + 0.001 * (id % 3), 0, 0, texts);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto settle = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!canvas->MarkerFramePending(), 20000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    settle();
    const QRect inSight(120, 0, 280, 300);
    auto windowPart = [&] {
        auto* store = static_cast<QImage*>(window.backingStore()->paintDevice());
        return store->copy(inSight).convertToFormat(QImage::Format_RGB32);
    };
    auto wholePart = [&] { return canvas->grab().toImage().copy(inSight).convertToFormat(QImage::Format_RGB32); };
    ASSERT_TRUE(windowPart() == wholePart());
    canvas->SetCenter(114.055, 22.551);
    settle();
    EXPECT_TRUE(windowPart() == wholePart()) << "the markers move with the view";
}

// A vehicle's label is shaped once and its glyphs drawn at every picture:
// what it draws is what drawing the text draws, pixel for pixel, for
// Latin and Chinese names and at fractional positions. A text that does
// not lay out as one line is left to be drawn as text.
TEST(MapMarkerLabels, AShapedLabelDrawsWhatTheTextDraws)
{
    const QString texts[] = {"KV-00001", "Bus 1001 - Line 12", QString::fromUtf8("车辆 12 号"),
                             QString::fromUtf8("Ärger ﬁ Wy 京A·12345"), "."};
    const QPointF baselines[] = {{10, 20}, {10.3, 20.5}, {7.75, 31.4999}, {12.5, 24.25}};
    for (int pointSize : {8, 12}) {
        QFont font;
        font.setPointSize(pointSize);
        for (const QString& text : texts)
            for (const QPointF& baseline : baselines) {
                const mapcanvas::ShapedLabel shaped = mapcanvas::ShapeLabel(text, font, Qt::LeftToRight);
                ASSERT_FALSE(shaped.IsEmpty()) << text.toStdString();
                QImage asText(320, 60, QImage::Format_ARGB32_Premultiplied);
                asText.fill(Qt::white);
                QImage asGlyphs = asText;
                {
                    QPainter p(&asText);
                    p.setFont(font);
                    p.setPen(QColor(20, 20, 20));
                    p.drawText(baseline, text);
                }
                {
                    QPainter p(&asGlyphs);
                    p.setFont(font);
                    p.setPen(QColor(20, 20, 20));
                    mapcanvas::DrawShapedLabel(p, baseline, shaped);
                }
                EXPECT_TRUE(asText == asGlyphs) << text.toStdString() << " at " << baseline.x() << ", " << baseline.y()
                                                << ", " << pointSize << " pt";
            }
    }
    QFont font;
    EXPECT_TRUE(mapcanvas::ShapeLabel("", font, Qt::LeftToRight).IsEmpty());
    EXPECT_TRUE(
        mapcanvas::ShapeLabel(QStringLiteral("two") + QChar(QChar::LineSeparator) + "lines", font, Qt::LeftToRight)
            .IsEmpty());
}
