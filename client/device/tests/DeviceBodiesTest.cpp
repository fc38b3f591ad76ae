/*
 * Checks the encoders and decoders for device messages against literal bytes, so a change in field
 * order, width or byte order fails here. The zone tests go from coordinate text through marks and
 * areas to a message body, and one route body is parsed back. The reply and status tests work the
 * other way: they fill a raw record by hand at fixed offsets, then read it at full length and cut
 * short. The rest are tables for command texts, form checks, date sums and motion masks. No state
 * passes from one test to another, but within a test a record or result object is often filled
 * again by later calls.
 */
#include "base/CodePage.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/device/VehicleFields.h"
#include "client/model/MainDlgRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each byte becomes two lowercase digits with a leading zero, so two characters of the result
// stand for one byte and substr offsets in the tests are twice the byte offsets.
std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string out;
    // Two digits and the terminator that snprintf writes.
    char pair[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

// Only the first BodyLength() bytes are shown, so comparing the whole string also checks the
// length of the body.
std::string BodyHex(const CJT808Record& r)
{
    return Hex(r.Data().body, r.BodyLength());
}

// Points are given as latitude then longitude, in millionths of a degree: {22500000, 114000000} is
// 22.5 north, 114 east. Fields not set here keep the defaults of Area.
zone::Area AreaOf(int64_t number, std::vector<zone::Point> points, uint16_t flags = 0)
{
    zone::Area a;
    a.number = number;
    a.points = std::move(points);
    a.flags = flags;
    return a;
}

// A 4520-byte map mark record.
std::vector<uint8_t> MarkRecord(int id, int shape, const char* name, const char* lngs, const char* lats)
{
    // The zero fill ends the strings: each strncpy below copies at most one byte less than its
    // room, so the longitude text at 304 stays terminated before the latitude text at 2304.
    std::vector<uint8_t> r(4520, 0);
    // The numbers are copied in the byte order of the host, unlike the message bodies, which are
    // big-endian.
    memcpy(r.data() + 264, &id, 4);
    memcpy(r.data() + 4316, &shape, 4);
    strncpy(reinterpret_cast<char*>(r.data() + 4), name, 99);
    strncpy(reinterpret_cast<char*>(r.data() + 304), lngs, 1999);
    strncpy(reinterpret_cast<char*>(r.data() + 2304), lats, 1999);
    return r;
}

} // namespace

// Digits after the sixth decimal are dropped, not rounded: 114.1234569 gives 114123456 and
// 0.0000019 gives 1. The limit of 180 is inclusive, and one millionth more is refused. Exponents,
// a lone sign and empty text are refused too.
TEST(ZoneBodyTest, CoordinatesAreReadExactlyToMillionths)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"114.123456", true, 114123456},
        {"22.5", true, 22500000},
        {"-33.8688", true, -33868800},
        {"0.0000019", true, 1},
        {"114.1234569", true, 114123456},
        {"180", true, 180000000},
        {"180.000001", false, 0},
        {"1.2.3", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1e5", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(zone::ParseMillionths(c.text, &v), c.ok) << c.text;
        // The output is compared only on success; what a refused text leaves in v is not part of
        // the contract tested here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    std::vector<int32_t> list;
    // Mark records end their lists with a comma, so a trailing one must not count as an empty
    // third item. One unreadable item fails the whole list.
    EXPECT_TRUE(zone::ParseCoordinateList("1.5,2.25,", &list));
    EXPECT_EQ(list, (std::vector<int32_t>{1500000, 2250000}));
    EXPECT_FALSE(zone::ParseCoordinateList("1.5,x,", &list));
}

// Body of one circle: attribute byte, count byte, then 18 bytes per circle: number (4), flags (2),
// latitude (4), longitude (4), radius (4). The second point of the area is not sent; it only gives
// the radius.
TEST(ZoneBodyTest, GoldenCircleNorthEastAndSouthWest)
{
    CJT808Record r;
    int bad = 0;
    // 22.5 N 114 E, radius to a point 0.01 degree north (about 1112 m).
    ASSERT_TRUE(
        zone::BuildSetMessage(zone::kCircle, 1, {AreaOf(7, {{22500000, 114000000}, {22510000, 114000000}})}, &r, &bad));
    EXPECT_EQ(r.Data().messageId, 0x8600u);
    // The radius is held to a range first and then put into the expected text, so the byte check
    // does not depend on the last metre of the distance formula.
    const uint32_t radius = zone::CircleRadius({22500000, 114000000}, {22510000, 114000000});
    EXPECT_GT(radius, 1100u);
    EXPECT_LT(radius, 1120u);
    char expect[64];
    snprintf(expect, sizeof(expect), "0101000000070000015752a006cb8080%08x", radius);
    EXPECT_EQ(BodyHex(r), expect);

    // South and west: magnitudes with bits 6 and 7, judged on the centre.
    ASSERT_TRUE(zone::BuildSetMessage(
        zone::kCircle, 0, {AreaOf(1, {{-33868800, -70123456}, {-33878800, -70123456}}, zone::kSpeedLimit)}, &r, &bad));
    // The flags 0x00c2 are the speed limit bit 0x0002 joined with 0x0080 and 0x0040 for the two
    // hemispheres. The coordinates follow without a sign: 0x0204cc00 is 33868800.
    const std::string hex = BodyHex(r);
    EXPECT_EQ(hex.substr(0, 32), "0001"
                                 "00000001"
                                 "00c2"
                                 "0204cc00"
                                 "042dffc0");
    // The speed limit flag adds three bytes to the 18 of a plain circle; without the flag the
    // speed fields are absent, not zero.
    EXPECT_EQ(r.BodyLength(), 2u + 18u + 3u);
}

// Circles and rectangles share one message with a count in its second byte. Polygons and routes
// have no such count, so a message takes just one of them and a longer list is refused.
TEST(ZoneBodyTest, CirclesGoTogetherPolygonsAndRoutesAlone)
{
    CJT808Record r;
    int bad = 0;
    std::vector<zone::Area> three(3, AreaOf(1, {{1, 1}, {2, 2}}));
    ASSERT_TRUE(zone::BuildSetMessage(zone::kRectangle, 1, three, &r, &bad));
    EXPECT_EQ(r.Data().body[1], 3);
    // A rectangle takes 22 bytes: number (4), flags (2) and two corners of 8 bytes each.
    EXPECT_EQ(r.BodyLength(), 2u + 3u * 22u);
    EXPECT_FALSE(zone::BuildSetMessage(zone::kPolygon, 1, three, &r, &bad));

    // A polygon south-west judged on its first point.
    ASSERT_TRUE(
        zone::BuildSetMessage(zone::kPolygon, 1, {AreaOf(2, {{-1000000, -2000000}, {3, 4}, {5, 6}})}, &r, &bad));
    // A polygon starts at once with its number, then the flags and a two-byte point count. Only
    // the first point sets the hemisphere bits; the later points here are north and east and
    // change nothing.
    EXPECT_EQ(BodyHex(r).substr(0, 16), "0000000200c00003");

    // A route of five points: ids 0..4, segment id = the route number,
    // segment bits for the optional fields and the hemispheres.
    zone::Area route = AreaOf(9, {{1, -1}, {-2, 2}, {3, 3}, {4, 4}, {5, 5}},
                              zone::kByTime | zone::kPointThresholds | zone::kPointSpeed);
    route.start = {2026, 1, 2, 3, 4, 5};
    route.end = {2026, 12, 31, 23, 59, 59};
    route.roadWidth = 25;
    route.tooLong = 300;
    route.tooShort = 10;
    route.maxSpeed = 80;
    route.overspeed = 15;
    // The time flag goes into the route's own attribute, while the threshold and speed flags are
    // moved to the attribute byte of each segment.
    ASSERT_TRUE(zone::BuildSetMessage(zone::kRoute, 1, {route}, &r, &bad));
    EXPECT_EQ(r.Data().messageId, 0x8606u);
    int attribute = 0;
    std::vector<zone::ParsedArea> parsed;
    ASSERT_TRUE(zone::ParseSetMessage(0x8606, r.Data().body, r.BodyLength(), &attribute, &parsed));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].attribute, 0x0001); // flags AND 0x2FFF
    // Bits 0 and 1 (value 3) mark the threshold and speed fields, bit 2 south and bit 3 west.
    // Point {1, -1} is west, 3 + 8 = 0x0b; point {-2, 2} is south, 3 + 4 = 0x07. Unlike a polygon,
    // each route point is judged by itself.
    EXPECT_EQ(parsed[0].segmentAttributes, (std::vector<uint8_t>{0x0b, 0x07, 3, 3, 3}));
    const uint8_t* b = r.Data().body;
    // The header is 20 bytes: number, attribute, start, end and point count. Times are six plain
    // binary bytes with the year counted from 2000, so 2026 is 1a and 23:59:59 is 17 3b 3b, not
    // decimal-coded digits.
    EXPECT_EQ(Hex(b, 20), "00000009"
                          "0001"
                          "1a010203040"
                          "51a0c1f17"
                          "3b3b"
                          "0005");
    for (int i = 0; i < 5; ++i) {
        // Points begin after the 20-byte header and are 25 bytes apart because both optional
        // groups are present; without them the step would be 18.
        const uint8_t* point = b + 20 + i * 25;
        EXPECT_EQ(Hex(point, 8), "0000000" + std::to_string(i) + "00000009") << i;
    }
    EXPECT_EQ(r.BodyLength(), 20u + 5u * 25u); // 4 + 4 + 8 + 1 + 1 + 4 + 3 per point
}

// With no flags set, nothing stands between the flag word and the coordinates. The rest of the
// test finds the size limit from both sides, for one large area and for many small ones.
TEST(ZoneBodyTest, NoPropertiesNoOptionalFieldsAndBodiesStayWithinTheRecord)
{
    CJT808Record r;
    int bad = 0;
    ASSERT_TRUE(zone::BuildSetMessage(zone::kRectangle, 1, {AreaOf(1, {{1, 2}, {3, 4}})}, &r, &bad));
    EXPECT_EQ(BodyHex(r), "0101"
                          "00000001"
                          "0000"
                          "00000001"
                          "00000002"
                          "00000003"
                          "00000004");

    // 1024 bytes pass, 1025 are refused naming the row.
    std::vector<zone::Point> points(127, {1, 1});
    ASSERT_TRUE(zone::BuildSetMessage(zone::kPolygon, 1, {AreaOf(1, points)}, &r, &bad));
    EXPECT_EQ(r.BodyLength(), 8u + 127u * 8u - 0u); // 4 + 2 + 2 + 1016 = 1024
    CJT808Record over;
    zone::Area a = AreaOf(1, points, zone::kSpeedLimit); // three more bytes: 1027
    EXPECT_FALSE(zone::BuildSetMessage(zone::kPolygon, 1, {a}, &over, &bad));
    EXPECT_EQ(bad, 0);
    // A refused build leaves the record with an empty body, so no half-written area can be sent
    // from it.
    EXPECT_EQ(over.BodyLength(), 0u);
    std::vector<zone::Area> many(60, AreaOf(1, {{1, 1}, {2, 2}}));
    EXPECT_FALSE(zone::BuildSetMessage(zone::kCircle, 1, many, &over, &bad));
    // The row reported is zero-based: rows 0 to 55 fit, and row 56 would bring the body to 1028
    // bytes.
    EXPECT_EQ(bad, 56); // 2 + 56 * 18 = 1010, the 57th row passes 1024
}

// The numbers form a ring of 127 and the end is excluded: from 120 to 5 there are 5 - 120 + 127 =
// 12 numbers, the last one 4. Equal ends mean the whole ring, not an empty range.
TEST(ZoneBodyTest, DeleteRanges)
{
    EXPECT_EQ(zone::DeleteNumbers(120, 5).size(), 12u);
    EXPECT_EQ(zone::DeleteNumbers(120, 5).front(), 120u);
    EXPECT_EQ(zone::DeleteNumbers(120, 5).back(), 4u);
    EXPECT_EQ(zone::DeleteNumbers(0, 126).size(), 126u);
    EXPECT_EQ(zone::DeleteNumbers(7, 7).size(), 127u);
    CJT808Record r;
    ASSERT_TRUE(zone::BuildDeleteMessage(zone::kRoute, {1, 2}, &r));
    EXPECT_EQ(r.Data().messageId, 0x8607u);
    // One count byte, then four bytes for each number to delete.
    EXPECT_EQ(BodyHex(r), "020000000100000002");
}

// Each shape has its own least number of points: two for a circle, three for a polygon. Lists of
// unequal length count as unreadable because a longitude would have no latitude. The properties
// are checked against their width in the message, so a road width of 256 does not fit its byte,
// nor a speed of 65536 its two.
TEST(ZoneBodyTest, AddRefusesBadMarksAndValues)
{
    const auto mark = [](const char* lngs, const char* lats, int shape) {
        const auto bytes = MarkRecord(5, shape, "m", lngs, lats);
        return zone::ReadMark(bytes.data(), bytes.size());
    };
    zone::Area ok;
    EXPECT_EQ(zone::CheckArea(zone::kCircle, mark("114.1,114.2,", "22.1,22.2,", 11), ok), zone::AreaError::None);
    EXPECT_EQ(zone::CheckArea(zone::kCircle, mark("114.1,", "22.1,", 11), ok), zone::AreaError::TooFewPoints);
    EXPECT_EQ(zone::CheckArea(zone::kPolygon, mark("1,2,", "1,2,", 3), ok), zone::AreaError::TooFewPoints);
    EXPECT_EQ(zone::CheckArea(zone::kCircle, mark("114.1,x,", "22.1,22.2,", 11), ok), zone::AreaError::Unreadable);
    EXPECT_EQ(zone::CheckArea(zone::kCircle, mark("1,2,3,", "1,2,", 11), ok), zone::AreaError::Unreadable);
    zone::Area wide;
    wide.roadWidth = 256;
    EXPECT_EQ(zone::CheckArea(zone::kRoute, mark("1,2,", "1,2,", 6), wide), zone::AreaError::OutOfRange);
    zone::Area speed;
    speed.maxSpeed = 65536;
    EXPECT_EQ(zone::CheckArea(zone::kCircle, mark("1,2,", "1,2,", 11), speed), zone::AreaError::OutOfRange);
    const zone::Mark m = mark("114.123456,", "22.5,", 11);
    EXPECT_EQ(m.id, 5);
    EXPECT_EQ(m.shape, 11);
    ASSERT_EQ(m.points.size(), 1u);
    EXPECT_EQ(m.points[0].lng, 114123456);
}

namespace {

// Builds a 0x0107 reply whose later offsets move with the two version texts. Each text follows its
// own length byte, so hw and fw must stay below 256 bytes. A cut shortens only bodyLength and
// leaves the bytes in place, so a reader that ignores the length is caught. Cut 0 means the full
// length.
_tagJT808ConfigData AttributesReply(const std::string& hw, const std::string& fw, size_t cut = 0)
{
    _tagJT808ConfigData d{};
    d.messageId = 0x0107;
    uint8_t* b = d.body;
    b[0] = 0x00;
    b[1] = 0x81;
    memcpy(b + 2, "ZUQ01", 5);
    memcpy(b + 7, "T-100", 5);
    memcpy(b + 27, "1234567", 7);
    memcpy(b + 34, "8986001234", 10);
    b[44] = static_cast<uint8_t>(hw.size());
    memcpy(b + 45, hw.data(), hw.size());
    b[45 + hw.size()] = static_cast<uint8_t>(fw.size());
    memcpy(b + 46 + hw.size(), fw.data(), fw.size());
    // The last two bytes follow the firmware text directly: with both versions empty they are at
    // 46 and 47, which makes the shortest full reply 48 bytes.
    b[46 + hw.size() + fw.size()] = 0x03;
    b[47 + hw.size() + fw.size()] = 0x41;
    d.bodyLength = static_cast<uint32_t>(cut ? cut : 48 + hw.size() + fw.size());
    return d;
}

} // namespace

TEST(TerminalReplyTest, AttributesAtEveryLength)
{
    TerminalAttributes a;
    _tagJT808ConfigData empty = AttributesReply("", "");
    ASSERT_EQ(ReadTerminalAttributes(&empty, &a), ReplyError::None);
    EXPECT_EQ(a.hardware, "");
    EXPECT_EQ(a.gnss, 3);
    EXPECT_EQ(a.comm, 0x41);
    EXPECT_EQ(a.maker, "ZUQ01");
    EXPECT_EQ(a.iccid, "8986001234");
    // 0x0081 has bits 0 and 7 set and gives two ids, yet zero still gives one, so the list is not
    // simply one id for each set bit.
    EXPECT_EQ(TerminalTypeTextIds(0x0081), (std::vector<int>{80340, 80346}));
    EXPECT_EQ(TerminalTypeTextIds(0), (std::vector<int>{80345}));
    EXPECT_EQ(GnssTextIds(3), (std::vector<int>{80347, 80348}));
    // Here the id is 80351 plus the bit number: 0x41 has bits 0 and 6, giving 80351 and 80357.
    EXPECT_EQ(CommTextIds(0x41), (std::vector<int>{80351, 80357}));

    _tagJT808ConfigData full = AttributesReply("HW1.0", "FW2.0");
    ASSERT_EQ(ReadTerminalAttributes(&full, &a), ReplyError::None);
    EXPECT_EQ(a.hardware, "HW1.0");
    EXPECT_EQ(a.firmware, "FW2.0");
    const size_t whole = full.bodyLength;
    // Every shorter length must fail, with either error, since the cut may fall in the fixed part
    // or inside a version text. The loop starts at 1 because 0 asks the helper for an uncut reply.
    for (size_t cut = 1; cut < whole; ++cut) {
        _tagJT808ConfigData part = AttributesReply("HW1.0", "FW2.0", cut);
        const ReplyError e = ReadTerminalAttributes(&part, &a);
        EXPECT_TRUE(e == ReplyError::TooShort || e == ReplyError::PastEnd) << cut;
    }
    _tagJT808ConfigData echo{};
    // 0x8107 is the id of the query itself; a record that still carries it holds no answer yet and
    // gets its own error.
    echo.messageId = 0x8107;
    EXPECT_EQ(ReadTerminalAttributes(&echo, &a), ReplyError::Echo);
    EXPECT_EQ(ReadTerminalAttributes(nullptr, &a), ReplyError::NoRecord);

    // A version of 200 bytes is cut to 127 on a character boundary.
    std::string longHw = "A" + Utf8ToAnsi(std::string(100, 'x') + "\xe4\xb8\xad\xe6\x96\x87") + std::string(95, 'y');
    longHw.resize(200, 'z');
    _tagJT808ConfigData big = AttributesReply(longHw, "");
    ASSERT_EQ(ReadTerminalAttributes(&big, &a), ReplyError::None);
    // The limit counts bytes of the legacy code page, so the UTF-8 result is converted back before
    // it is measured; a Chinese character is two bytes there but three in UTF-8.
    EXPECT_LE(Utf8ToAnsi(a.hardware).size(), 127u);
    // A question mark would show that a character was lost in the conversion.
    EXPECT_EQ(a.hardware.find('?'), std::string::npos);
}

// The name and authority each follow a length byte, while the certificate has a fixed field of 20
// bytes, from 13 to 32. This puts the authority length at 33 and the validity at 37.
TEST(TerminalReplyTest, DriverIdentity)
{
    _tagJT808ConfigData d{};
    d.messageId = 0x0702;
    const uint8_t head[] = {1, 26, 5, 6, 7, 8, 9, 0, 4, 'W', 'a', 'n', 'g'};
    memcpy(d.body, head, sizeof(head));
    memcpy(d.body + 13, "CERT-0001", 9);
    d.body[33] = 3;
    memcpy(d.body + 34, "DMV", 3);
    const uint8_t validity[] = {30, 1, 1, 0, 0, 0};
    memcpy(d.body + 37, validity, 6);
    d.bodyLength = 43;
    DriverIdentity id;
    ASSERT_EQ(ReadDriverIdentity(&d, &id), ReplyError::None);
    EXPECT_TRUE(id.hasDriver);
    EXPECT_EQ(id.name, "Wang");
    EXPECT_EQ(id.certificate, "CERT-0001");
    EXPECT_EQ(id.authority, "DMV");
    EXPECT_EQ(FormatBodyTime(id.time), "2026-05-06 07:08:09");
    EXPECT_EQ(FormatBodyTime(id.validity), "2030-01-01 00:00:00");
    for (uint32_t cut = 0; cut < 43; ++cut) {
        // Each pass starts from a fresh copy and changes only the length, so all 43 bytes are
        // still in the body and only the length check can refuse it.
        _tagJT808ConfigData part = d;
        part.bodyLength = cut;
        EXPECT_NE(ReadDriverIdentity(&part, &id), ReplyError::None) << cut;
    }
    // Read result 2: state, time and result only.
    d.body[7] = 2;
    // Eight bytes are a full reply when the read result is not 0. The loop above refused the same
    // length with result 0, which promises a name and the fields after it.
    d.bodyLength = 8;
    ASSERT_EQ(ReadDriverIdentity(&d, &id), ReplyError::None);
    EXPECT_FALSE(id.hasDriver);
    EXPECT_EQ(id.result, 2);
    // The same object held Wang earlier, so an empty name shows that old driver data is not
    // carried into a reply without a driver.
    EXPECT_EQ(id.name, "");
}

// Covers the text typed for a device command, then the bodies that carry such texts and the
// simpler control messages.
TEST(TerminalControlTest, CollectorTexts)
{
    DeviceControlInput in;
    in.command = 1;
    in.connection = 1;
    std::string text;
    ASSERT_EQ(BuildDeviceControlText(in, &text), ControlError::None);
    // Connection 1 sends the digit alone; the address fields are added only for connection 0.
    EXPECT_EQ(text, "1");
    in.command = 3;
    ASSERT_EQ(BuildDeviceControlText(in, &text), ControlError::None);
    EXPECT_EQ(text, "");
    in.command = 0;
    in.url = "http://u";
    in.dialName = "apn";
    in.address = "10.0.0.1";
    in.tcpPort = 6608;
    in.udpPort = 0;
    in.timeLimit = 5;
    ASSERT_EQ(BuildDeviceControlText(in, &text), ControlError::None);
    // Empty fields keep their separators, because the receiver finds a field by its position: this
    // text has eleven fields, with the time limit last.
    EXPECT_EQ(text, "http://u;apn;;;10.0.0.1;6608;0;;;;5");
    in.command = 1;
    in.connection = 0;
    in.authCode = "AC";
    ASSERT_EQ(BuildDeviceControlText(in, &text), ControlError::None);
    // The url set earlier is left out here, and the authentication code takes its place after the
    // leading 0.
    EXPECT_EQ(text, "0;AC;apn;;;10.0.0.1;6608;0;5");
    in.dialUser = "a;b";
    // A semicolon inside a value would move all later fields by one, so it is refused rather than
    // escaped.
    EXPECT_EQ(BuildDeviceControlText(in, &text), ControlError::Separator);
    in.dialUser = "";
    in.tcpPort = 65536;
    EXPECT_EQ(BuildDeviceControlText(in, &text), ControlError::OutOfRange);

    CJT808Record r;
    ASSERT_TRUE(BuildDeviceControl(1, "1", &r));
    // The command byte is the choice plus one: choice 1 is sent as 02 and choice 3 as 04. A text
    // is followed by a zero byte, but an empty text adds nothing at all.
    EXPECT_EQ(BodyHex(r), "023100");
    ASSERT_TRUE(BuildDeviceControl(3, "", &r));
    EXPECT_EQ(BodyHex(r), "04");
    ASSERT_TRUE(BuildTrack(5, 60, &r));
    // The interval takes two bytes and the duration four, which is why 65536 is refused as an
    // interval.
    EXPECT_EQ(BodyHex(r), "00050000003c");
    EXPECT_FALSE(BuildTrack(65536, 60, &r));
    ASSERT_TRUE(BuildCallBack(1, "13800000000", &r));
    EXPECT_EQ(BodyHex(r), "013133383030303030303030"
                          "00");
    EXPECT_FALSE(BuildCallBack(0, "123456789012345678901", &r));
    ASSERT_TRUE(BuildVehicleControl(1, &r));
    EXPECT_EQ(BodyHex(r), "01");
    ASSERT_TRUE(BuildAckAlarm(0, (1u << 0) | (1u << 21), &r));
    // A two-byte serial number comes before the four-byte alarm mask; bits 0 and 21 give
    // 0x00200001.
    EXPECT_EQ(BodyHex(r), "000000200001");
}

// The request text starts at byte 29, but the reply copies only the first 25 bytes and puts its
// own text there. The reply has a fixed length of 285, which leaves 260 bytes for the text and its
// terminator: 259 characters pass and 260 do not.
TEST(JT809ReplyTest, GoldenReplyAndLimits)
{
    _tagJT809Message m{};
    m.command = 4097;
    for (int i = 0; i < 29; ++i)
        m.data[i] = static_cast<uint8_t>(i + 1);
    strcpy(reinterpret_cast<char*>(m.data + 29), "Please answer");
    EXPECT_EQ(jt809::RequestText(m), "Please answer");
    std::vector<uint8_t> reply;
    ASSERT_TRUE(jt809::BuildReply(m, "On duty", &reply));
    ASSERT_EQ(reply.size(), 285u);
    EXPECT_EQ(Hex(reply.data(), 25), "0102030405060708090a0b0c0d0e0f10111213141516171819");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + 25)), "On duty");
    EXPECT_EQ(reply[284], 0);
    EXPECT_TRUE(jt809::BuildReply(m, std::string(259, 'a'), &reply));
    EXPECT_FALSE(jt809::BuildReply(m, std::string(260, 'a'), &reply));
    // The vector still held the previous reply; a refusal must empty it so that the old answer
    // cannot be sent again.
    EXPECT_TRUE(reply.empty());
    // A request filling the body to its end: the text stops there.
    memset(m.data + 29, 'q', sizeof(m.data) - 29);
    // With no terminator left in the body, the reader must stop at the field's end, after 255
    // characters.
    EXPECT_EQ(jt809::RequestText(m).size(), 284u - 29u);
}

TEST(SmallCommandsTest, FormatDiskAndVehicleFields)
{
    EXPECT_STREQ(kFormatDiskText, "_ScRiPt@zUq:/usr/sbin/mkdosfs -F 32 -s 128 /dev/hdd1 && reboot");
    // An empty entry has its own message id, and a wrong one another. The comparison is exact:
    // case and a trailing blank both count.
    EXPECT_EQ(CheckFormatPassword("", "pw"), 39733);
    EXPECT_EQ(CheckFormatPassword("PW", "pw"), 10114);
    EXPECT_EQ(CheckFormatPassword("pw ", "pw"), 10114);
    EXPECT_EQ(CheckFormatPassword("pw", "pw"), 0);

    _tagDeviceInfo info{};
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += "\xe8\xbd\xa6"; // 车, two bytes in GBK
    SetVehicleField(&info, 188, name);
    // Forty characters take 80 bytes, and the field holds 31 of text. The cut falls back to 30
    // because byte 31 would be half a character.
    EXPECT_EQ(Utf8ToAnsi(VehicleFieldText(info, 188)).size(), 30u);
    // Controls 8 and 188 show the same field, so storing through one must be visible through the
    // other.
    EXPECT_EQ(VehicleFieldText(info, 8), VehicleFieldText(info, 188));
    SetVehicleField(&info, 220, std::string(40, '1'));
    EXPECT_EQ(VehicleFieldText(info, 220), std::string(31, '1'));
    EXPECT_EQ(VehicleFields().size(), 11u);
}

// A field of the vehicle information is stored only as typed: the name
// never empty or blank, no field over the record's 31 bytes (counted in the
// legacy code page), no character the code page lacks or a control one,
// the SIM number and the phone numbers only. Blanks around a text go.
TEST(SmallCommandsTest, VehicleFieldsAreCheckedBeforeTheyAreStored)
{
    const std::string car = "\xe8\xbd\xa6"; // 车, two bytes in GBK
    std::string fifteen, sixteen;
    for (int i = 0; i < 15; ++i)
        fifteen += car;
    sixteen = fifteen + car;
    struct Case {
        int control;
        std::string typed;
        VehicleFieldFault fault;
        std::string stored;
        std::string character;
    } cases[] = {
        {1149, "Bus 7", VehicleFieldFault::kNone, "Bus 7", ""},
        {1149, "  Bus 7\t", VehicleFieldFault::kNone, "Bus 7", ""},
        {1149, "", VehicleFieldFault::kEmpty, "", ""},
        {1149, "   ", VehicleFieldFault::kEmpty, "", ""},
        {1149, "\xe3\x80\x80 \xe3\x80\x80", VehicleFieldFault::kEmpty, "", ""}, // ideographic blanks
        {1144, "", VehicleFieldFault::kNone, "", ""},                           // other fields may be empty
        {1149, std::string(31, 'a'), VehicleFieldFault::kNone, std::string(31, 'a'), ""},
        {1149, std::string(32, 'a'), VehicleFieldFault::kTooLong, std::string(32, 'a'), ""},
        {1149, fifteen + "a", VehicleFieldFault::kNone, fifteen + "a", ""}, // 31 bytes
        {1149, sixteen, VehicleFieldFault::kTooLong, sixteen, ""},          // 32 bytes
        {1156, std::string(40, 'x'), VehicleFieldFault::kTooLong, std::string(40, 'x'), ""},
        {1149, "Bus \xf0\x9f\x9a\x8c", VehicleFieldFault::kNotStorable, "Bus \xf0\x9f\x9a\x8c", "\xf0\x9f\x9a\x8c"},
        {1146, "Li\x01Lei", VehicleFieldFault::kNotStorable, "Li\x01Lei", "\x01"},
        {1136, "13800138000", VehicleFieldFault::kNone, "13800138000", ""},
        {1136, "+8613800138000", VehicleFieldFault::kNone, "+8613800138000", ""},
        {1136, "138-0013", VehicleFieldFault::kNotNumber, "138-0013", ""},
        {1136, "86+138", VehicleFieldFault::kNotNumber, "86+138", ""},
        {1136, "SIM 1", VehicleFieldFault::kNotNumber, "SIM 1", ""},
        {1148, "+86 (755) 1234-5678", VehicleFieldFault::kNone, "+86 (755) 1234-5678", ""},
        {1148, "0755 ext 12", VehicleFieldFault::kNotNumber, "0755 ext 12", ""},
        {1152, "IC-A1", VehicleFieldFault::kNone, "IC-A1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " [" + c.typed + "]");
        // Both outputs start with old text, so a case that expects an empty string also proves
        // that the check cleared it.
        std::string stored = "old", character = "old";
        EXPECT_EQ(CheckVehicleField(c.control, c.typed, &stored, &character), c.fault);
        // The trimmed text comes back even when it is refused; the fault alone says whether it may
        // be stored.
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(character, c.character);
    }
}

// A command is a head and one part joined directly, the head ending in the comma. With the flag
// off and no number, 110 fills the number's place. A message of 140 bytes fits and 141 does not.
TEST(SmsTextTest, Table)
{
    struct Case {
        std::string text, expect;
    } cases[] = {
        {sms::Head("admin", "888888", false, "") + sms::RebootPart("0", "0"), "*admin,888888,0,110,REBOOT:0,0"},
        {sms::Head("u", "p", true, "13800000000") + sms::SetIpPart("10.1.2.3", "8501"),
         "*u,p,1,13800000000,SETIP:10.1.2.3:8501"},
        {sms::Head("u", "p", false, "") + sms::Set3gPart(-1), "*u,p,0,110,SET3G:"},
        {sms::Head("u", "p", false, "") + sms::Set3gPart(1), "*u,p,0,110,SET3G:OFF"},
        {sms::Head("u", "p", false, "") + sms::SetNumPart("D100"), "*u,p,0,110,SETNUM:D100"},
        {sms::Head("u", "p", true, "1") + sms::GetStatePart("3G"), "*u,p,1,1,GETSTATE:3G"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expect);
    EXPECT_TRUE(sms::Fits(std::string(140, 'a')));
    EXPECT_FALSE(sms::Fits(std::string(141, 'a')));
}

// The fixed texts are filled without a terminator and have non-zero bytes right behind them, so
// reading past a field would show in the result.
TEST(DeviceStatusTest, RecordTable)
{
    uint8_t r[380] = {};
    memset(r, 'v', 128); // unterminated version: ends at its field
    r[128] = 0x01;
    r[129] = 0x60;
    // The disk count is this single byte; the 17 in the next byte must not be read as part of it.
    r[132] = 2;
    r[133] = 17;
    r[172] = 1;
    r[176] = 5;
    memset(r + 184, '1', 32); // unterminated address
    r[216] = 1;
    strcpy(reinterpret_cast<char*>(r + 256), "192.168.1.9");
    const int32_t disk[] = {100050, 2525, 99, 1};
    memcpy(r + 288, disk, sizeof(disk));
    const uint32_t mask2 = 0xFFFF0001u, mask1 = 0x2u;
    memcpy(r + 352, &mask2, 4);
    memcpy(r + 356, &mask1, 4);
    r[360] = 3;
    DeviceStatus s;
    ASSERT_TRUE(ReadDeviceStatus(r, sizeof(r), &s));
    EXPECT_EQ(s.version, std::string(128, 'v'));
    EXPECT_EQ(s.type, 0x6001);
    EXPECT_EQ(s.mobileAddress, std::string(32, '1'));
    EXPECT_EQ(s.wifiAddress, "192.168.1.9");
    EXPECT_EQ(NetworkTypeText(s.networkType), "");
    EXPECT_EQ(NetworkTypeText(4), "4G-LTE-TDD");
    ASSERT_EQ(s.diskValues.size(), 2u);
    // Sizes are stored as whole hundredths, two per disk: 100050 is shown as 1000.50.
    EXPECT_EQ(Hundredths(s.diskValues[0].first), "1000.50");
    EXPECT_TRUE(ChannelBit(s.mask2, 0));
    EXPECT_TRUE(ChannelBit(s.mask2, 16));
    // Channel 32 lies outside the 32-bit mask and must be answered before shifting, since a shift
    // by the full width is undefined in C++.
    EXPECT_FALSE(ChannelBit(s.mask2, 32));
    EXPECT_FALSE(ChannelBit(s.mask1, 0));
    EXPECT_EQ(s.transfers, 3);
    // The count is signed, so 0xFF means -1 and gives an empty list, not 255 disks.
    r[132] = 0xFF; // -1 disks
    ASSERT_TRUE(ReadDeviceStatus(r, sizeof(r), &s));
    EXPECT_TRUE(s.diskValues.empty());
    r[132] = 0;
    ASSERT_TRUE(ReadDeviceStatus(r, sizeof(r), &s));
    EXPECT_TRUE(s.diskValues.empty());
    r[132] = 100;
    ASSERT_TRUE(ReadDeviceStatus(r, sizeof(r), &s));
    // A count of 100 is held to the eight pairs that fit between offset 288 and the masks at 352.
    EXPECT_EQ(s.diskValues.size(), 8u);
    EXPECT_FALSE(ReadDeviceStatus(r, 379, &s));
}

TEST(FlowTest, SettlementLeapYearsAndAdjust)
{
    // Today is counted: 15 - 10 + 1 = 6, and past the settlement day 30 - 20 + 15 + 1 = 26. On the
    // day itself the result is the month's 30 days.
    EXPECT_EQ(DaysToSettlement(10, 15, 30), 6);
    EXPECT_EQ(DaysToSettlement(15, 15, 30), 30);
    EXPECT_EQ(DaysToSettlement(20, 15, 30), 26);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    // Whole is the integer part only, so 12.5 gives 12. The limit applies to the full value: 10240
    // passes but 10240.5 does not. A decimal point needs digits on both sides.
    struct Case {
        const char* text;
        bool ok;
        int whole;
    } cases[] = {{"12", true, 12},       {"12.5", true, 12},    {"0", true, 0},    {".5", false, 0},
                 {"5.", false, 0},       {"1.2.3", false, 0},   {"12a", false, 0}, {"10241", false, 0},
                 {"10240", true, 10240}, {"10240.5", false, 0}, {"", false, 0}};
    for (const Case& c : cases) {
        int whole = -1;
        EXPECT_EQ(CheckAdjustText(c.text, &whole), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(whole, c.whole) << c.text;
        }
    }
    // The sign is written once in front; dividing a negative number gives a negative remainder
    // too, which would otherwise print a second minus.
    EXPECT_EQ(Hundredths(-1234), "-12.34");
}

// A rectangle is given as top, left, bottom, right, and each row is a mask of 11 columns with
// column 0 in the highest bit, bit 10. Columns 1 to 3 are bits 9, 8 and 7, which makes 0x380.
TEST(MotionAreaTest, Masks)
{
    MotionParams p;
    p.rows[0] = 0x7FF;
    p.rows[8] = 0x123;
    EncodeMotionArea({2, 1, 4, 3}, &p);
    EXPECT_EQ(p.rows[1], 0u);
    EXPECT_EQ(p.rows[2], 0x380u);
    EXPECT_EQ(p.rows[3], 0x380u);
    EXPECT_EQ(p.rows[4], 0x380u);
    EXPECT_EQ(p.rows[5], 0u);
    EXPECT_EQ(p.rows[0], 0x7FFu); // rows 0 and 8 kept
    EXPECT_EQ(p.rows[8], 0x123u);
    // Row 0 is full here, yet the top comes back as 2: the border rows are left out when the
    // rectangle is read from the masks.
    const MotionRect back = DecodeMotionArea(p);
    EXPECT_EQ(back.top, 2);
    EXPECT_EQ(back.left, 1);
    EXPECT_EQ(back.bottom, 4);
    EXPECT_EQ(back.right, 3);
    uint8_t bytes[44];
    p.enabled = 1;
    p.sensitivity = 2;
    WriteMotionParams(p, bytes);
    MotionParams read;
    ASSERT_TRUE(ReadMotionParams(bytes, sizeof(bytes), &read));
    EXPECT_EQ(read.rows[2], 0x380u);
    EXPECT_EQ(read.sensitivity, 2u);
    // The grid: 11 x 9 cells; only the inner cells count.
    EXPECT_EQ(MotionCellAt(5, 5, 1100, 900), (std::pair<int, int>{-1, -1}));
    // Cells are 100 by 100 in this size, so 150 falls in cell 1. The points at 5 and 1050 fall in
    // the border columns 0 and 10 and give -1 for both parts.
    EXPECT_EQ(MotionCellAt(150, 150, 1100, 900), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(MotionCellAt(1050, 450, 1100, 900), (std::pair<int, int>{-1, -1}));
    // With no bit set there is no rectangle, so callers must test Valid() before using the edges.
    EXPECT_FALSE(DecodeMotionArea(MotionParams{}).Valid());
}

// Each check returns 0 or the id of the message to show. Intervals from 3 to 3600 pass, both ends
// included. A number too long for an int must count as out of range and not wrap to a small value.
// For the login, empty, too long and containing a blank are told apart, and a password may have
// six characters but not seven.
TEST(IntervalAndLoginTest, Tables)
{
    int v = 0;
    EXPECT_EQ(CheckGpsInterval("3", &v), 0);
    EXPECT_EQ(CheckGpsInterval("3600", &v), 0);
    EXPECT_EQ(v, 3600);
    EXPECT_EQ(CheckGpsInterval("2", &v), 64003);
    EXPECT_EQ(CheckGpsInterval("3601", &v), 64003);
    EXPECT_EQ(CheckGpsInterval("", &v), 64002);
    EXPECT_EQ(CheckGpsInterval("99999999999999", &v), 64003);
    EXPECT_EQ(CheckDevLogin("admin", "123456"), 0);
    EXPECT_EQ(CheckDevLogin("adm in", "1"), 39735);
    EXPECT_EQ(CheckDevLogin("", "1"), 39733);
    EXPECT_EQ(CheckDevLogin("abcdefg", "1"), 39734);
    EXPECT_EQ(CheckDevLogin("a", "1234567"), 39734);
}
