// The other statistics' rows against goldens in a language whose text of
// id n reads "T<n>": every kind, the user-log texts, the damage ratio and
// its average, the mileage merge of one vehicle.
#include "client/statistics/core/OtherStatistics.h"

#include "client/core/CZuqClientApp.h"
#include "client/core/format/tests/TextsLanguageTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace otherstat;

namespace {

class OtherStatisticsTest : public TextsLanguageTest {};

// A zero-filled buffer of exactly RecordBytes(kind) bytes. The setters write at byte offsets and
// return the record, so a case can build one in a single chain. Whatever a case does not set reads
// as zero or as empty text.
struct Record {
    std::vector<uint8_t> bytes;
    explicit Record(int kind) : bytes(RecordBytes(kind), 0) {}
    // Copies into the record; a field past its end fails the test.
    Record& Put(size_t at, const void* data, size_t size)
    {
        // The size is compared with the room left after `at`, not as at + size, because that sum
        // could wrap around and pass. A field ending exactly at the record's end is accepted.
        if (at > bytes.size() || size > bytes.size() - at) {
            ADD_FAILURE() << "field at " << at << " of " << size << " bytes past a record of " << bytes.size();
            return *this;
        }
        std::copy_n(static_cast<const uint8_t*>(data), size, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }
    // Copies the characters without a terminator; the zero fill behind them ends the text. A text
    // as long as its field would therefore run on into the next one.
    Record& Text(size_t at, const std::string& text) { return Put(at, text.data(), text.size()); }
    Record& I32(size_t at, int32_t value) { return Put(at, &value, 4); }
    Record& Time(size_t at, int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        // The eight 16-bit fields in SYSTEMTIME order, 16 bytes in all. The third is the day of
        // the week and the last the milliseconds; both stay 0.
        const uint16_t fields[8] = {
            static_cast<uint16_t>(y),  static_cast<uint16_t>(mo), 0, static_cast<uint16_t>(d), static_cast<uint16_t>(h),
            static_cast<uint16_t>(mi), static_cast<uint16_t>(s),  0};
        return Put(at, fields, sizeof fields);
    }
};

// The device model knows 10001 as "Bus 1" of "Acme", line "L1".
StatDeviceTexts Lookup(const std::string& idno)
{
    // For any other id-no `found` is not set, and the rows then show the id-no itself in place of
    // a name, as the 99999 case expects.
    StatDeviceTexts texts;
    if (idno == "10001") {
        texts.found = true;
        texts.name = "Bus 1";
        texts.company = "Acme";
        texts.line = "L1";
    }
    return texts;
}

using Row = std::vector<std::string>;

} // namespace

TEST_F(OtherStatisticsTest, RowsOfEveryKind)
{
    // The fuel alarm shows the scaling: coordinates are millionths of a degree (114050000 reads
    // 114.050000), while 4550 and -1250 are hundredths with trailing zeros dropped (45.5 and
    // -12.5). The -3 between them is printed unscaled. Event 5 has a text and event 9 gives an
    // empty cell. A mileage end of 4500 below a start of 5000 gives 0.00 km, not a negative
    // distance.
    struct Case {
        const char* name;
        int kind;
        Record record;
        Row row;
    } cases[] = {
        {"control log",
         5,
         Record(5).Time(0, 2026, 12, 7, 8, 5, 9).Text(16, "admin").Text(48, "10001").Text(84, "oil cut"),
         {"3", "Bus 1", "Acme", "L1", "2026-12-07 08:05:09", "admin", "oil cut"}},
        {"customer counts, unknown vehicle",
         17,
         Record(17).Text(0, "99999").I32(52, 1).I32(56, 2).I32(60, 3).I32(64, -4),
         {"3", "99999", "", "", "1", "2", "3", "-4"}},
        {"customer event 5",
         18,
         Record(18).Text(0, "10001").I32(32, 5).Time(36, 2026, 1, 2, 3, 4, 5),
         {"3", "Bus 1", "Acme", "L1", "2026-01-02 03:04:05", "T80049"}},
        {"customer event 9",
         18,
         Record(18).Text(0, "10001").I32(32, 9).Time(36, 2026, 1, 2),
         {"3", "Bus 1", "Acme", "L1", "2026-01-02 00:00:00", ""}},
        {"fuel alarm",
         19,
         Record(19)
             .Text(0, "10001")
             .I32(32, 2)
             .Time(36, 2026, 1, 2)
             .I32(52, 114050000)
             .I32(56, -22540000)
             .I32(60, 4550)
             .I32(64, -3)
             .I32(68, -1250),
         {"3", "Bus 1", "Acme", "L1", "2026-01-02 00:00:00", "T80065", "114.050000", "-22.540000", "45.5T80066",
          "-3T80066", "-12.5T80066"}},
        {"attendance",
         20,
         Record(20).Text(0, "10001").Time(32, 2026, 1, 2).Text(48, "a").Text(80, "b").Text(112, "c").Text(144, "d"),
         {"3", "Bus 1", "Acme", "L1", "2026-01-02 00:00:00", "a", "b", "c", "d"}},
        {"mileage, end below start",
         22,
         Record(22).Text(0, "10001").Time(32, 2026, 1, 2).Time(48, 2026, 1, 2, 23).I32(80, 5000).I32(84, 4500),
         {"3", "Bus 1", "Acme", "L1", "2026-01-02", "5.00 km", "4.50 km", "0.00 km"}},
    };
    // Index 2 counts from zero, hence the "3" that opens each expected row.
    for (const Case& c : cases)
        EXPECT_EQ(FormatRow(c.kind, c.record.bytes.data(), 2, Lookup, 0), c.row) << c.name;
    // Eleven columns match the eleven cells of the fuel alarm row above, and cell 6 holds its
    // longitude. A width of 0 hides the column without shifting the ones after it.
    EXPECT_EQ(Columns(19).size(), 11u);
    EXPECT_EQ(Columns(19)[6].width, 0) << "longitude filled but not shown";
    EXPECT_EQ(PageSize(21), 1000);
    // With the parameter at offset 88, as the user-log test writes it, 1112 bytes leave 1024 for
    // that text.
    EXPECT_EQ(RecordBytes(23), 1112u);
    // An unknown kind has no record size, so it yields 0.
    EXPECT_EQ(RecordBytes(99), 0u);
}

TEST_F(OtherStatisticsTest, UserLogTexts)
{
    // The event texts depend on the type: in these cases type 2 takes 80216 + event and type 3
    // takes 80226 + event, so event 1 reads T80217 or T80227. Numbers without an entry are shown
    // as digits. Channels are sent from zero and shown one higher, so "2" reads 3 and "65535"
    // reads 65536. The last parameter is 2^32 + 1, whose low 32 bits would read as command 1.
    struct Case {
        int type, event;
        const char* parameter;
        const char *typeText, *eventText, *description;
    } cases[] = {
        {1, 1, "Depot", "T80205", "T80208", "T80216:Depot"},
        {2, 2, "", "T80206", "T80218", ""}, // no description
        {2, 4, "2", "T80206", "T80220", "T80226:Bus 1, T10004:3"},
        {2, 1, "hello", "T80206", "T80217", "T80226:Bus 1, T80238:hello"},
        {3, 7, "", "T80207", "T80233", "T80226:Bus 1"},
        {3, 12, "", "T80207", "12", ""}, // an event without an entry
        {9, 1, "", "9", "1", ""},        // a type outside the table
        // Channel numbers beyond any channel, also where strtol saturates:
        // shown as sent, never wrapped to a negative channel.
        {2, 7, "9223372036854775807", "T80206", "T80223", "T80226:Bus 1, T10004:9223372036854775807"},
        {3, 1, "99999999999999999999", "T80207", "T80227", "T80226:Bus 1, T10004:99999999999999999999"},
        {2, 8, "-1", "T80206", "T80224", "T80226:Bus 1, T10004:-1"},
        {3, 4, "65535", "T80207", "T80230", "T80226:Bus 1, T10004:65536"},
        // A command number beyond int is no command (not its low bits).
        {2, 3, "4294967297", "T80206", "T80219", "T80226:Bus 1, "},
    };
    for (const Case& c : cases) {
        Record r(23);
        r.Text(48, "10001").I32(80, c.type).I32(84, c.event).Text(88, c.parameter);
        std::string type, event, description;
        GetUserLogTexts(r.bytes.data(), Lookup, &type, &event, &description);
        EXPECT_EQ(type, c.typeText) << c.type << "/" << c.event;
        EXPECT_EQ(event, c.eventText) << c.type << "/" << c.event;
        EXPECT_EQ(description, c.description) << c.type << "/" << c.event;
    }
}

TEST_F(OtherStatisticsTest, DamageRatioAndAverage)
{
    // When c equals b the result is the fixed text "0%" without decimals, while a computed ratio
    // carries two.
    EXPECT_EQ(DamageRatioText(1, 2, 2), "0%") << "c equal to b";
    EXPECT_EQ(DamageRatioText(1, 0, 4), "25.00%");
    // The 0 after the month is SYSTEMTIME's day of the week; the day is the 8 that follows it, as
    // the expected date shows.
    const std::vector<uint8_t> day = MakeDayRecord(SYSTEMTIME{2026, 12, 0, 8, 0, 0, 0, 0}, 0, 0, 3);
    EXPECT_EQ(DamageRatioRow(day.data(), 2), (Row{"3", "2026-12-08", "0.00%", "0", "0", "3"}));
    EXPECT_DOUBLE_EQ(DamageAverage({}), 0) << "no day row";
    // This is the mean of the daily ratios, not a ratio of the summed counts: 25, 0 and 0 over
    // three days. The day with c equal to b contributes 0 but still counts in the divisor.
    EXPECT_DOUBLE_EQ(DamageAverage({{1, 0, 4}, {0, 0, 3}, {5, 2, 2}}), 25.0 / 3);
    EXPECT_EQ(DamageSummaryRow()[1], "T80136");
}

TEST_F(OtherStatisticsTest, MileageByVehicleKeepsTheEarliestStartAndTheLatestEnd)
{
    // One day's mileage record of the vehicle, from midnight to 23:59:59, with the counter in
    // metres: 100000 reads 100.00 km.
    auto day = [](int d, uint32_t start, uint32_t end) {
        Record r(22);
        r.Text(0, "10001").Time(32, 2026, 12, d).Time(48, 2026, 12, d, 23, 59, 59);
        r.I32(80, static_cast<int32_t>(start)).I32(84, static_cast<int32_t>(end));
        return r.bytes;
    };
    // In date order, then out of order: the same row.
    for (const std::vector<int>& order : {std::vector<int>{1, 2, 3}, std::vector<int>{2, 3, 1}, {3, 1, 2}}) {
        // A default-made value must take over the first record whole; if its zero start took part
        // in the minimum, the merged start would read 0.00 km.
        VehicleMileage merged;
        for (int d : order)
            MergeMileage(&merged, day(d, 100000u * d, 100000u * d + 50000).data());
        // Day 1 runs from 100 to 150 km and day 3 from 300 to 350. The distance is the latest end
        // less the earliest start, 250 km, so it includes what lies between the days and is not
        // the sum of three 50 km days.
        EXPECT_EQ(MileageColumns(merged, 0), (Row{"2026-12-03", "100.00 km", "350.00 km", "250.00 km"}));
    }
    VehicleMileage one = MileageOf(day(4, 1000, 900).data());
    EXPECT_EQ(MileageColumns(one, 0), (Row{"2026-12-04", "1.00 km", "0.90 km", "0.00 km"}));
}
