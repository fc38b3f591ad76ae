#include "mapcanvas/MapGeo.h"
#include "maplib/src/CGpsFixTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <vector>

namespace {

const CGpsFixTable& Table()
{
    static CGpsFixTable* table = CGpsFixTable::Instance();
    return *table;
}

// The correction step by step as written out: the cell looked up again for
// every step from the mapped doubles. FixGps reads its corners once per
// cell and from the integers; its results must be these, bit for bit.
void PlainSteps(const CGpsFixTable& table, double x, double y, double* outLng, double* outLat)
{
    double lng = x, lat = y;
    for (int step = 0; step < 10; ++step) {
        if (lng < 72.0 || lng > 137.9 || lat < 10.0 || lat > 54.9)
            break;
        const int c = std::min(static_cast<int>(10.0 * (lng - 72.0)), CGpsFixTable::kColumns - 2);
        const int r = std::min(static_cast<int>((lat - 10.0) * 10.0), CGpsFixTable::kRows - 2);
        const double u = ((lng - 72.0) - c * 0.1) * 10.0;
        const double t = ((lat - 10.0) - r * 0.1) * 10.0;
        const int k = CGpsFixTable::kColumns * r + c, n = CGpsFixTable::kColumns;
        const double fLng = u * t * table.MappedLng(k + n + 1) + (1 - u) * (1 - t) * table.MappedLng(k) +
                            u * (1 - t) * table.MappedLng(k + 1) + t * (1 - u) * table.MappedLng(k + n);
        const double fLat = t * (1 - u) * table.MappedLat(k + n) + u * t * table.MappedLat(k + n + 1) +
                            (1 - u) * (1 - t) * table.MappedLat(k) + u * (1 - t) * table.MappedLat(k + 1);
        lng = (lng + x - (fLng - lng)) * 0.5;
        lat = (lat + y - (fLat - lat)) * 0.5;
    }
    *outLng = x + (x - lng);
    *outLat = y + (y - lat);
}

} // namespace

TEST(GpsFixTable, TheEmbeddedTextParsesAndFormatsByteForByte)
{
    const std::string_view text = EmbeddedGpsTable();
    ASSERT_EQ(text.size(), CGpsFixTable::kTextBytes);
    EXPECT_EQ(text.substr(0, 50), "     7200000     1000000     7210373      999847\r\n");
    EXPECT_EQ(text.substr(text.size() - 26), "    13790000     5490000\r\n");
    std::ifstream file(ZUQ_GPS_TABLE_FILE, std::ios::binary);
    std::stringstream built;
    built << file.rdbuf();
    EXPECT_EQ(built.str(), text); // what the build made is what is embedded
    ASSERT_TRUE(Table().IsLoaded());
    EXPECT_TRUE(Table().Format() == text);
    EXPECT_DOUBLE_EQ(Table().MappedLng(1), 72.10373);
    EXPECT_DOUBLE_EQ(Table().MappedLat(1), 9.99847);
}

TEST(GpsFixTable, CornersOutsidePointsAndBounds)
{
    struct Case {
        double lng, lat;
        bool unchanged;
    } cases[] = {
        {72.0, 10.0, true},   // the corner grid point maps onto itself
        {71.9, 30.0, true},   // outside
        {138.0, 30.0, true},  // outside
        {100.0, 9.99, true},  // outside
        {100.0, 55.0, true},  // outside
        {137.9, 54.9, true},  // the last grid point, read without overrun
        {137.9, 30.0, false}, // the last column: inside, the last full cell
        {100.0, 54.9, false}, // the last row: inside, the last full cell
    };
    for (const Case& c : cases) {
        double lng = 0, lat = 0;
        Table().FixGps(c.lng, c.lat, &lng, &lat);
        if (c.unchanged) {
            EXPECT_NEAR(lng, c.lng, 1e-9) << c.lng << "," << c.lat;
            EXPECT_NEAR(lat, c.lat, 1e-9) << c.lng << "," << c.lat;
        } else {
            EXPECT_TRUE(lng != c.lng || lat != c.lat) << c.lng << "," << c.lat;
        }
    }
}

TEST(GpsFixTable, KnownPositionsAndTheFormula)
{
    double lng = 0, lat = 0;
    Table().FixGps(114.0, 22.5, &lng, &lat);
    EXPECT_NEAR(lng, 114.00498, 2e-5);
    EXPECT_NEAR(lat, 22.49713, 2e-5);
    Table().FixGps(116.4, 39.9, &lng, &lat);
    EXPECT_NEAR(lng, 116.40621, 4e-5); // the formula's own table lies 3e-5 beside the shipped one here
    EXPECT_NEAR(lat, 39.90139, 2e-5);
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> lngs(72.004 + 0.2, 137.8347 - 0.2), lats(10.0 + 0.2, 54.9 - 0.2);
    for (int i = 0; i < 10000; ++i) {
        const double x = lngs(random), y = lats(random);
        double fx = 0, fy = 0, gx = 0, gy = 0;
        Table().FixGps(x, y, &fx, &fy);
        mapgeo::WgsToGcj(x, y, &gx, &gy);
        ASSERT_NEAR(fx, gx, 1.5e-4) << x << "," << y;
        ASSERT_NEAR(fy, gy, 1.5e-4) << x << "," << y;
    }
}

TEST(GpsFixTable, AFailedLoadLeavesPositionsUnchanged)
{
    CGpsFixTable broken;
    EXPECT_FALSE(broken.Parse("     7200000     1000000\r\n")); // short
    double lng = 0, lat = 0;
    broken.FixGps(114.0, 22.5, &lng, &lat);
    EXPECT_EQ(lng, 114.0);
    EXPECT_EQ(lat, 22.5);
    EXPECT_FALSE(broken.Parse(std::string(100, 'x')));
    EXPECT_FALSE(broken.IsLoaded());
}

TEST(GpsFixTable, TheCorrectionIsTheTenPlainStepsBitForBit)
{
    std::vector<std::pair<double, double>> points = {
        {72.0, 10.0},     {137.9, 54.9}, {137.9, 10.0}, {72.0, 54.9},  {137.89999, 54.89999},
        {71.99999, 30.0}, {114.0, 22.5}, {116.4, 39.9}, {121.5, 31.2}, {75.0, 39.5}, // near the edge of the offset area
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lngs(71.5, 138.5), lats(9.5, 55.5), spot(-0.002, 0.002);
    for (int i = 0; i < 200000; ++i)
        points.push_back({lngs(random), lats(random)});
    // Grid lines and just beside them, where an estimate changes cells.
    for (int i = 0; i < 20000; ++i) {
        const int c = static_cast<int>(random() % CGpsFixTable::kColumns);
        const int r = static_cast<int>(random() % CGpsFixTable::kRows);
        points.push_back({72.0 + 0.1 * c + spot(random), 10.0 + 0.1 * r + spot(random)});
        points.push_back({72.0 + 0.1 * c, 10.0 + 0.1 * r});
    }
    for (const auto& [x, y] : points) {
        double lng = 0, lat = 0, plainLng = 0, plainLat = 0;
        Table().FixGps(x, y, &lng, &lat);
        PlainSteps(Table(), x, y, &plainLng, &plainLat);
        ASSERT_EQ(std::memcmp(&lng, &plainLng, sizeof lng), 0) << std::setprecision(17) << x << "," << y;
        ASSERT_EQ(std::memcmp(&lat, &plainLat, sizeof lat), 0) << std::setprecision(17) << x << "," << y;
    }
}
