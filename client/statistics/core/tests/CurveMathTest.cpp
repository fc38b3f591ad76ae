// The curve charts' arithmetic: mapping, pixel to time and value, the zoom
// and shift rules, the paper transformation and the status block values.
#include "client/statistics/core/CurveMath.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const CurveRect kPlot{60, 65, 960, 465}; // 900 x 400

} // namespace

TEST(CurveMath, MapSampleTable)
{
    struct Case {
        double value;
        int64_t time, ta, tb;
        CurvePoint expected;
    } cases[] = {
        {0, 0, 0, 86400, {60, 465}},                                 // the origin
        {160, 86400, 0, 86400, {960, 65}},                           // the far corner
        {80, 43200, 0, 86400, {510, 265}},                           // the middle
        {80, 3600, 3600, 7200, {60, 265}},                           // a zoomed range starts at the left
        {80, 1800, 3600, 7200, {-390, 265}},                         // before the range: signed, left of the plot
        {1e300, 1000000000000LL, 0, 86400, {100000000, -100000000}}, // clamped before it becomes an integer
    };
    for (const Case& c : cases) {
        CurvePoint p;
        ASSERT_TRUE(MapSample(c.value, c.time, c.ta, c.tb, 0, 160, kPlot, &p));
        EXPECT_EQ(c.expected.x, p.x) << c.value << " " << c.time;
        EXPECT_EQ(c.expected.y, p.y) << c.value << " " << c.time;
    }
    CurvePoint p;
    EXPECT_FALSE(MapSample(1, 1, 0, 86400, 0, 160, CurveRect{10, 10, 10, 50}, &p)); // no width
    EXPECT_FALSE(MapSample(1, 1, 0, 86400, 0, 160, CurveRect{10, 50, 90, 50}, &p)); // no height
    ASSERT_TRUE(MapSample(5, 10, 0, 86400, 3, 3, kPlot, &p));                       // empty value range
    EXPECT_EQ(465, p.y);
}

TEST(CurveMath, PixelsToTimeAndValue)
{
    EXPECT_EQ(0, TimeAtX(0, 86400, kPlot, 60));
    EXPECT_EQ(86400, TimeAtX(0, 86400, kPlot, 960));
    EXPECT_EQ(43200, TimeAtX(0, 86400, kPlot, 510));
    EXPECT_EQ(-5760, TimeAtX(0, 86400, kPlot, 0)); // left of the plot: before the range
    EXPECT_EQ(100, TimeAtX(100, 200, CurveRect{5, 5, 5, 50}, 30));
    EXPECT_EQ(80, ValueAtY(160, kPlot, 265));
    EXPECT_EQ(0, ValueAtY(160, kPlot, 465));
    EXPECT_EQ(0, ValueAtY(160, CurveRect{0, 5, 10, 5}, 3));
}

TEST(CurveMath, ZoomAndShiftTable)
{
    struct Case {
        CurveRange from;
        int64_t ds, de;
        CurveRange expected;
    } cases[] = {
        {{0, 86400}, 1800, -1800, {1800, 84600}},     // zoom in
        {{1800, 84600}, -1800, 1800, {0, 86400}},     // zoom out
        {{0, 86400}, -1800, 1800, {0, 86400}},        // zoom out at full day
        {{0, 3600}, -1800, -1800, {0, 1800}},         // earlier at the start keeps 0
        {{82800, 86400}, 1800, 1800, {84600, 86400}}, // later at the end keeps 86400
        {{1000, 3000}, 1800, -1800, {2800, 2812}},    // under 3600 s gives 12 s
        {{86000, 86400}, 1800, 1800, {86388, 86400}}, // start past the day
    };
    for (const Case& c : cases) {
        const CurveRange r = ShiftCurveRange(c.from, c.ds, c.de);
        EXPECT_EQ(c.expected.start, r.start) << c.from.start << " " << c.ds;
        EXPECT_EQ(c.expected.end, r.end) << c.from.start << " " << c.ds;
    }
    int64_t s = 100, e = 105;
    ASSERT_TRUE(ClampCurveLayout(&s, &e));
    EXPECT_EQ(112, e);
    s = 80000, e = 90000;
    ASSERT_TRUE(ClampCurveLayout(&s, &e));
    EXPECT_EQ(86400, e);
    s = -10, e = 500;
    EXPECT_FALSE(ClampCurveLayout(&s, &e));
}

TEST(CurveMath, TimeLabels)
{
    EXPECT_EQ("0:00:00", CurveTimeLabel(0));
    EXPECT_EQ("24:00:00", CurveTimeLabel(86400));
    EXPECT_EQ("1:02:03", CurveTimeLabel(3723));
    EXPECT_EQ("2:00:00", CurveRangeLabel({0, 86400}, 12, 1));
    EXPECT_EQ("0:00:01", CurveRangeLabel({0, 12}, 12, 1));
}

TEST(CurveMath, TransformPointTable)
{
    const CurvePoint o{100, 500};
    struct Case {
        CurvePoint p;
        double angle;
        int ox, oy;
        double fx, fy;
        CurvePoint expected;
    } cases[] = {
        {{300, 400}, 0, 7, 9, 1, 1, {307, 409}},        // no turn: plus the offset
        {{300, 400}, 0.000001, 0, 0, 1, 1, {300, 400}}, // a tiny angle is none
        {{300, 500}, 0, 0, 0, 2, 1, {500, 500}},        // scaled about the origin
        {{300, 500}, 0, 0, 0, 0.000001, 1, {100, 500}}, // a tiny factor collapses
        {o, -90, 3, 4, 1, 1, {103, 504}},               // the origin only moves
        {{300, 500}, -90, 0, 0, 1, 1, {100, 700}},      // time runs down the sheet
        {{100, 300}, -90, 0, 0, 1, 1, {300, 500}},      // values grow to the right
        {{300, 500}, 90, 0, 0, 1, 1, {100, 300}},
    };
    for (const Case& c : cases) {
        const CurvePoint t = TransformPoint(o, c.p, c.angle, c.ox, c.oy, c.fx, c.fy);
        EXPECT_EQ(c.expected.x, t.x) << c.p.x << "," << c.p.y << " " << c.angle;
        EXPECT_EQ(c.expected.y, t.y) << c.p.x << "," << c.p.y << " " << c.angle;
    }
}

TEST(CurveMath, ValueCaptionPlaceByLanguage)
{
    struct Case {
        const char* language;
        double scale;
        int englishExtra;
        int right;
    };
    // Plot left 60, chart right 800: Chinese 60 - 1 - 20 + 25, English
    // 60 - 1 - 20 + 10 (1 on paper), others the chart's right edge; on
    // paper at 12.5 times the lengths scale (60 - 1 - 250 + 312, + 12).
    for (const Case& c : {Case{"chinese", 1.0, 10, 64}, Case{"english", 1.0, 10, 49}, Case{"english", 1.0, 1, 40},
                          Case{"german", 1.0, 10, 800}, Case{"", 1.0, 10, 800}, Case{"chinese", 12.5, 10, 121},
                          Case{"english", 12.5, 1, -179}})
        EXPECT_EQ(c.right, CurveCaptionRight(c.language, 60, 800, c.scale, c.englishExtra))
            << c.language << " " << c.scale;
    // The turned line starts its width left of its end, never left of the
    // chart.
    EXPECT_EQ(19, CurveCaptionLeft(49, 30, 0));
    EXPECT_EQ(0, CurveCaptionLeft(49, 100, 0));
    EXPECT_EQ(10, CurveCaptionLeft(49, 100, 10));
}

TEST(CurveMath, StatusBlockValues)
{
    _IDNGpsStatus s{};
    s.vehicleValue = -4000;
    EXPECT_DOUBLE_EQ(0.0, CurveTemperatureValue(s)); // -40.00 degrees is the lowest grid line
    s.vehicleValue = 2550;
    EXPECT_DOUBLE_EQ(65.5, CurveTemperatureValue(s));
    auto* b = reinterpret_cast<uint8_t*>(&s);
    EXPECT_FALSE(CurveObdPresent(s));
    const uint32_t one = 1;
    std::memcpy(b + 52, &one, 4);
    EXPECT_TRUE(CurveObdPresent(s));
    const uint16_t speed = 16093, battery = 2450;
    const uint32_t rpm = 250000;
    std::memcpy(b + 64, &speed, 2);
    std::memcpy(b + 68, &battery, 2);
    std::memcpy(b + 60, &rpm, 4);
    double v = 0;
    ASSERT_TRUE(CurveObdValue(s, 84754, 0, &v));
    EXPECT_DOUBLE_EQ(160.93, v);
    ASSERT_TRUE(CurveObdValue(s, 84754, 1, &v));
    EXPECT_NEAR(100.0, v, 1e-9);
    ASSERT_TRUE(CurveObdValue(s, 84756, 0, &v));
    EXPECT_DOUBLE_EQ(24.5, v);
    ASSERT_TRUE(CurveObdValue(s, 84753, 0, &v));
    EXPECT_DOUBLE_EQ(2.5, v);
    EXPECT_FALSE(CurveObdValue(s, 84700, 0, &v));
    // The battery voltage item has its own 8 divisions: 0, 6 ... 48.
    ASSERT_NE(nullptr, FindCurveObdItem(84756));
    EXPECT_EQ(8, FindCurveObdItem(84756)->divisions);
    EXPECT_EQ(84818, CurveObdUnitId(*FindCurveObdItem(84754), 1));
    EXPECT_EQ(84817, CurveObdUnitId(*FindCurveObdItem(84754), 0));
}
