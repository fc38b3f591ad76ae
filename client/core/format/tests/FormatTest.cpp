/*
 * Checks the functions that turn raw device records into display texts, file names and capture
 * folders against exact expected results. The tests build records by hand, pass them to the
 * formatter and compare. Expected texts of the form "T<n>" come from the fixture's language, so
 * they pin the text id chosen. The fixture clears the shared device model before each test, so a
 * test that looks up a device adds it first. Files go under the suite's temporary folder.
 */
#include "base/AppFolders.h"
#include "base/Utf16.h"
#include "client/core/format/TextFormat.h"
#include "client/core/format/tests/FormatTestSupport.h"

#include <filesystem>
#include <fstream>

namespace {

// Needed for multi-byte characters, which std::string(count, char) cannot repeat. A count of zero
// or less gives an empty text.
std::string Repeat(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// Packs the heading into bits 23-31 of status2, as the record stores it. status1 defaults to 1
// because with 0 the functions tested here report no position and no direction.
_IDNGpsStatus Status(uint32_t speedWord = 0, uint32_t status1 = 1, uint32_t heading = 0, int32_t lng = 0,
                     int32_t lat = 0, uint32_t mileage = 0)
{
    _IDNGpsStatus s{};
    s.speedOil = speedWord;
    s.status1 = status1;
    s.status2 = heading << 23;
    s.longitude = lng;
    s.latitude = lat;
    s.mileage = mileage;
    return s;
}

TEST_F(FormatTest, PackedTimes)
{
    _IDNGpsStatus s{};
    SYSTEMTIME t{};
    // Non-zero marks, so the checks below can tell that decoding leaves these two fields alone.
    t.wDayOfWeek = 3;
    t.wMilliseconds = 77;
    DecodeDevTime(&t, s);
    // A packed time of 0 decodes to year 2000 with month and day 0, and the text shows them
    // unchanged.
    EXPECT_EQ(FormatDateTime(t), "2000-00-00 00:00:00");
    s.dateTime = PackTime(2014, 7, 21, 13, 5, 9);
    DecodeDevTime(&t, s);
    EXPECT_EQ(FormatSystemTime(t), "2014-07-21 13:05:09");
    EXPECT_EQ(t.wDayOfWeek, 3);
    EXPECT_EQ(t.wMilliseconds, 77);
    EXPECT_EQ(TimeToSeconds(t), 13 * 3600 + 5 * 60 + 9);
    EXPECT_EQ(FormatHms(3725), "01:02:05");
    EXPECT_EQ(FormatHms(0), "00:00:00");
    // All 32 bits set give each field its largest value: year 2000 + 63, month 15, day and hour
    // 31, minute and second 63.
    s.dateTime = 0xFFFFFFFFu; // out-of-range fields are taken as they are
    DecodeDevTime(&t, s);
    EXPECT_EQ(FormatDateTime(t), "2063-15-31 31:63:63");
}

TEST_F(FormatTest, PositionsAndDirections)
{
    // Without a position the call returns 0 and must not touch its outputs, so they start with a
    // text that would show a write.
    std::string lng = "keep", lat = "keep";
    EXPECT_EQ(FormatGpsLngLat(Status(0, 0, 0, 113500000, 22500000), &lng, &lat), 0);
    EXPECT_EQ(lng, "keep");
    // Coordinates are millionths of a degree, so -22500001 must keep its sign and its last digit:
    // -22.500001.
    EXPECT_EQ(FormatGpsLngLat(Status(0, 1, 0, 113500000, -22500001), &lng, &lat), 1);
    EXPECT_EQ(lng, "113.500000");
    EXPECT_EQ(lat, "-22.500001");

    // Eight sectors of 45 degrees are centred on their directions, so sector 0 runs from 337.5
    // through 0 to 22.5. The pairs 22/23 and 337/338 sit on either side of its two borders.
    const std::pair<int, int> sectors[] = {{22, 0}, {23, 1}, {359, 0}, {338, 0}, {337, 7}, {0, 0}, {180, 4}};
    for (auto [deg, sector] : sectors)
        EXPECT_EQ(HeadingToSector(deg), sector) << deg;
    // The ids here are 20077 plus the sector: 90 degrees is sector 2 and 270 is sector 6. With
    // status1 at 0 the heading is ignored and 20085 is chosen.
    EXPECT_EQ(GetDirectionText(90), "T20079");
    EXPECT_EQ(GetGpsDirectionText(Status(0, 1, 270)), "T20083");
    EXPECT_EQ(GetGpsDirectionText(Status(0, 0, 270)), "T20085");
}

TEST_F(FormatTest, DistancesTable)
{
    struct Case {
        double lat1, lng1, lat2, lng2, km;
    };
    // One degree along the equator and one along a meridian give the same length, as on a sphere.
    // EXPECT_DOUBLE_EQ tolerates only a few units in the last place, so the results must be
    // rounded to exactly four decimals.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0, 0, 0, 1, 111.3195},
        {0, 0, 1, 0, 111.3195},
        {22.5, 113.9, 22.5, 113.9, 0},
        {39.9042, 116.4074, 31.2304, 121.4737, 1068.5058},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GetGeoDistance(c.lat1, c.lng1, c.lat2, c.lng2), c.km) << c.lat2 << "," << c.lng2;
}

TEST_F(FormatTest, SpeedsAndDistancesInBothUnits)
{
    struct Case {
        int unit;
        std::string speedUnit, value, mileage, distance, speedFloat, parts, parts2;
    };
    // Unit 1 divides kilometres by 1.6093: 60.5 becomes 37.594 and 12.345 becomes 7.67. Unit 2
    // expects the same texts as unit 0.
    const Case cases[] = {
        {0, "60.50 km/h", "60.5", "12.35 km", "1.61 km", "100.00 km/h", "80.0 km/h", "12.5 km/h"},
        {1, "37.59 mp/h", "37.594", "7.67 mp", "1.00 mp", "62.14 mp/h", "49.71 mp/h", "7.77 mp/h"},
        {2, "60.50 km/h", "60.5", "12.35 km", "1.61 km", "100.00 km/h", "80.0 km/h", "12.5 km/h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // The low 14 bits hold the speed in tenths, 605 for 60.5 km/h. The oil value above them is
        // non-zero to prove that it is masked off. The mileage is in metres, so 12345 reads as
        // 12.35 km.
        _IDNGpsStatus s = Status(605 | (1234u << 14), 1, 0, 0, 0, 12345);
        EXPECT_EQ(FormatGpsSpeedUnit(s, c.unit), c.speedUnit);
        // The expected value is itself rounded to three decimals, hence the tolerance.
        EXPECT_NEAR(GetGpsSpeedValue(s, c.unit), std::stod(c.value), 0.001);
        EXPECT_EQ(FormatGpsMileage(s, c.unit), c.mileage);
        EXPECT_EQ(FormatDistance(1.6093, c.unit), c.distance);
        EXPECT_EQ(FormatSpeedFloat(100, c.unit), c.speedFloat);
        // The second argument is the tenths digit, so 12 and 5 mean 12.5 km/h. Converted to miles,
        // the text has two decimals instead of one.
        EXPECT_EQ(FormatSpeedParts(80, 0, c.unit), c.parts);
        EXPECT_EQ(FormatSpeedParts(12, 5, c.unit), c.parts2);
        // The settings store, set to the unit, formats a speed alike.
        CZuqClientApp store;
        store.SetSpeedUnit(c.unit);
        EXPECT_EQ(FormatGpsSpeed(s, c.unit), store.FormatSpeed(605));
    }
}

TEST_F(FormatTest, ChannelNamesAndKeys)
{
    _tagDeviceInfo info = MakeDevice(7, "bus", "IDNO7", -1, 1, 4);
    // Each name takes 32 bytes, so this offset names the second channel only. The others fall back
    // to "channel" and their number counted from 1.
    SetText(&info, rec::kDevChnNames + 32, "door");
    AddDevice(info);
    // The last argument is a bit mask: 5 sets bits 0 and 2, which are channels 1 and 3, and 3 sets
    // bits 0 and 1. An empty mask or an unknown device gives an empty text.
    EXPECT_EQ(GetChannelNamesText(ModelLookup(), 7, 5), "channel 1,channel 3");
    EXPECT_EQ(GetChannelNamesText(ModelLookup(), 7, 3), "channel 1,door");
    EXPECT_EQ(GetChannelNamesText(ModelLookup(), 7, 0), "");
    EXPECT_EQ(GetChannelNamesText(ModelLookup(), 8, 5), "");
    std::string idno, name, channel;
    EXPECT_EQ(GetDevChannelNames(ModelLookup(), "NOPE", 0, &idno, &name, &channel), 0);
    // Here the channel is an index from 0, not a mask, so 1 finds "door".
    ASSERT_EQ(GetDevChannelNames(ModelLookup(), "IDNO7", 1, &idno, &name, &channel), 1);
    EXPECT_EQ(idno + "/" + name + "/" + channel, "IDNO7/bus/door");
    GetDevChannelNames(ModelLookup(), "IDNO7", 2, &idno, &name, &channel);
    EXPECT_EQ(channel, "channel 3");
    // A server record's channel (u32 read as int) at the top of the range.
    GetDevChannelNames(ModelLookup(), "IDNO7", 2147483647, &idno, &name, &channel);
    // The shown number is the index plus 1, which does not fit an int here, so the sum must be
    // made in a wider or unsigned type.
    EXPECT_EQ(channel, "channel 2147483648");
    EXPECT_EQ(MakeVideoKey(12, 3, 0), "12-3-0");
}

TEST_F(FormatTest, SmallCodes)
{
    // Codes 0 and 11 lie just outside the range that has texts, 1 and 10 at its ends. The ids
    // follow no common step from the code.
    EXPECT_EQ(GetCtrlCmdText(0), "");
    EXPECT_EQ(GetCtrlCmdText(11), "");
    EXPECT_EQ(GetCtrlCmdText(1), "T16070");
    EXPECT_EQ(GetCtrlCmdText(7), "T80186");
    EXPECT_EQ(GetCtrlCmdText(10), "T80330");
    EXPECT_EQ(GetFileKindText(1), "T27065");
    EXPECT_EQ(GetFileKindText(2), "T27066");
    EXPECT_EQ(GetFileKindText(3), "");
}

TEST_F(FormatTest, FileNamesAndFolders)
{
    // The drive's colon goes away with the folders, while a colon inside the name itself becomes
    // "-".
    EXPECT_EQ(GetFileNameFromPath("C:\\a\\b:c.avi"), "b-c.avi");
    EXPECT_EQ(GetFileNameFromPath("/x/y/z.264"), "z.264");
    EXPECT_EQ(GetFileNameFromPath("plain:name"), "plain-name");
    // A server's file name becomes one component, whatever it holds.
    const std::string longName = std::string(300, 'v') + ".264";
    // A changed name gets "~" and eight hex digits, 9 bytes, and the total stays within 200: 187 +
    // 9 + 4 for ".264". The tag depends on the replaced part alone, so ".." has the same tag under
    // both folders, and 300 "w" the same with or without a kept extension. An extension counts as
    // one up to 16 bytes with its dot; a longer one is tagged and cut as part of the name.
    struct Case {
        std::string path;
        std::string name;
    } hostile[] = {
        {"../../x", "x"},
        {"a/b", "b"},
        {"C:\\rec\\..", "_.~a3d4a70d"},
        {"/mnt/.", "_~2b0c98f1"},
        {"/mnt/", "_~811c9dc5"},
        {"a\\b/../../x", "x"}, // a "/" after the last "\\" is a separator too
        {"a\\..", "_.~a3d4a70d"},
        {"/mnt/ctl\x01\x1f\x7f.avi", "ctl___~2107e01f.avi"}, // the tag before the extension
        // Cut, with its extension kept: the stem leaves room for it within
        // the bound of every cleaned name.
        {longName, std::string(187, 'v') + "~09359735.264"},
        {std::string(300, 'w'), std::string(191, 'w') + "~996feba9"},
        {"/录像/粤B 123.264", "粤B 123.264"},
        // A name that needs no cleaning stays as it is up to the bound.
        {std::string(196, 'x') + ".264", std::string(196, 'x') + ".264"},
        {std::string(197, 'x') + ".264", std::string(187, 'x') + "~4e01a0d7.264"},
        // An extension that needs cleaning is cleaned (and tagged) itself;
        // the stem makes room for it.
        {"a.b|c", "a.b_c~7feb66a8"},
        {std::string(250, 'L') + ".abcdef*", std::string(174, 'L') + "~d8de6a25.abcdef_~dd9e3e00"},
        // The longest extension kept, and one longer, cut with the name.
        {std::string(300, 'w') + ".abcdefghijklmno", std::string(175, 'w') + "~996feba9.abcdefghijklmno"},
        {std::string(300, 'w') + ".abcdefghijklmnop", std::string(191, 'w') + "~168ddeb5"},
        // Chinese is cut between characters (3 bytes each).
        {Repeat("录", 100) + ".264", Repeat("录", 62) + "~ec713709.264"},
        {Repeat("录", 100) + ".录?", Repeat("录", 59) + "~ec713709.录_~c994a1eb"},
    };
    for (const Case& c : hostile) {
        const std::string name = GetFileNameFromPath(c.path);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
        EXPECT_TRUE(name != "." && name != ".." && !name.empty() && name.size() <= 255) << name;
        // Within the bound of a cleaned name (a caller's "_2" or time
        // prefix still fits a file system's name), a name of its own when
        // given again, and valid UTF-8 (every path above is).
        EXPECT_LE(name.size(), kMaxPathComponentBytes) << c.path;
        // Cleaning must settle after one pass; otherwise a name cleaned again later would point to
        // a different file.
        EXPECT_EQ(GetFileNameFromPath(name), name) << c.path;
        EXPECT_EQ(CleanPathComponent(name), name) << c.path;
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(name)), name) << c.path;
    }

    std::string base = s_folder + "/capture";
    // Starts non-zero so that the failed call is seen to reset it.
    uint64_t size = 99;
    EXPECT_EQ(GetFileSizeByPath(base + "/missing", &size), 0);
    EXPECT_EQ(size, 0u);
    std::filesystem::create_directories(base);
    // The temporary stream closes at the end of this statement, so all five bytes are written
    // before the size is read.
    std::ofstream(base + "/five") << "12345";
    EXPECT_EQ(GetFileSizeByPath(base + "/five", &size), 1);
    EXPECT_EQ(size, 5u);

    // No device with this number is in the model yet, so the folder is named by the record's
    // number alone. Left uncleaned, "../.." would lead out of the base folder.
    _IDNRecFileInfo entry{};
    entry.year = 2024;
    entry.month = 3;
    entry.day = 9;
    SetText(entry.idNo, 0, "../..");
    entry.fileKind = 2;
    EXPECT_EQ(MakeCaptureFolder(ModelLookup(), base, entry), base + "/_._..~ff09c962/2024-03-09/Record/")
        << "server names are cleaned";
    AddDevice(MakeDevice(1, "a/b", "../..", -1));
    // Kind 1 goes to "Image" and kind 2 to "Record". Now that the device is known, its folder
    // reads name(number), cleaned as one component.
    entry.fileKind = 1;
    std::string folder = MakeCaptureFolder(ModelLookup(), base, entry);
    EXPECT_EQ(folder, base + "/a_b(.._..)~0798347b/2024-03-09/Image/");
    // The call creates the folder as well as naming it.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A device named "." gets a folder a listing shows.
    AddDevice(MakeDevice(2, ".", "20006", -1));
    SetText(entry.idNo, 0, "20006");
    // The leading "." becomes "_" because a name starting with a dot is hidden on Unix systems.
    EXPECT_EQ(MakeCaptureFolder(ModelLookup(), base, entry), base + "/_(20006)~40691b8c/2024-03-09/Image/");
}

} // namespace
