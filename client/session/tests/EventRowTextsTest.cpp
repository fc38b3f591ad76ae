/*
 * Checks how raw device records become the text cells of the alarm, monitoring, event and message
 * rows. The tests pack records through the fixture's two builders, pass them with the text
 * settings to the row makers, and compare the cells with literal strings, or with the status and
 * OBD formatters' own output. Settings are an argument of the alarm and monitoring makers, so a
 * test changes the fixture's copy between calls and makes the row again; such changes stay in
 * force for the rest of that test.
 */
#include "client/session/EventRowTexts.h"

#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/tests/TextsLanguageTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace {

// The rows' texts in the test language (see TextsLanguageTest).
class EventRowTextsTest : public TextsLanguageTest {
protected:
    // The text settings the rows are made with (those of a default file).
    CStatusTextSettings settings;

    // 2026-03-04 05:06:07 packed like a device time.
    static constexpr uint32_t kTime = 26u | (3u << 6) | (4u << 10) | (5u << 15) | (6u << 20) | (7u << 26);

    // Bit 0 of status1 alone marks the position as valid; the coordinates are stored either way,
    // so a record can hold numbers and still count as having no position. Coordinates are in
    // millionths of a degree (116397128 reads 116.397128) and the speed in tenths of km/h (605
    // reads 60.50). The time is kTime throughout, so one expected time text serves all these
    // records.
    static _IDNGpsStatus Status(bool valid, int32_t longitude = 0, int32_t latitude = 0, uint32_t speed = 0)
    {
        _IDNGpsStatus s{};
        s.dateTime = kTime;
        s.status1 = valid ? 1u : 0u;
        s.longitude = longitude;
        s.latitude = latitude;
        s.speedOil = speed;
        return s;
    }
    static _IDNAlarmInfo Alarm(int type, int sub, std::initializer_list<int32_t> params, const _IDNGpsStatus& gps)
    {
        _IDNAlarmInfo info{};
        // Copies the six characters without a terminator; the zeroed record supplies it.
        std::memcpy(info.idNo, "ID0042", 6);
        info.gps = gps;
        info.alarmTime = kTime;
        info.alarmType = static_cast<uint16_t>(type);
        info.subValue = static_cast<uint16_t>(sub);
        // The parameters go in as consecutive 4-byte values from param1 on: {8000, 6000, 12050}
        // lands at bytes 0, 4 and 8. Those not given stay zero.
        int i = 0;
        for (int32_t p : params)
            rec::Put<int32_t>(info.param1, 4 * i++, p);
        return info;
    }
};

TEST_F(EventRowTextsTest, AlarmRowsOfKnownAndUnknownDevices)
{
    // Just one channel and one input get a name, at indexes that the cases below reach: sub value
    // 3 has bits 0 and 1 set, which gives "channel 1" and then "door" from index 1, and alarm type
    // 21 picks input index 2, "brake".
    EventRowDevice bus;
    bus.fields.id = 3;
    bus.fields.idno = "ID0042";
    bus.fields.name = "京A1";
    bus.fields.channelNames[1] = "door";
    bus.fields.inputNames[2] = "brake";
    bus.company = "Fleet";
    bus.line = "Line 7";

    const _IDNGpsStatus placed = Status(true, 116397128, 39916527, 605);
    // Keeps real coordinates with the valid bit off, so the empty position cells expected below
    // come from the bit and not from zero coordinates.
    const _IDNGpsStatus lost = Status(false, 116397128, 39916527, 0);
    struct Case {
        const char* what;
        _IDNAlarmInfo record;
        const EventRowDevice* device;
        std::string vehicle, company, line, type, description;
        bool hasPosition;
        std::string longitude, latitude, speed;
    };
    // A null device stands for one the model does not know: the vehicle cell falls back to the
    // record's idNo, company and line stay empty, and texts that need device names lose them. Type
    // 22 then leaves an empty input name, hence the leading space in " T31019". With
    // NoFormatLookup the map mark has no name to show, so its number 5 appears as "(ID:5)".
    const Case cases[] = {
        {"type 1 with position", Alarm(1, 0, {}, placed), &bus, "京A1", "Fleet", "Line 7", "T31003 T31019", "", true,
         "116.397128", "39.916527", "60.50"},
        {"type 2 without position", Alarm(2, 0, {}, lost), &bus, "京A1", "Fleet", "Line 7", "T31004 T31019", "", false,
         "", "", "0.00"},
        {"channel names from the device", Alarm(4, 3, {}, placed), &bus, "京A1", "Fleet", "Line 7", "T31006 T31019",
         "channel 1,door", true, "116.397128", "39.916527", "60.50"},
        {"input name from the device", Alarm(21, 0, {}, placed), &bus, "京A1", "Fleet", "Line 7", "T69200brake T31019",
         "", true, "116.397128", "39.916527", "60.50"},
        {"map mark looked up", Alarm(104, 0, {5}, lost), &bus, "京A1", "Fleet", "Line 7", "T80010", "T80266: (ID:5)",
         false, "", "", "0.00"},
        {"unknown device: its number, no names", Alarm(4, 3, {}, placed), nullptr, "ID0042", "", "", "T31006 T31019",
         "", true, "116.397128", "39.916527", "60.50"},
        {"unknown device: no input name", Alarm(22, 0, {}, lost), nullptr, "ID0042", "", "", " T31019", "", false, "",
         "", "0.00"},
    };
    // The case's label goes into each message, since a failure inside the loop would otherwise not
    // tell which record caused it.
    for (const Case& c : cases) {
        const AlarmRowTexts texts = MakeAlarmRowTexts(c.record, c.device, NoFormatLookup(), settings);
        EXPECT_EQ(texts.vehicle, c.vehicle) << c.what;
        EXPECT_EQ(texts.company, c.company) << c.what;
        EXPECT_EQ(texts.line, c.line) << c.what;
        EXPECT_EQ(texts.time, "2026-03-04 05:06:07") << c.what;
        EXPECT_EQ(texts.type, c.type) << c.what;
        EXPECT_EQ(texts.description, c.description) << c.what;
        EXPECT_EQ(texts.hasPosition, c.hasPosition) << c.what;
        EXPECT_EQ(texts.longitude, c.longitude) << c.what;
        EXPECT_EQ(texts.latitude, c.latitude) << c.what;
        EXPECT_EQ(texts.speed, c.speed) << c.what;
        EXPECT_EQ(texts.status, GetGpsStatusText(c.record.gps, false, settings)) << c.what;
        EXPECT_EQ(texts.obd, GetDevValuesText(c.record.gps.extended)) << c.what;
    }

    // The speed follows the unit of the settings.
    settings.speedUnit = 1;
    // 60.5 km/h times about 0.6214 gives 37.59 miles per hour.
    EXPECT_EQ(MakeAlarmRowTexts(Alarm(1, 0, {}, placed), &bus, NoFormatLookup(), settings).speed, "37.59");
}

TEST_F(EventRowTextsTest, AnOverSpeedRowTakesOneSpeedUnitForItsSpeedAndItsDescription)
{
    // The store says kilometres; the row is made in miles: the speed cell,
    // the over-speed description and the status text all follow the
    // settings handed in, none the store.
    const _IDNGpsStatus placed = Status(true, 116397128, 39916527, 605);
    settings.speedUnit = 1;
    // The over-speed parameters are in hundredths of km/h, unlike the record's own speed in
    // tenths: 8000 is 80.00 km/h and reads 49.71, while 605 is 60.5 km/h and reads 37.59. A change
    // to either scale must leave the other alone.
    const AlarmRowTexts texts =
        MakeAlarmRowTexts(Alarm(11, 0, {8000, 6000, 12050}, placed), nullptr, NoFormatLookup(), settings);
    EXPECT_EQ(texts.speed, "37.59");
    EXPECT_EQ(texts.description, "T31110:49.71 mp/h, T31111:37.28 mp/h, T31112:74.88 mp/h");
    EXPECT_NE(texts.status.find("37.59 mp/h"), std::string::npos) << texts.status;
}

TEST_F(EventRowTextsTest, MonitorRowPositionCells)
{
    const _IDNGpsStatus now = Status(true, 116000000, 39000000, 605);
    const _IDNGpsStatus before = Status(true, 115500000, 38500000, 300);
    const _IDNGpsStatus lost = Status(false, 1, 1, 0);
    // An all-zero record has the valid bit off, so it cannot serve as the last valid position
    // either.
    const _IDNGpsStatus none{};

    MonitorRowTexts texts = MakeMonitorRowTexts(now, before, settings);
    EXPECT_EQ(texts.time, "2026-03-04 05:06:07");
    EXPECT_EQ(texts.position, MonitorRowTexts::kPositionWrite);
    EXPECT_EQ(texts.longitude, "116.000000");
    EXPECT_EQ(texts.latitude, "39.000000");
    EXPECT_EQ(texts.speed, "60.50");
    EXPECT_TRUE(texts.writeSpeed);
    EXPECT_EQ(texts.status, GetGpsStatusText(now, false, settings));
    EXPECT_EQ(texts.obd, GetDevValuesText(now.extended));

    // Without a valid position: cleared, unless the setting shows the last
    // valid one; a row without one keeps its cells.
    texts = MakeMonitorRowTexts(lost, before, settings);
    EXPECT_EQ(texts.position, MonitorRowTexts::kPositionClear);
    EXPECT_EQ(texts.status, GetGpsStatusText(lost, false, settings)) << "the status is the newest record's";
    settings.lastValidPosition = true;
    texts = MakeMonitorRowTexts(lost, before, settings);
    // Longitude, latitude and speed now come together from the earlier record (300 reads 30.00),
    // so the row does not mix one record's place with another's speed.
    EXPECT_EQ(texts.position, MonitorRowTexts::kPositionWrite);
    EXPECT_EQ(texts.longitude, "115.500000");
    EXPECT_EQ(texts.latitude, "38.500000");
    EXPECT_EQ(texts.speed, "30.00");
    EXPECT_EQ(texts.time, "2026-03-04 05:06:07");
    texts = MakeMonitorRowTexts(lost, none, settings);
    // With the setting on but neither record valid, the texts are empty and must not be written; a
    // caller has to look at the position value before it uses the cells.
    EXPECT_EQ(texts.position, MonitorRowTexts::kPositionKeep);
    EXPECT_EQ(texts.longitude, "");

    // Hidden cells stay empty.
    texts = MakeMonitorRowTexts(now, before, settings, MonitorRowCells{false, false});
    // The two flags hide the status and OBD texts only; the position is still made, here from the
    // newest record because it is valid.
    EXPECT_EQ(texts.status, "");
    EXPECT_EQ(texts.obd, "");
    EXPECT_EQ(texts.longitude, "116.000000");

    // A list sorted by speed leaves the speed cell to the sort.
    settings.sortBySpeed = true;
    texts = MakeMonitorRowTexts(now, before, settings);
    EXPECT_FALSE(texts.writeSpeed);
    EXPECT_EQ(texts.speed, "");
    // The sort gets its speed text from a separate call, in the same format as the cell; an
    // all-zero record gives an empty text there, not "0.00".
    EXPECT_EQ(MonitorSortSpeedText(before, settings), "30.00");
    EXPECT_EQ(MonitorSortSpeedText(none, settings), "");
}

TEST_F(EventRowTextsTest, EventLinesAndMessageRows)
{
    _tagEventInfo line;
    line.time.wYear = 2026;
    line.time.wMonth = 1;
    line.time.wDay = 2;
    line.time.wHour = 3;
    line.time.wMinute = 4;
    line.time.wSecond = 5;
    EXPECT_EQ(EventLineTimeText(line), "2026-01-02 03:04:05");

    _IDNAlarmInfo message = Alarm(112, 1, {}, Status(false));
    // These fields are written by raw byte offset, so the numbers must follow the record's layout
    // if that changes. The negative value checks that the number is read as signed.
    rec::Put<int32_t>(&message, 148, 17);
    rec::Put<int32_t>(&message, 152, -3);
    rec::Put<int32_t>(&message, 164, 3);
    // Both texts are copied without their terminators and end at the zero bytes that Alarm left in
    // the record.
    std::memcpy(reinterpret_cast<char*>(&message) + 172, "lesson", 6);
    std::memcpy(reinterpret_cast<char*>(&message) + 204, "student", 7);
    const MessageRowTexts texts = MakeMessageRowTexts(message, "京A1");
    const std::string expect[MessageRowTexts::kCells] = {
        "京A1", "2026-03-04 05:06:07", "lesson", "student", "17", "-3", "T80250", "T80255"};
    for (int i = 0; i < MessageRowTexts::kCells; ++i)
        EXPECT_EQ(texts.cells[i], expect[i]) << "cell " << i;
}

} // namespace
