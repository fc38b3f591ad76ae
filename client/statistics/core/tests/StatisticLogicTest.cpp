// The statistics' logic: the tree of kinds under the settings, the alarm
// types, the page-button rule, the range check, the rows of the condition,
// status and device information lists, and the mileage accumulator.
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/core/tests/TestLanguage.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/core/ConditionRows.h"
#include "client/statistics/core/DeviceStatistics.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/core/TrackStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// No settings file is to be found at this path, so the built-in defaults apply and the tests do
// not depend on the settings of the machine they run on.
CUIConfig DefaultConfig()
{
    CUIConfig config;
    config.Load("/nonexistent/ZuqClientUserSet.ini");
    return config;
}

// Reduces the tree to its text ids in order, so that one comparison checks both which items are
// present and their sequence.
std::vector<int> TextIds(const std::vector<StatTreeItem>& items)
{
    std::vector<int> ids;
    for (const auto& item : items)
        ids.push_back(item.textId);
    return ids;
}

// The weekday and the milliseconds stay 0; the weekday is not worked out from the date.
SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

// Builds an alarm with a valid position at 114.1 E, 22.5 N. The parameters go in as consecutive
// 32-bit values from byte 140, so the first lies at 140 and the third at 148; those not given stay
// 0.
_IDNAlarmInfo Alarm(const char* idno, uint16_t type, int16_t sub, std::initializer_list<int32_t> params)
{
    _IDNAlarmInfo a{};
    // Copying at most 31 characters into the zeroed struct keeps the id-no terminated.
    std::strncpy(a.idNo, idno, 31);
    a.alarmType = type;
    // Copied as bytes, so that a negative sub value keeps its 16-bit pattern whatever the field's
    // own type.
    std::memcpy(&a.subValue, &sub, 2);
    size_t at = 140;
    for (int32_t p : params) {
        std::memcpy(reinterpret_cast<uint8_t*>(&a) + at, &p, 4);
        at += 4;
    }
    // This flag marks the position as valid. With 0 the position columns stay empty even though
    // the coordinates below are set.
    a.gps.status1 = 1;
    a.gps.longitude = 114100000;
    a.gps.latitude = 22500000;
    return a;
}

// A track point written through the trk offsets, with coordinates in millionths of a degree. An
// invalid position and a missing OBD value are separate flags, so a test can set either alone.
_IDNTrackPoint Point(bool valid, int32_t lng, int32_t lat, uint32_t obd, uint32_t counter)
{
    _IDNTrackPoint p{};
    auto put = [&p](size_t at, uint32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(&p) + at, &v, 4); };
    put(trk::kStatus, valid ? 1u : 0u);
    put(trk::kLng, static_cast<uint32_t>(lng));
    put(trk::kLat, static_cast<uint32_t>(lat));
    put(trk::kObdPresent, obd);
    put(trk::kObdMileage, counter);
    return p;
}

} // namespace

TEST(StatisticTree, DefaultsShowTheDefaultGroupsAndNoDefaultOffItem)
{
    const auto items = BuildStatisticTree(DefaultConfig());
    const std::vector<int> ids = TextIds(items);
    // The exact order matters here, since it is the order in which the tree shows its items.
    const std::vector<int> want = {80081, 80082, 62023, 62024, 62025, 62026, 62027, 62028, 62030, 62031,
                                   62032, 62033, 62034, 62035, 62037, 62039, 31023, 31024, 31011, 31025};
    EXPECT_EQ(want, ids);
    // The first entry is a group heading, and the pages follow it. Condition pages carry
    // kStatHostBase plus their kind as data, which keeps them apart from other pages such as 29.
    EXPECT_TRUE(items[0].group);
    EXPECT_EQ(29, items[1].data); // the first page: device information of kind 1
    EXPECT_EQ(kStatHostBase + 1, items[3].data);
}

TEST(StatisticTree, AGroupFlagOfZeroHidesItsChildrenEvenWhenTheirsAreOn)
{
    CUIConfig config = DefaultConfig();
    // The group is switched off while its child on the next line is switched on, so the test fails
    // if the child's flag alone decides. The ids 62030 to 62032 are in the default tree and must
    // go; 80072 is not there by default and must not appear.
    config.UI_StatisticControl_Speedreport = 0;
    config.UI_StatisticControl_SpeedSelectStatistic = 1;
    config.UI_StatisticControl_LiChengStatistic = 1;
    config.UI_StatisticControl_LiCheng_Duration = 1;
    const auto ids = TextIds(BuildStatisticTree(config));
    for (int hidden : {62030, 62031, 62032, 80072})
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), hidden)) << hidden;
    // None of these four is in the default tree, so they can only come from the two flags switched
    // on above.
    for (int shown : {80198, 80199, 80200, 84100})
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), shown)) << shown;
}

// An alarm's end has the type of its start plus 50, as in 17 and 67. Choice 0 takes the start, 1
// the end and 2 both; -1 stands for a kind without that choice. Kinds 30 and 38 have a single
// type, and a kind that lists no alarms gives an empty list.
TEST(StatisticTree, AlarmTypesByKindAndEventChoice)
{
    struct Case {
        int kind, choice;
        std::vector<uint32_t> types;
    };
    const Case cases[] = {
        {1, 0, {17}},      {1, 1, {67}},       {1, 2, {17, 67}},  {4, 0, {16}},    {4, 1, {66}},    {4, 2, {16, 66}},
        {3, -1, {11, 61}}, {12, -1, {10, 60}}, {19, -1, {9, 59}}, {30, -1, {111}}, {38, -1, {200}}, {2, -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.types, AlarmTypesOfKind(c.kind, c.choice)) << c.kind << "/" << c.choice;
    EXPECT_EQ(16u, AlarmTypesOfKind(7, -1).size());
    EXPECT_EQ(17u, ConditionKinds().size());
}

// With the shipped texts, each alarm kind's page lists the alarms its tree
// item names, in both languages: the emergency button page lists emergency
// button alarms (types 2 and 52), not illegal door openings.
TEST(StatisticTree, EachAlarmKindListsTheAlarmsItsItemNamesInBothLanguages)
{
    struct Case {
        int kind;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {5, "Video loss", "视频丢失"},
        {8, "Emergency button", "紧急按钮"},
        {10, "Illegal door opening", "非法开门"},
        {12, "Hard disk error", "硬盘错误"},
        {16, "Parking too long", "超时停车"},
        {18, "Motion detection", "移动侦测"},
        {19, "Temperature alarm", "温度报警"},
        {20, "GPS signal lost", "GPS信号丢失"},
    };
    // Built once for both languages: the items hold text ids, not texts, so the same tree is valid
    // whichever language is loaded.
    const auto tree = BuildStatisticTree(DefaultConfig());
    for (const bool english : {true, false}) {
        // Made inside the loop, so that each pass reads the texts of its own language through
        // GetLangText.
        const CTestLanguage texts(GetProgramFolder() + "Language/" + (english ? "english" : "chinese"));
        for (const Case& c : cases) {
            const std::string name = english ? c.english : c.chinese;
            const auto item = std::find_if(tree.begin(), tree.end(),
                                           [&](const StatTreeItem& i) { return i.data == kStatHostBase + c.kind; });
            // Fatal on failure, because the next line dereferences the item.
            ASSERT_NE(tree.end(), item) << c.kind;
            EXPECT_NE(std::string::npos, GetLangText(item->textId).find(name))
                << c.kind << ": " << GetLangText(item->textId) << " / " << name;
            const auto types = AlarmTypesOfKind(c.kind, -1);
            ASSERT_EQ(2u, types.size()) << c.kind;
            for (const uint32_t type : types) {
                // Temperature values between the limits: titled by the
                // alarm's own text (its start adds the sensor).
                const auto row = FormatConditionRow(
                    c.kind, StatDeviceTexts{}, Alarm("20001", static_cast<uint16_t>(type), 0, {3000, 1000, 5000}), 0,
                    NoFormatLookup(), ConditionColumns(c.kind, true).size(), FormatSettings());
                // Types below 50 are starts and take text 31019, the ends take 31020. Only the
                // beginning of cell 5 is compared, since a title may carry more after it, as the
                // temperature start does.
                const std::string title = name + " " + GetLangText(type < 50 ? 31019 : 31020);
                EXPECT_EQ(title, row[5].substr(0, title.size())) << c.kind << " type " << type << ": " << row[5];
            }
        }
    }
}

TEST(StatisticTree, PageButtonsAfterAStop)
{
    // After a failure the row count says nothing, so the direction of the last move decides: a
    // failed step forward to page 1 leaves only the way back, and a failed step back to page 0
    // only the way forward. After a complete answer, previous needs a page above 0 and next needs
    // a full page. With 100 rows a page, 100 rows enable next and 99 do not, even though nothing
    // may follow a page that is exactly full.
    struct Case {
        bool failed, paging, next;
        int page, rows;
        bool previousOn, nextOn;
    };
    const Case cases[] = {
        {true, false, true, 0, 0, false, false},   // failed, fresh query
        {true, true, true, 1, 0, true, false},     // failed, last move next
        {true, true, false, 0, 0, false, true},    // failed, back to page 0
        {true, true, false, 2, 0, true, true},     // failed, back to a later page
        {false, false, true, 0, 100, false, true}, // complete, fresh, full page
        {false, false, true, 0, 99, false, false}, // complete, fresh, short page
        {false, true, false, 0, 100, false, true}, // complete after a move, page 0
        {false, true, true, 1, 100, true, true},   // complete after a move, full later page
        {false, true, true, 2, 50, true, false},   // complete after a move, short later page
    };
    for (const Case& c : cases) {
        const PageButtonState s = PageButtonsAfterStop(c.failed, c.paging, c.next, c.page, c.rows, 100);
        EXPECT_EQ(c.previousOn, s.previous) << c.failed << c.paging << c.page << "/" << c.rows;
        EXPECT_EQ(c.nextOn, s.next) << c.failed << c.paging << c.page << "/" << c.rows;
    }
}

TEST(StatisticTree, RangesCompareFullDateTimes)
{
    // Result 0 accepts the range, 1 means that the begin date lies after the end date, and 2 that
    // the dates are the same but the begin time is not before the end time. Comparing clock times
    // alone would refuse 22:00 to 06:00 of the next day, and comparing month and day without the
    // year would refuse New Year's Eve to New Year's Day.
    struct Case {
        SYSTEMTIME begin, end;
        bool allowEqual;
        int result;
    };
    const Case cases[] = {
        {Time(2024, 5, 1, 8, 0, 0), Time(2024, 5, 1, 7, 59, 59), false, 2},
        {Time(2024, 5, 1, 0, 0, 0), Time(2024, 5, 2, 23, 59, 59), false, 0},
        {Time(2024, 5, 1, 22, 0, 0), Time(2024, 5, 2, 6, 0, 0), false, 0}, // over midnight
        {Time(2024, 5, 2, 0, 0, 0), Time(2024, 5, 1, 23, 0, 0), false, 1},
        {Time(2024, 5, 1, 9, 0, 0), Time(2024, 5, 1, 9, 0, 0), false, 2}, // equal refused
        {Time(2024, 5, 1, 9, 0, 0), Time(2024, 5, 1, 9, 0, 0), true, 0},  // track pages take it
        {Time(2023, 12, 31, 23, 0, 0), Time(2024, 1, 1, 1, 0, 0), false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, CheckQueryRange(c.begin, c.end, c.allowEqual))
            << FormatDateTime(c.begin) << " - " << FormatDateTime(c.end);
}

TEST(ConditionRows, ColumnsByKindAndTheAddressSwitch)
{
    EXPECT_EQ(13u, ConditionColumns(1, false).size());
    // The address column is switched off by a width of 0 and keeps its place, so cell numbers such
    // as 9 and 10 mean the same with and without addresses.
    EXPECT_EQ(0, ConditionColumns(1, false)[8].width);
    EXPECT_EQ(300, ConditionColumns(3, true)[8].width);
    EXPECT_EQ(135, ConditionColumns(4, false)[9].width);
    EXPECT_EQ(60, ConditionColumns(7, false)[9].width);
    EXPECT_EQ(11u, ConditionColumns(20, false).size());
    EXPECT_EQ(16u, ConditionColumns(30, false).size());
    EXPECT_EQ(15u, ConditionColumns(24, false).size());
}

TEST(ConditionRows, UnloadingDefaultSwitchesKeepSubValuesFourAndFiveAndOthers)
{
    // With the default switches, kind 30 drops sub values 0 to 3 and keeps -1 and 4 to 7.
    for (int sub = -1; sub <= 7; ++sub) {
        const bool listed = sub < 0 || sub >= 4;
        EXPECT_EQ(listed,
                  AcceptConditionRecord(30, kDefaultUnloadSwitches, Alarm("1", 111, static_cast<int16_t>(sub), {})))
            << sub;
        // The switches belong to the unloading kind alone: kind 12 accepts every one of these sub
        // values under the same mask.
        EXPECT_TRUE(AcceptConditionRecord(12, kDefaultUnloadSwitches, Alarm("1", 10, static_cast<int16_t>(sub), {})));
    }
}

TEST(ConditionRows, RowsOfTheKindsWithTheirOwnColumns)
{
    const StatDeviceTexts none;
    StatDeviceTexts bus;
    bus.found = true;
    bus.name = "Bus 1";
    bus.company = "Zuq";
    bus.line = "L1";
    bus.driver = "Li";
    bus.phone = "139";
    // Formats with row index 4, hence the "5" in the first cell, and with as many cells as the
    // kind has columns when addresses are shown.
    auto row = [](int kind, const StatDeviceTexts& device, const _IDNAlarmInfo& a) {
        return FormatConditionRow(kind, device, a, 4, NoFormatLookup(), ConditionColumns(kind, true).size(),
                                  FormatSettings());
    };
    // No device: the id-no stands for the vehicle.
    auto r = row(12, none, Alarm("20001", 10, 0, {}));
    EXPECT_EQ("5", r[0]);
    EXPECT_EQ("20001", r[1]);
    EXPECT_EQ("", r[2]);
    EXPECT_EQ("114.100000", r[6]);
    EXPECT_EQ("22.500000", r[7]);
    EXPECT_EQ("", r[8]);  // the address comes apart
    EXPECT_EQ("", r[11]); // sub value 0
    EXPECT_EQ("3", row(12, none, Alarm("20001", 10, 3, {}))[11]);
    // Temperature: only the alarm's begin (9) shows its values.
    EXPECT_EQ("", row(19, bus, Alarm("20001", 59, 0, {2550, 100, 3000}))[11]);
    // The values are hundredths of a degree, so 2550 reads 25.50. The end type 59 carries the same
    // parameters and still leaves the cell empty.
    EXPECT_EQ("25.50 ", row(19, bus, Alarm("20001", 9, 0, {2550, 100, 3000}))[11]);
    // Area out with no mark leaves both mark columns empty.
    r = row(23, bus, Alarm("20001", 105, 0, {0, 1}));
    // The first parameter is the mark's id, and 0 stands for no mark. With the empty lookup, mark
    // 7 below is shown by its id.
    EXPECT_EQ("", r[11]);
    EXPECT_EQ("", r[12]);
    r = row(23, bus, Alarm("20001", 105, 0, {7, 1}));
    EXPECT_EQ("(ID:7)", r[11]);
    // Unloading: driver, phone, heights and the sub-type name.
    r = row(30, bus, Alarm("20001", 111, 4, {120, 35, 0}));
    EXPECT_EQ("Bus 1", r[1]);
    EXPECT_EQ("Li", r[11]);
    EXPECT_EQ("139", r[12]);
    // The first two parameters are heights in millimetres and are shown with their unit.
    EXPECT_EQ("120 mm", r[13]);
    EXPECT_EQ("35 mm", r[14]);
    EXPECT_EQ("", r[15]); // parameter 3 of 0
    // Over-speed shows the alarm's speeds.
    r = row(3, bus, Alarm("20001", 11, 0, {8050, 6000, 7000}));
    // The parameters are hundredths of km/h, so 8050 is 80.5. The expected text goes through the
    // program's own speed formatter, so the test checks the scaling and the column, not the
    // wording of the unit.
    EXPECT_EQ(FormatSpeedFloat(80.5, 0), r[10]);
    EXPECT_EQ(FormatSpeedFloat(60.0, 0), r[11]);
    // Parking: the sub value and parameter 1 as durations.
    r = row(16, bus, Alarm("20001", 14, 125, {3600}));
    // Both values are seconds: 125 is 2 minutes 5 seconds and 3600 is one hour.
    EXPECT_EQ("00:02:05", r[11]);
    EXPECT_EQ("01:00:00", r[12]);
}

TEST(ConditionRows, AnInvalidPositionLeavesThePositionColumnsEmpty)
{
    _IDNAlarmInfo a = Alarm("20001", 2, 0, {});
    // The coordinates from Alarm stay in place, so the empty cells must come from the validity
    // flag and not from a test for zero coordinates.
    a.gps.status1 = 0;
    const auto r = FormatConditionRow(8, StatDeviceTexts{}, a, 0, NoFormatLookup(), 12, FormatSettings());
    EXPECT_EQ("", r[6]);
    EXPECT_EQ("", r[7]);
    std::string lng, lat;
    EXPECT_FALSE(ConditionRowPosition(a, &lng, &lat));
}

TEST(MileageAccumulator, GpsAndObdModes)
{
    struct Case {
        const char* what;
        bool obd;
        std::vector<_IDNTrackPoint> points;
        bool result;
        double km;
    };
    // Three points 0.01 degree of longitude apart on one latitude, with the OBD counter at 1000,
    // 1500 and 2250.
    const _IDNTrackPoint a = Point(true, 114000000, 22500000, 1, 1000);
    const _IDNTrackPoint b = Point(true, 114010000, 22500000, 1, 1500);
    const _IDNTrackPoint c = Point(true, 114020000, 22500000, 1, 2250);
    const _IDNTrackPoint bad = Point(false, 0, 0, 0, 0);
    // The later point is passed first in each leg. EXPECT_DOUBLE_EQ tolerates only a few rounding
    // steps, so the expected sums should be formed in the same way as the accumulator's.
    const double ab = GetGeoDistance(22.5, 114.01, 22.5, 114.0);
    const double bc = GetGeoDistance(22.5, 114.02, 22.5, 114.01);
    const double ac = GetGeoDistance(22.5, 114.02, 22.5, 114.0);
    // A result needs two usable points; one alone gives none. Invalid points are skipped and the
    // leg is drawn straight from a to c. In OBD mode the distance is last less first in hundredths
    // of a kilometre: 2250 - 1000 = 1250, or 12.5 km. A counter that went back still counts as a
    // result, but with 0 km instead of a negative or wrapped distance.
    const Case cases[] = {
        {"no point", false, {}, false, 0.0},
        {"one point", false, {a}, false, 0.0},
        {"gps", false, {a, b, c}, true, ab + bc},
        {"invalid points skipped", false, {a, bad, bad, c}, true, ac},
        {"obd counter", true, {a, b, c}, true, 12.5},
        {"obd without values", true, {bad, bad}, false, 0.0},
        {"counter went back", true, {c, a}, true, 0.0},
    };
    for (const Case& k : cases) {
        CMileageAccumulator acc;
        acc.Reset(k.obd);
        for (const auto& p : k.points)
            acc.AddTrackPoint(p);
        EXPECT_EQ(k.result, acc.HasResult()) << k.what;
        EXPECT_DOUBLE_EQ(k.km, acc.ResultKm()) << k.what;
    }
}

TEST(DeviceStatistics, StatusRowTexts)
{
    _IDNLastStatusInfo r{};
    // Writes into the raw record at lst offsets. It holds r by reference, so the later calls that
    // change network and link alter the same record before it is formatted again.
    auto put = [&r](size_t at, int32_t v) { std::memcpy(r.data + at, &v, 4); };
    std::memcpy(r.data + lst::kIdno, "20003", 5);
    std::memcpy(r.data + lst::kAddress, "10.0.0.3", 8);
    put(lst::kPort, 6603);
    put(lst::kFlag, 1);
    // Speed is stored in tenths of km/h: 605 reads 60.5 km/h.
    put(lst::kSpeed, 605);
    put(lst::kLng, 114123456);
    put(lst::kLat, 22654321);
    put(lst::kNetwork, 6);
    put(lst::kLink, 0);
    const SYSTEMTIME gps = Time(2024, 6, 6, 9, 30, 15);
    std::memcpy(r.data + lst::kGpsTime, &gps, 16);
    // This text lies 16 bytes into the text area and comes out in cell 14.
    std::memcpy(r.data + lst::kTexts + 16, "CH4", 3);
    StatDeviceTexts bus;
    bus.found = true;
    bus.name = "Bus 3";
    const auto row = FormatDevStatusRow(r, bus, 0, FormatSettings());
    // Fatal on failure, because the checks below index cells up to 19.
    ASSERT_EQ(20u, row.size());
    EXPECT_EQ("1", row[0]);
    EXPECT_EQ("Bus 3", row[1]);
    EXPECT_EQ("20003", row[4]);
    EXPECT_EQ("10.0.0.3:6603", row[5]);
    EXPECT_EQ("114.123456", row[7]);
    EXPECT_EQ("22.654321", row[8]);
    EXPECT_EQ("60.5 km/h", row[9]);
    EXPECT_EQ("2024-06-06 09:30:15", row[10]);
    EXPECT_EQ("CH4", row[14]);
    // Numbers without a name, such as network 6 and link 0, give an empty cell, not the digits.
    // Network 4 and link 2 have names and are checked at the end.
    EXPECT_EQ("", row[18]); // network 6
    EXPECT_EQ("", row[19]); // link 0
    put(lst::kNetwork, 4);
    put(lst::kLink, 2);
    EXPECT_EQ("4G-LTE-TDD", FormatDevStatusRow(r, bus, 0, FormatSettings())[18]);
    EXPECT_EQ("WIFI", FormatDevStatusRow(r, bus, 0, FormatSettings())[19]);
}

TEST(DeviceStatistics, TheRebuiltStatusBlockAsGoldenBytes)
{
    _IDNLastStatusInfo r{};
    auto put = [&r](size_t at, uint32_t v) { std::memcpy(r.data + at, &v, 4); };
    const SYSTEMTIME gps = Time(2024, 6, 6, 9, 30, 15);
    std::memcpy(r.data + lst::kGpsTime, &gps, 16);
    put(lst::kSpeed, 605);
    put(lst::kSpeedHigh, 3);
    put(lst::kMileage, 123456);
    put(lst::kStatus1, 0x81);
    put(lst::kHeading, 90);
    put(lst::kLng, 114000000);
    put(lst::kLat, 22500000);
    put(lst::kDuration, 77);
    const _IDNGpsStatus s = BuildStatusFromLastStatus(r);
    uint8_t golden[100] = {};
    // The first word packs the time: year less 2000 in the low 6 bits, then month at bit 6, day at
    // 10, hour at 15, minute at 20 and second at 26, 32 bits together. The second word holds the
    // speed in its low 14 bits with the high part above them, and the fifth holds the heading from
    // bit 23.
    const uint32_t words[] = {24u | 6u << 6 | 6u << 10 | 9u << 15 | 30u << 20 | 15u << 26,
                              3u << 14 | 605u,
                              123456u,
                              0x81u,
                              90u << 23,
                              114000000u,
                              22500000u,
                              77u};
    std::memcpy(golden, words, sizeof(words));
    // The eight words fill 32 bytes and the rest of the golden block is zero, so the comparison
    // also proves that the other 68 bytes are left clear.
    EXPECT_EQ(0, std::memcmp(golden, &s, 100));
}

TEST(DeviceStatistics, DeviceInformationKinds)
{
    CVMgrDevice model;
    // Adds a device and then its service record. The order matters, because FindDevice must find
    // the device before the record can be attached to it.
    auto add = [&model](int id, const char* idno, int32_t damage, uint8_t maintenance, uint32_t usedKb,
                        uint32_t limitMb, int32_t seconds) {
        _tagDeviceInfo info{};
        info.deviceId = id;
        std::snprintf(info.name, sizeof(info.name), "Bus %d", id);
        std::strncpy(info.idNo, idno, 31);
        info.groupId = -1;
        model.AddDevice(info);
        _tagVehicleOnline service{};
        std::strncpy(service.idNo, idno, 31);
        service.damageState = damage;
        service.duration = seconds;
        service.maintenance = maintenance;
        service.flowUsedKb = usedKb;
        service.flowLimitMb = limitMb;
        model.FindDevice(id)->SetServiceRecord(service);
    };
    // Used flow is in KB and the limit in MB: 1536 * 1024 KB is 1.5 G and 2048 MB is 2 G, as the
    // flow rows below show.
    add(1, "1", 2, 0, 1536 * 1024, 2048, 200000);
    add(2, "2", 3, 0, 0, 0, 0);
    add(3, "3", 2, 1, 0, 0, 0); // in maintenance: not counted as damaged
    add(4, "4", 1, 0, 0, 0, 0);
    const std::vector<std::string> idnos = {"1", "2", "3", "4", "missing"};
    auto flow = BuildDevInfoRows(2, model, idnos);
    // The flow list keeps one row for each id-no asked for, the unknown one included, while the
    // damage and maintenance lists below keep only matching devices.
    ASSERT_EQ(5u, flow.size());
    EXPECT_EQ("1.500 G", flow[0][4]);
    EXPECT_EQ("2.000 G", flow[0][5]);
    EXPECT_EQ("5", flow[4][0]);
    EXPECT_EQ("", flow[4][1]); // a number without a device keeps its row number only
    // Damage states 2 and 3 are listed and state 1 is not.
    auto damaged = BuildDevInfoRows(3, model, idnos);
    ASSERT_EQ(2u, damaged.size());
    EXPECT_EQ("Bus 1", damaged[0][1]);
    EXPECT_EQ(" 2", damaged[0][4]); // no language loaded: the text of 80118 is empty
    EXPECT_EQ("Bus 2", damaged[1][1]);
    auto maintenance = BuildDevInfoRows(5, model, idnos);
    ASSERT_EQ(1u, maintenance.size());
    EXPECT_EQ("Bus 3", maintenance[0][1]);
    EXPECT_EQ(5u, BuildDevInfoRows(1, model, idnos).size());
}

TEST(DeviceStatistics, StudentFiltersAreCaseSensitiveContainment)
{
    std::vector<FormatStudent> students(3);
    students[0].texts[0] = "S001";
    students[0].texts[1] = "Wang Li";
    students[1].texts[0] = "S002";
    students[1].texts[1] = "wang min";
    students[2].texts[0] = "T003";
    students[2].texts[1] = "Zhao";
    // An empty filter matches everyone. The first filter looks in text 0 and the second in text 1.
    EXPECT_EQ(3u, BuildStudentRows(students, "", "").size());
    EXPECT_EQ(2u, BuildStudentRows(students, "S", "").size());
    const auto rows = BuildStudentRows(students, "", "Wang");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("S001", rows[0][1]);
    // A small "s" finds neither S001 nor S002, just as "Wang" above passes over "wang min".
    EXPECT_EQ(0u, BuildStudentRows(students, "s", "").size());
}

TEST(AddressGate, TimeDistanceAndBoth)
{
    // Points 10 s apart moving about 111 m east each (0.001 degree at 22.5 N
    // is about 103 m).
    auto run = [](AddressGateSettings s, int points) {
        // Each run has its own gate, so no earlier lookup carries over. The result has one
        // character a point: L for a lookup, a dot for none.
        CAddressGate gate(s);
        std::string decisions;
        for (int i = 0; i < points; ++i)
            decisions += gate.Decide(1000 + 10 * i, 114.0 + 0.001 * i, 22.5) ? 'L' : '.';
        return decisions;
    };
    // The first setting selects the mode: 0 goes by time, 1 by distance, 2 by whichever limit is
    // passed first; with another value, such as 5, nothing is looked up. The second is the limit
    // in seconds and the third in metres.
    EXPECT_EQ("LLLLL", run({0, 0, 0, 1}, 5));      // no time gate: every point
    // After a lookup, the next two points are 10 and 20 s later and stay under the limit; the
    // third, at 30 s, passes it.
    EXPECT_EQ("L..L..L..", run({0, 25, 0, 1}, 9)); // more than 25 s since the last lookup
    EXPECT_EQ("LLLLL", run({1, 0, 0, 1}, 5));
    // Three steps make about 306 m and four about 408, so every fourth point is looked up.
    EXPECT_EQ("L...L...L", run({1, 0, 400, 1}, 9));    // more than 400 m driven (102 m a step)
    EXPECT_EQ("L..L..L..", run({2, 25, 1000, 1}, 9));  // time first
    EXPECT_EQ("L..L..L..", run({2, 1000, 250, 1}, 9)); // distance first
    EXPECT_EQ(".....", run({5, 10, 10, 1}, 5));
    // A second query starts afresh.
    CAddressGate gate({0, 25, 0, 1});
    EXPECT_TRUE(gate.Decide(5000, 114, 22));
    EXPECT_FALSE(gate.Decide(5010, 114, 22));
    // Without this the next time, 100, would lie before the last lookup at 5000, and the elapsed
    // time would be negative and never pass 25 s.
    gate.Reset();
    EXPECT_TRUE(gate.Decide(100, 114, 22)); // an earlier day: looked up again
}
