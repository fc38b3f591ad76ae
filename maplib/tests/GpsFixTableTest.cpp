#include "CGpsFixTable.h"
#include "MapGeo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace {

const CGpsFixTable& Table()
{
    static CGpsFixTable* table = CGpsFixTable::Instance();
    return *table;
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
