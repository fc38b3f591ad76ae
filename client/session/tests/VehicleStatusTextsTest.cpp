/*
 * Checks how a packed vehicle status, a device record and the text settings become a map icon
 * state, alarm and device texts, a summary pair and a tip. A shared fixture supplies the device
 * and the settings, and each test changes them step by step, so a later call runs under what
 * earlier lines of the same test set. Expected strings show a looked-up text as T and its number,
 * which keeps the checks free of wording. One mask, hiddenAlarmImages, steers both the icon and
 * the alarm texts, so a change in its positions shows up in several tests.
 */
#include "client/session/VehicleStatusTexts.h"

#include "client/core/format/tests/TextsLanguageTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// GoogleTest builds a new fixture for each test, so settings and device fields changed in one test
// do not reach the next.
class VehicleTextsTest : public TextsLanguageTest {
protected:
    // The two hard disk switches are not set here; the test that needs their texts turns them on
    // itself.
    void SetUp() override
    {
        // The text settings a default configuration file gives.
        settings = CStatusTextSettings();
        settings.aacStatus = true;
        settings.sdCard1Status = true;
        settings.sdCard2Status = true;
        settings.deviceValueShown = true;
        settings.vehicleValueShown = true;
        device.online = 1;
        device.name = "京A1";
        device.sim = "13800";
    }

    // Speed is in tenths: the default 123 is printed as 12.30.
    static _IDNGpsStatus Status(uint32_t status1, int speed = 123)
    {
        // The fields not set below stay zero, so a test that needs mileage or values fills them in
        // its own copy.
        _IDNGpsStatus s{};
        // 2026-03-04 05:06:07
        s.dateTime = 26u | (3u << 6) | (4u << 10) | (5u << 15) | (6u << 20) | (7u << 26);
        s.speedOil = static_cast<uint32_t>(speed);
        s.status1 = status1;
        s.status2 = 90u << 23;
        return s;
    }
    // One row of the HTML tip. The value goes in as it is, so the caller passes it already escaped
    // and with its inner breaks.
    static std::string Line(int label, const std::string& value)
    {
        return "<font style=font-weight:bold;color:black>T" + std::to_string(label) + ":</font>" + value + "<br/>";
    }
    // The entity has no semicolon because the tip is compared character by character with this
    // spelling.
    static std::string Nbsp(int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += "&nbsp";
        return out;
    }
    VehicleTextDevice device;
    CStatusTextSettings settings;
};

// A sound vehicle: bit 7, storage 1 = 1, storage 2 = 0, storage 3 = 0,
// storage 4 = 1, bits 10-12 = 2.
constexpr uint32_t kSound = 1u | (1u << 7) | (1u << 8) | (2u << 10) | (1u << 30);

TEST_F(VehicleTextsTest, IconStatesInBothModes)
{
    struct Case {
        // A '1' switches off the test at its position, and a missing position leaves the test on.
        // The order is bit 7, storage 1, storage 2, storage 4, storage 3, bit 14, bit 13: storage
        // 4 comes before storage 3, so "0001" silences bits 30-31 and "00001" bits 26-27.
        const char* mask;
        int online;
        uint32_t status1;
        int speed;
        // Kind 1 together with counted acks gives the simple mode, where a valid position and a
        // speed above 0 decide between moving and normal.
        int mapKind;
        int ack;
        // Offline wins over everything, even a full mask, and abnormal wins over bit 13 when bits
        // 13 and 14 are both set.
        int expected;
    } cases[] = {
        {"", 0, kSound, 0, 0, 0, kIconOffline},
        {"", 0, kSound, 0, 1, 1, kIconOffline},               // simple mode
        {"", 1, kSound, 0, 1, 1, kIconNormal},                // valid, speed 0
        {"", 1, kSound, 50, 1, 1, kIconMoving},               // valid and moving
        {"", 1, kSound & ~1u, 50, 1, 1, kIconNormal},         // no position
        {"", 1, kSound, 50, 0, 1, kIconNormal},               // ack alone is not simple mode
        {"", 1, kSound, 0, 0, 0, kIconNormal},                // sound
        {"", 1, kSound & ~(1u << 7), 0, 0, 0, kIconAbnormal}, // bit 7 clear
        {"1", 1, kSound & ~(1u << 7), 0, 0, 0, kIconNormal},  // ... switched off
        {"", 1, kSound & ~(3u << 8), 0, 0, 0, kIconAbnormal}, // storage 1 = 0
        {"", 1, (kSound & ~(3u << 8)) | (2u << 8), 0, 0, 0, kIconAbnormal},
        {"01", 1, kSound & ~(3u << 8), 0, 0, 0, kIconNormal},
        {"", 1, kSound & ~(3u << 30), 0, 0, 0, kIconAbnormal}, // storage 4 = 0
        {"0001", 1, kSound & ~(3u << 30), 0, 0, 0, kIconNormal},
        {"", 1, kSound | (1u << 24), 0, 0, 0, kIconAbnormal}, // storage 2 = 1
        {"001", 1, kSound | (3u << 24), 0, 0, 0, kIconNormal},
        {"", 1, kSound | (3u << 26), 0, 0, 0, kIconAbnormal}, // storage 3 = 3
        {"00001", 1, kSound | (1u << 26), 0, 0, 0, kIconNormal},
        {"", 1, kSound | (1u << 14), 0, 0, 0, kIconAbnormal}, // bit 14
        {"000001", 1, kSound | (1u << 14), 0, 0, 0, kIconNormal},
        {"", 1, kSound | (1u << 13), 0, 0, 0, kIconBit13}, // bit 13
        {"0000001", 1, kSound | (1u << 13), 0, 0, 0, kIconNormal},
        {"", 1, kSound | (1u << 13) | (1u << 14), 0, 0, 0, kIconAbnormal},
        {"1111111", 1, 0xFFFFFFFEu, 0, 0, 0, kIconNormal}, // every test off
        {"1111111", 1, 0, 0, 0, 0, kIconNormal},
        {"1111111", 0, 0xFFFFFFFFu, 0, 0, 0, kIconOffline},
    };
    for (const auto& c : cases) {
        // Each row writes the mask, the acks and the online state again, so no row depends on the
        // one before it.
        settings.hiddenAlarmImages = c.mask;
        settings.alarmAcksCounted = c.ack != 0;
        device.online = c.online;
        // A failed row does not stop the loop; the message names its status in hex, its mask and
        // its map kind.
        EXPECT_EQ(GetVehicleIconState(device, Status(c.status1, c.speed), c.mapKind, settings), c.expected)
            << std::hex << c.status1 << " mask " << c.mask << " kind " << c.mapKind;
    }
}

TEST_F(VehicleTextsTest, StatusTextBuilders)
{
    std::string a, b, c, d;
    StatusAlarmTexts(&a, &b, &c, Status(kSound), settings);
    EXPECT_EQ(a + "|" + b + "|" + c, "||");
    // Bit 7 is clear here too, which gives T63011 in the first string. The four storage texts run
    // together in the second without a separator, and bit 14 has the third to itself.
    StatusAlarmTexts(&a, &b, &c, Status(2u << 8 | 2u << 30 | 3u << 24 | 1u << 26 | 1u << 14), settings);
    EXPECT_EQ(a + "|" + b + "|" + c, "T63011|T80290T63014T80293T80033|T63025");
    settings.hiddenAlarmImages = "11111";
    // The same strings are passed again and two of them come back empty, so old contents are
    // replaced, not appended to.
    StatusAlarmTexts(&a, &b, &c, Status(2u << 8 | 2u << 30 | 3u << 24 | 1u << 26 | 1u << 14), settings);
    EXPECT_EQ(a + "|" + b + "|" + c, "||T63025"); // bit 14's text has no switch

    // The mask "11111" is still set, yet the texts come out: it hides alarm texts and leaves the
    // device texts alone. Bit 1 turns the first string from T62007 to T62006.
    StatusDeviceTexts(&a, &b, &c, &d, Status(kSound | 2u), settings);
    EXPECT_EQ(a + "|" + b + "|" + c + "|" + d, "T62006|T63010|T63017|T80289");
    settings.hardDisk1Status = true;
    settings.hardDisk2Status = true;
    // Here the storage texts are joined with commas, unlike those of the alarm builder. A value
    // without a text leaves its string empty, not a placeholder.
    StatusDeviceTexts(&a, &b, &c, &d, Status(3u << 8 | 6u << 10 | 2u << 24 | 2u << 26 | 2u << 30), settings);
    EXPECT_EQ(a + "|" + b + "|" + c + "|" + d, "T62007|||T80292,T63014,T80034");
    settings.aacStatus = false;
    settings.sdCard1Status = false;
    // With bit 1 clear the first string would be T62007, but its switch is off. The text of
    // storage 1 is gone as well, while T63012 remains.
    StatusDeviceTexts(&a, &b, &c, &d, Status(0), settings);
    EXPECT_EQ(a + "|" + b + "|" + c + "|" + d, "||T63015|T63012");
}

TEST_F(VehicleTextsTest, Summaries)
{
    // Both start as "x" to show that they are overwritten even for a vehicle not selected, where
    // the short text becomes a single blank.
    std::string shortText = "x", longText = "x";
    FormatVehicleSummary("114.1", "22.5", Status(kSound), device, &shortText, &longText, settings);
    EXPECT_EQ(shortText, " ");
    EXPECT_EQ(longText, ""); // not selected on the map

    device.mapSelected = true;
    settings.simpleSummary = true;
    FormatVehicleSummary("114.1", "22.5", Status(kSound), device, &shortText, &longText, settings);
    // The short text breaks lines with \n, the long one with \r\n.
    EXPECT_EQ(shortText, "2026-03-04\n05:06:07\nT20007:12.30");
    // 京A1 is four legacy bytes: eight blanks make twelve.
    EXPECT_EQ(longText, "T39784:京A1           T84301:13800\r\n"
                        "T20008:114.1          T20007:12.30T39033\r\n"
                        "T20009:22.5           T20076:T20079\r\n"
                        "T26018:T26017\r\n"
                        "T26020:2026-03-04 05:06:07");
    device.hasPendingAlarm = true;
    device.lastAlarmTypeText = "Overspeed";
    // Unit 1 converts and also changes the unit text: 1000 is 100.0 km/h, printed as 62.14 with
    // T39034 in place of T39033.
    settings.speedUnit = 1;
    FormatVehicleSummary("114.1", "22.5", Status(kSound, 1000), device, &shortText, &longText, settings);
    EXPECT_NE(longText.find("T20007:62.14T39034\r\n"), std::string::npos) << longText;
    // A pending alarm puts its type text where T26017 stood.
    EXPECT_NE(longText.find("T26018:Overspeed\r\n"), std::string::npos);
}

TEST_F(VehicleTextsTest, MileageInBothUnits)
{
    settings.mileageCounted = true;
    settings.mileageTotalShown = true;
    settings.mileageDailyShown = true;
    _IDNGpsStatus s = Status(kSound);
    // Total mileage is in metres: 16093 is 16.09 km, or 10.00 miles.
    s.mileage = 16093;
    // The day's mileage sits above the low 14 bits in tenths of a kilometre, so 160930 is 16093.0
    // km, or 10000.00 miles.
    s.values[0] = 160930u << 14; // day: 16093.0 km
    std::string tip = FormatVehicleTipHtml("", "", "t", "", "", "v", s, device, 1, settings);
    EXPECT_EQ(tip, "T16112:t\nT39631:16.09T39037\nT80406:16093.00T39037\nT20007:v\n");
    settings.speedUnit = 1;
    tip = FormatVehicleTipHtml("", "", "t", "", "", "v", s, device, 1, settings);
    EXPECT_EQ(tip, "T16112:t\nT39631:10.00T39036\nT80406:10000.00T39036\nT20007:v\n");
}

TEST_F(VehicleTextsTest, TheHtmlTipEscapesServerTextsAndKeepsItsOwnMarkup)
{
    settings.companyShown = true;
    settings.lineShown = true;
    device.driver = "Li <Wei>";
    device.phone = "138&";
    _IDNGpsStatus s = Status(kSound);
    // Both values are in hundredths. -5 checks that the sign survives when the whole part is 0:
    // -0.05, not 0.05.
    s.deviceValue = 1234;
    s.vehicleValue = -5;
    std::string tip = FormatVehicleTipHtml("<b>A&B</b>", "L'1", "2026-03-04 05:06:07", "lng", "lat", "12.30km/h", s,
                                           device, 0, settings);
    // Escaping is done once and on the server texts alone: & becomes &amp; without touching the
    // &lt; beside it, and the tip's own <br/> and blanks stay markup. The longitude and latitude
    // passed in do not appear.
    EXPECT_EQ(tip, Line(39789, "&lt;b&gt;A&amp;B&lt;/b&gt;") + Line(80161, "L&#39;1") +
                       Line(16112, "2026-03-04 05:06:07") + Line(20007, "12.30km/h") +
                       Line(26019, "Li &lt;Wei&gt;(138&amp;)") + Line(20072, "12.34 T69202") +
                       Line(20074, "-0.05 T69202") + Line(26018, "T26017") +
                       Line(27035, "T62007,T63017<br/>" + Nbsp(14) + "T63010,T80289"));
    // The plain form of map kind 1 keeps the texts as they are.
    std::string plain = FormatVehicleTipHtml("<b>A&B</b>", "L'1", "t", "", "", "v", s, device, 1, settings);
    // This form also leaves out the driver, value, alarm and device status rows that kind 0 shows.
    EXPECT_EQ(plain, "T39789:<b>A&B</b>\nT80161:L'1\nT16112:t\nT20007:v\n");
}

TEST_F(VehicleTextsTest, IndentsOfTheStatusLines)
{
    settings.deviceValueShown = false;
    settings.vehicleValueShown = false;
    // Bit 7 clear, storage 1 = 0, bit 14: alarm texts c, d and e; the device
    // line then reuses the indent without adding to it.
    _IDNGpsStatus s = Status(1u | (1u << 14) | (1u << 30));
    std::string tip = FormatVehicleTipHtml("", "", "t", "", "", "v", s, device, 0, settings);
    // The driver row stays when driver and phone are both empty, and no bare brackets are printed.
    // In the alarm row, c and d together fill the first line, so e moves to an indented second
    // one.
    EXPECT_EQ(tip, Line(16112, "t") + Line(20007, "v") + Line(26019, "") +
                       Line(26018, "T63011,T80288<br/>" + Nbsp(14) + "T63025") +
                       Line(27035, "T62007,T63015<br/>" + Nbsp(14) + "T80288"));
    // c alone with e: a comma; d and e without c: a comma; e alone.
    settings.hiddenAlarmImages = "01";
    tip = FormatVehicleTipHtml("", "", "t", "", "", "v", s, device, 0, settings);
    // The search includes the label and the closing break, so it fixes the whole value: T63025
    // alone would not match inside this row.
    EXPECT_NE(tip.find(Line(26018, "T63011,T63025")), std::string::npos) << tip;
    settings.hiddenAlarmImages = "1";
    tip = FormatVehicleTipHtml("", "", "t", "", "", "v", s, device, 0, settings);
    EXPECT_NE(tip.find(Line(26018, "T80288,T63025")), std::string::npos) << tip;
    settings.hiddenAlarmImages = "11";
    tip = FormatVehicleTipHtml("", "", "t", "", "", "v", s, device, 0, settings);
    EXPECT_NE(tip.find(Line(26018, "T63025")), std::string::npos) << tip;
}

} // namespace
