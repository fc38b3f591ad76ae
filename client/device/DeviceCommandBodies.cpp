/*
 * Turns checked operator input into JT/T 808 message bodies and reads replies and fixed-layout
 * records back into plain structs. A builder resets the caller's record to its message id and
 * appends the fields in wire order, and a false result means the record must not be sent. The
 * readers test the length before they touch the bytes. Terminal messages are read high byte first,
 * recorder records and map marks low byte first, hence the two sets of byte helpers. Text limits
 * count bytes of the legacy code page, not of UTF-8. Nothing here keeps state between calls.
 */
#include "client/device/DeviceCommandBodies.h"

#include "base/CodePage.h"
#include "client/core/format/TextFormat.h"
#include "client/model/MainDlgRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The byte helpers check no length, so their callers must prove the range first.
uint16_t GetBe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t GetBe32(const uint8_t* p)
{
    // The casts come before the shifts because a byte promotes to int, and shifting 0x80 or more
    // by 24 would overflow it.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
int32_t GetLe32(const uint8_t* p)
{
    // Assembled unsigned and cast last, so four bytes of FF give -1.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Both ends are inclusive. The 64-bit parameters let a typed number be tested before it is cast
// down to its field.
bool InRange(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

// A legacy text of n bytes, cut to maxBytes on a character boundary.
std::string LegacyText(const uint8_t* p, size_t n, size_t maxBytes)
{
    // The limit applies to legacy bytes, so the text is decoded, encoded again with the limit and
    // decoded once more.
    const std::string utf8 = AnsiFieldToUtf8(reinterpret_cast<const char*>(p), n);
    return AnsiToUtf8(Utf8ToAnsi(utf8, maxBytes));
}

// Writes six plain binary bytes, so 2024 goes out as 0x18. The cast would wrap a year outside 2000
// to 2255; CheckArea keeps to that range.
bool PutTime(CJT808Record* out, const std::array<int, 6>& t)
{
    // Year minus 2000, then month, day, hour, minute, second.
    for (int i = 0; i < 6; ++i)
        if (!out->PutU8(static_cast<uint8_t>(i == 0 ? t[0] - 2000 : t[i])))
            return false;
    return true;
}

} // namespace

// ---- Areas and routes ---------------------------------------------------------
namespace zone {

// Zero stands for an unknown shape, and the builders take it as a refusal.
uint32_t SetMessageOf(int shape)
{
    switch (shape) {
    case kCircle:
        return 0x8600;
    case kRectangle:
        return 0x8602;
    case kPolygon:
        return 0x8604;
    case kRoute:
        return 0x8606;
    default:
        return 0;
    }
}

uint32_t DeleteMessageOf(int shape)
{
    // Each delete id follows its set id, 0x8600 giving 0x8601. An unknown shape must stay 0 and
    // not become 1.
    return SetMessageOf(shape) ? SetMessageOf(shape) + 1 : 0;
}

// Reads decimal degrees as whole millionths without floating point. "-12.5" gives whole 12 and
// fraction 5, which is padded to 500000, so the result is -12500000. The output is written only on
// success.
bool ParseMillionths(std::string_view text, int32_t* out)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t whole = 0, fraction = 0;
    int wholeDigits = 0, fractionDigits = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // A second point also ends up here and is refused.
        if (c < '0' || c > '9')
            return false;
        if (!point) {
            whole = whole * 10 + (c - '0');
            // Leading zeros count too, so "0012" is refused; the limit also keeps whole below
            // 1000.
            if (++wholeDigits > 3)
                return false;
        } else if (fractionDigits < 6) {
            // Digits after the sixth are still checked but dropped without rounding: 0.1234567
            // gives 123456.
            fraction = fraction * 10 + (c - '0');
            ++fractionDigits;
        }
    }
    // Refuses an empty text, a lone sign and a lone point, while "5." and ".5" pass.
    if (wholeDigits == 0 && fractionDigits == 0)
        return false;
    for (int i = fractionDigits; i < 6; ++i)
        fraction *= 10;
    const int64_t value = whole * 1000000 + fraction;
    // Tested on the magnitude, so both signs share the limit and the result fits an int32_t.
    if (value > 180000000)
        return false;
    *out = static_cast<int32_t>(negative ? -value : value);
    return true;
}

// "1.5,2," gives 1500000 and 2000000. An empty item between two commas fails in ParseMillionths,
// and a failure leaves the values read so far in the list.
bool ParseCoordinateList(std::string_view text, std::vector<int32_t>* out)
{
    out->clear();
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // The text after the last comma is empty for a well-formed mark.
        if (comma == std::string_view::npos && item.find_first_not_of(' ') == std::string_view::npos)
            break;
        int32_t value = 0;
        if (!ParseMillionths(item, &value))
            return false;
        out->push_back(value);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return true;
}

Mark ReadMark(const uint8_t* record, size_t length)
{
    Mark mark;
    // The last byte read below is at 4319, so this one check covers all the fixed offsets.
    if (length < 4520) {
        mark.readable = false;
        return mark;
    }
    // Shape, id and name are filled before the coordinates are parsed, so a mark with bad
    // coordinates still carries them.
    mark.shape = GetLe32(record + 4316);
    mark.id = GetLe32(record + 264);
    mark.name = AnsiFieldToUtf8(reinterpret_cast<const char*>(record + 4), 100);
    std::vector<int32_t> lngs, lats;
    const auto field = [&](size_t offset) {
        const char* p = reinterpret_cast<const char*>(record + offset);
        // A text that fills its field may have no terminator, so the search stops at 2000 bytes.
        return std::string_view(p, strnlen(p, 2000));
    };
    // The two lists are paired by index, so differing counts make the whole mark unreadable.
    if (!ParseCoordinateList(field(304), &lngs) || !ParseCoordinateList(field(2304), &lats) ||
        lngs.size() != lats.size()) {
        mark.readable = false;
        return mark;
    }
    for (size_t i = 0; i < lngs.size(); ++i)
        mark.points.push_back({lats[i], lngs[i]});
    return mark;
}

// Reports the first problem in a fixed order: readability, number of points, then ranges. The
// points counted are the mark's; PutArea later reads those of the area.
AreaError CheckArea(int shape, const Mark& mark, const Area& area)
{
    if (!mark.readable)
        return AreaError::Unreadable;
    // A circle needs its centre and a point on its edge, a rectangle two corners.
    const size_t needed = shape == kPolygon ? 3 : 2;
    if (mark.points.size() < needed)
        return AreaError::TooFewPoints;
    const bool timeOk = [&] {
        if (!(area.flags & kByTime))
            return true;
        // The times count only when kByTime is set. The year ends at 2255 because PutTime sends it
        // as one byte above 2000.
        for (const auto& t : {area.start, area.end})
            if (!InRange(t[0], 2000, 2255) || !InRange(t[1], 1, 12) || !InRange(t[2], 1, 31) || !InRange(t[3], 0, 23) ||
                !InRange(t[4], 0, 59) || !InRange(t[5], 0, 59))
                return false;
        return true;
    }();
    // Each range matches the width of the field PutArea writes, so its casts lose nothing. Speeds,
    // limits and road width are checked even when their flag is off.
    if (!InRange(area.number, 0, 0xFFFFFFFFLL) || !InRange(area.maxSpeed, 0, 0xFFFF) ||
        !InRange(area.overspeed, 0, 0xFF) || !InRange(area.tooLong, 0, 0xFFFF) || !InRange(area.tooShort, 0, 0xFFFF) ||
        !InRange(area.roadWidth, 0, 0xFF) || !timeOk)
        return AreaError::OutOfRange;
    return AreaError::None;
}

uint32_t CircleRadius(const Point& centre, const Point& edge)
{
    // The points hold millionths of a degree, so they are scaled back to degrees; the distance is
    // taken as kilometres, 0.5 becoming 500 metres.
    const double km = GetGeoDistance(centre.lat / 1e6, centre.lng / 1e6, edge.lat / 1e6, edge.lng / 1e6);
    const double metres = km * 1000.0;
    // Clamped before the cast, because converting a double too large for uint32_t is undefined.
    // Fractions of a metre are dropped.
    return metres <= 0 ? 0 : metres >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(metres);
}

namespace {

uint32_t Magnitude(int32_t v)
{
    // Negated in 64 bits because the lowest int32_t has no positive counterpart in 32 bits.
    return v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
}

// Coordinates travel as magnitudes, so the sign goes into the attribute: 0x40 for a negative
// latitude, 0x80 for a negative longitude. A point at -33.9, 151.2 gives 0x40.
uint16_t SignBits(const Point& p)
{
    return static_cast<uint16_t>((p.lat < 0 ? 0x40 : 0) | (p.lng < 0 ? 0x80 : 0));
}

bool PutPoint(CJT808Record* out, const Point& p)
{
    return out->PutU32(Magnitude(p.lat)) && out->PutU32(Magnitude(p.lng));
}

// Both groups are optional and the receiver finds them by the flags alone: 12 bytes of times, then
// 3 bytes of speed. The parser's timeSpeed must skip by the same rule.
bool PutTimeAndSpeed(CJT808Record* out, const Area& a)
{
    if ((a.flags & kByTime) && !(PutTime(out, a.start) && PutTime(out, a.end)))
        return false;
    if ((a.flags & kSpeedLimit) &&
        !(out->PutU16(static_cast<uint16_t>(a.maxSpeed)) && out->PutU8(static_cast<uint8_t>(a.overspeed))))
        return false;
    return true;
}

// Appends one area in the layout of its shape. A failure can leave part of it in the record, which
// BuildSetMessage then resets.
bool PutArea(int shape, CJT808Record* out, const Area& a)
{
    if (a.points.empty())
        return false;
    const Point& first = a.points.front();
    // The attribute has a single pair of sign bits for the whole area, taken from its first point.
    const uint16_t attribute = static_cast<uint16_t>(a.flags | SignBits(first));
    if (!out->PutU32(static_cast<uint32_t>(a.number)))
        return false;
    switch (shape) {
    case kCircle:
        // The order of the && chain is the wire order, and the first refused field ends it. The
        // second point is not sent, only its distance from the centre.
        return a.points.size() >= 2 && out->PutU16(attribute) && PutPoint(out, first) &&
               out->PutU32(CircleRadius(first, a.points[1])) && PutTimeAndSpeed(out, a);
    case kRectangle:
        return a.points.size() >= 2 && out->PutU16(attribute) && PutPoint(out, first) && PutPoint(out, a.points[1]) &&
               PutTimeAndSpeed(out, a);
    case kPolygon:
        // Unlike the circle and the rectangle, a polygon carries its times and speed ahead of its
        // points.
        if (a.points.size() > 0xFFFF || !out->PutU16(attribute) || !PutTimeAndSpeed(out, a) ||
            !out->PutU16(static_cast<uint16_t>(a.points.size())))
            return false;
        for (const Point& p : a.points)
            if (!PutPoint(out, p))
                return false;
        return true;
    case kRoute: {
        // The mask clears bits 12, 14 and 15. No sign bits are added because each point of a route
        // has its own in the segment byte.
        if (!out->PutU16(static_cast<uint16_t>(a.flags & 0x2FFF)))
            return false;
        // PutTimeAndSpeed does not fit here: a route's speed limit follows each point instead of
        // standing in the header.
        if ((a.flags & kByTime) && !(PutTime(out, a.start) && PutTime(out, a.end)))
            return false;
        if (a.points.size() > 0xFFFF || !out->PutU16(static_cast<uint16_t>(a.points.size())))
            return false;
        for (size_t i = 0; i < a.points.size(); ++i) {
            const Point& p = a.points[i];
            // Bits 0 and 1 tell which optional fields follow, bits 2 and 3
            // the hemispheres of the point.
            const uint8_t segment =
                static_cast<uint8_t>((a.flags & kPointThresholds ? 1 : 0) | (a.flags & kPointSpeed ? 2 : 0) |
                                     (p.lat < 0 ? 4 : 0) | (p.lng < 0 ? 8 : 0));
            // The index serves as the point's id and the area's number as the segment's id. These
            // fields take 18 bytes, the amount ParseSetMessage asks for per point. With both
            // options on and a negative latitude the segment byte is 1 + 2 + 4 = 7.
            if (!out->PutU32(static_cast<uint32_t>(i)) || !out->PutU32(static_cast<uint32_t>(a.number)) ||
                !PutPoint(out, p) || !out->PutU8(static_cast<uint8_t>(a.roadWidth)) || !out->PutU8(segment))
                return false;
            if ((a.flags & kPointThresholds) &&
                !(out->PutU16(static_cast<uint16_t>(a.tooLong)) && out->PutU16(static_cast<uint16_t>(a.tooShort))))
                return false;
            if ((a.flags & kPointSpeed) &&
                !(out->PutU16(static_cast<uint16_t>(a.maxSpeed)) && out->PutU8(static_cast<uint8_t>(a.overspeed))))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Circles and rectangles go as a counted list, a polygon or a route alone and without the
// attribute byte. After a failure the record is empty again and badRow holds the row concerned, or
// -1 when the shape is unknown or no area was given.
bool BuildSetMessage(int shape, int attribute, const std::vector<Area>& areas, CJT808Record* out, int* badRow)
{
    const uint32_t id = SetMessageOf(shape);
    out->Reset(id);
    if (badRow)
        *badRow = -1;
    if (!id || areas.empty())
        return false;
    const auto fail = [&](int row) {
        out->Reset(id);
        if (badRow)
            *badRow = row;
        return false;
    };
    if (shape == kCircle || shape == kRectangle) {
        // The count is a single byte. With too many areas, row 255 is reported, the first one that
        // does not fit when counting from 0.
        if (areas.size() > 255 || !out->PutU8(static_cast<uint8_t>(attribute)) ||
            !out->PutU8(static_cast<uint8_t>(areas.size())))
            return fail(areas.size() > 255 ? 255 : 0);
        for (size_t i = 0; i < areas.size(); ++i)
            if (!PutArea(shape, out, areas[i]))
                return fail(static_cast<int>(i));
        return true;
    }
    if (areas.size() != 1 || !PutArea(shape, out, areas[0]))
        return fail(0);
    return true;
}

// The end is exclusive: 3 and 6 give 3, 4, 5. When from is not below to, the range wraps after
// 126, so 125 and 2 give 125, 126, 0, 1. Equal ends also wrap: 5 and 5 give 5 to 126, then 0 to 4.
std::vector<uint32_t> DeleteNumbers(int from, int to)
{
    std::vector<uint32_t> numbers;
    if (from < to) {
        for (int n = from; n < to; ++n)
            numbers.push_back(static_cast<uint32_t>(n));
    } else {
        for (int n = from; n <= 126; ++n)
            numbers.push_back(static_cast<uint32_t>(n));
        for (int n = 0; n < to; ++n)
            numbers.push_back(static_cast<uint32_t>(n));
    }
    return numbers;
}

bool BuildDeleteMessage(int shape, const std::vector<uint32_t>& numbers, CJT808Record* out)
{
    const uint32_t id = DeleteMessageOf(shape);
    out->Reset(id);
    // An empty list is accepted and sends a count of 0, which JT/T 808 takes as all areas of that
    // shape.
    if (!id || numbers.size() > 255 || !out->PutU8(static_cast<uint8_t>(numbers.size())))
        return false;
    for (uint32_t n : numbers)
        if (!out->PutU32(n))
            return false;
    return true;
}

// Reads back what BuildSetMessage writes. Coordinates stay unsigned magnitudes, their signs
// remaining in the attribute or segment bits. The attribute output is -1 for polygons and routes,
// which have none. After a failure the list may hold the areas completed before it.
bool ParseSetMessage(uint32_t messageId, const uint8_t* body, size_t length, int* attribute,
                     std::vector<ParsedArea>* areas)
{
    areas->clear();
    size_t at = 0;
    // The readers below advance the position unchecked, so a need call for the same bytes has to
    // come first.
    const auto need = [&](size_t n) { return at + n <= length; };
    const auto u8 = [&] { return body[at++]; };
    const auto u16 = [&] {
        const uint16_t v = GetBe16(body + at);
        at += 2;
        return v;
    };
    const auto u32 = [&] {
        const uint32_t v = GetBe32(body + at);
        at += 4;
        return v;
    };
    // Steps over the optional groups without storing them. A route passes false for speed, since
    // its speed limit stands with the points.
    const auto timeSpeed = [&](uint16_t attr, bool speed) {
        if (attr & kByTime) {
            if (!need(12))
                return false;
            at += 12;
        }
        if (speed && (attr & kSpeedLimit)) {
            if (!need(3))
                return false;
            at += 3;
        }
        return true;
    };
    *attribute = -1;
    if (messageId == 0x8600 || messageId == 0x8602) {
        if (!need(2))
            return false;
        *attribute = u8();
        const int count = u8();
        for (int i = 0; i < count; ++i) {
            ParsedArea a;
            if (!need(6))
                return false;
            a.number = u32();
            a.attribute = u16();
            const int points = messageId == 0x8600 ? 1 : 2;
            // A circle needs 8 + 4 = 12 more bytes for centre and radius, a rectangle 16 for two
            // corners.
            if (!need(8 * points + (messageId == 0x8600 ? 4 : 0)))
                return false;
            for (int p = 0; p < points; ++p) {
                const uint32_t lat = u32();
                a.points.push_back({lat, u32()});
            }
            if (messageId == 0x8600)
                a.radius = u32();
            if (!timeSpeed(a.attribute, true))
                return false;
            areas->push_back(std::move(a));
        }
        // Bytes left over are an error too, as they show that the count or the flags do not match
        // the body.
        return at == length;
    }
    if (messageId == 0x8604 || messageId == 0x8606) {
        ParsedArea a;
        if (!need(6))
            return false;
        a.number = u32();
        a.attribute = u16();
        if (!timeSpeed(a.attribute, messageId == 0x8604) || !need(2))
            return false;
        const int count = u16();
        for (int i = 0; i < count; ++i) {
            if (messageId == 0x8604) {
                if (!need(8))
                    return false;
                const uint32_t lat = u32();
                a.points.push_back({lat, u32()});
                continue;
            }
            if (!need(18))
                return false;
            at += 8; // point id, segment id
            const uint32_t lat = u32();
            a.points.push_back({lat, u32()});
            at += 1; // width
            const uint8_t segment = u8();
            a.segmentAttributes.push_back(segment);
            // Bit 0 announces the two 16-bit thresholds and bit 1 the speed limit with its
            // duration, as PutArea sets them. Skipping a wrong amount would misread all later
            // points.
            if (segment & 1) {
                if (!need(4))
                    return false;
                at += 4;
            }
            if (segment & 2) {
                if (!need(3))
                    return false;
                at += 3;
            }
        }
        areas->push_back(std::move(a));
        return at == length;
    }
    return false;
}

} // namespace zone

// ---- Terminal attributes and driver identity ---------------------------------

namespace {

// An empty body or the request's own id means that the request came back instead of an answer. The
// length is held against the largest body before a caller reads by it.
ReplyError CheckReply(const _tagJT808ConfigData* reply, uint32_t requestId)
{
    if (!reply)
        return ReplyError::NoRecord;
    if (reply->bodyLength == 0 || reply->messageId == requestId)
        return ReplyError::Echo;
    if (reply->bodyLength > jt808::kMaxBodyBytes)
        return ReplyError::PastEnd;
    return ReplyError::None;
}

} // namespace

// The result is built in a local and moved out at the end, so after an error the output holds only
// defaults.
ReplyError ReadTerminalAttributes(const _tagJT808ConfigData* reply, TerminalAttributes* out)
{
    *out = {};
    const ReplyError check = CheckReply(reply, jt808::kQueryAttributes);
    if (check != ReplyError::None)
        return check;
    const uint8_t* b = reply->body;
    const size_t length = reply->bodyLength;
    // 44 bytes of fixed fields (2 + 5 + 20 + 7 + 10) and the length byte of the hardware text.
    if (length < 45)
        return ReplyError::TooShort;
    TerminalAttributes a;
    a.type = GetBe16(b);
    a.maker = LegacyText(b + 2, 5, 5);
    a.model = LegacyText(b + 7, 20, 20);
    a.terminalId = LegacyText(b + 27, 7, 7);
    a.iccid = LegacyText(b + 34, 10, 10);
    const size_t n = b[44];
    // The extra byte is the firmware's length, which is read next.
    if (45 + n + 1 > length)
        return ReplyError::PastEnd;
    a.hardware = LegacyText(b + 45, n, 127);
    const size_t m = b[45 + n];
    // The two bytes after the firmware text must fit as well. With n = 3 and m = 4 the body needs
    // 55 bytes, and the last two stand at 53 and 54.
    if (46 + n + m + 2 > length)
        return ReplyError::PastEnd;
    a.firmware = LegacyText(b + 46 + n, m, 127);
    a.gnss = b[46 + n + m];
    a.comm = b[47 + n + m];
    *out = std::move(a);
    return ReplyError::None;
}

std::vector<int> TerminalTypeTextIds(uint16_t type)
{
    std::vector<int> ids;
    const int bits[] = {0, 1, 2, 3, 6};
    const int texts[] = {80340, 80341, 80342, 80343, 80344};
    for (int i = 0; i < 5; ++i)
        if (type & (1u << bits[i]))
            ids.push_back(texts[i]);
    // One of these two is added whatever bit 7 says, so the list is never empty. Type 0x41 gives
    // 80340, 80344 and 80345.
    ids.push_back(type & 0x80 ? 80346 : 80345);
    return ids;
}

std::vector<int> GnssTextIds(uint8_t value)
{
    std::vector<int> ids;
    // Only the low four bits count: 0x05 gives 80347 and 80349, and 0 gives an empty list.
    for (int bit = 0; bit < 4; ++bit)
        if (value & (1u << bit))
            ids.push_back(80347 + bit);
    return ids;
}

std::vector<int> CommTextIds(uint8_t value)
{
    std::vector<int> ids;
    // Bit 7 has no text, so 0x81 gives 80351 alone.
    for (int bit = 0; bit < 7; ++bit)
        if (value & (1u << bit))
            ids.push_back(80351 + bit);
    return ids;
}

ReplyError ReadDriverIdentity(const _tagJT808ConfigData* reply, DriverIdentity* out)
{
    *out = {};
    const ReplyError check = CheckReply(reply, jt808::kQueryDriver);
    if (check != ReplyError::None)
        return check;
    const uint8_t* b = reply->body;
    const size_t length = reply->bodyLength;
    if (length < 8)
        return ReplyError::TooShort;
    DriverIdentity d;
    d.state = b[0];
    for (int i = 0; i < 6; ++i)
        d.time[i] = b[1 + i];
    d.result = b[7];
    // Only result 0 is followed by the driver's data. Any other result is still a good reply, with
    // state and time filled and hasDriver left unset.
    if (d.result == 0) {
        if (length < 9)
            return ReplyError::TooShort;
        const size_t n = b[8];
        // Covers the name, the 20-byte certificate and the length byte of the authority. With n =
        // 4 that length byte is at 33.
        if (9 + n + 20 + 1 > length)
            return ReplyError::PastEnd;
        d.name = LegacyText(b + 9, n, 63);
        d.certificate = LegacyText(b + 9 + n, 20, 63);
        const size_t m = b[29 + n];
        // Six validity bytes follow the authority: n = 4 and m = 10 need 50 bytes.
        if (30 + n + m + 6 > length)
            return ReplyError::PastEnd;
        d.authority = LegacyText(b + 30 + n, m, 63);
        for (int i = 0; i < 6; ++i)
            d.validity[i] = b[30 + n + m + i];
        d.hasDriver = true;
    }
    *out = std::move(d);
    return ReplyError::None;
}

// Set yearPlus2000 for a year held as one byte, so that 24 prints as 2024.
std::string FormatBodyTime(const std::array<int, 6>& t, bool yearPlus2000)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t[0] + (yearPlus2000 ? 2000 : 0), t[1], t[2],
                  t[3], t[4], t[5]);
    return text;
}

// Joins the parameters of a terminal control command with semicolons. All fields are checked,
// including those the chosen command does not send.
ControlError BuildDeviceControlText(const DeviceControlInput& in, std::string* out)
{
    out->clear();
    // The format has no escape for a semicolon, so one inside a field would shift all the fields
    // after it.
    for (const std::string* field : {&in.dialName, &in.dialUser, &in.dialPassword, &in.address, &in.maker, &in.authCode,
                                     &in.hardware, &in.firmware, &in.url})
        if (field->find(';') != std::string::npos)
            return ControlError::Separator;
    for (int64_t number : {in.tcpPort, in.udpPort, in.timeLimit})
        if (!InRange(number, 0, 0xFFFF))
            return ControlError::OutOfRange;
    const auto join = [](std::initializer_list<std::string> items) {
        std::string text;
        bool first = true;
        for (const std::string& item : items) {
            if (!first)
                text += ';';
            text += item;
            first = false;
        }
        return text;
    };
    const auto n = [](int64_t v) { return std::to_string(v); };
    // Command 0 sends the full list. Command 1 sends a leading "0" with the connection data, or
    // "1" alone when connection is not 0. Other commands need no text: the output stays empty and
    // the result is still None.
    if (in.command == 0)
        *out = join({in.url, in.dialName, in.dialUser, in.dialPassword, in.address, n(in.tcpPort), n(in.udpPort),
                     in.maker, in.hardware, in.firmware, n(in.timeLimit)});
    else if (in.command == 1 && in.connection == 0)
        *out = join({"0", in.authCode, in.dialName, in.dialUser, in.dialPassword, in.address, n(in.tcpPort),
                     n(in.udpPort), n(in.timeLimit)});
    else if (in.command == 1)
        out->assign(1, '1');
    return ControlError::None;
}

bool BuildDeviceControl(int command, std::string_view text, CJT808Record* out)
{
    out->Reset(jt808::kTerminalControl);
    // Commands count from 0 here and from 1 in the message, so 0 to 6 go out as 1 to 7.
    if (command < 0 || command > 6 || !out->PutU8(static_cast<uint8_t>(command + 1)))
        return false;
    // Without a text the body is the command byte alone. A text that does not fit resets the
    // record, so that the bare command is not left in it.
    if (!text.empty() && !out->PutText(text, jt808::kMaxBodyBytes - 2)) {
        out->Reset(jt808::kTerminalControl);
        return false;
    }
    return true;
}

bool BuildVehicleControl(uint8_t flag, CJT808Record* out)
{
    out->Reset(jt808::kVehicleControl);
    return out->PutU8(flag);
}

bool BuildCallBack(uint8_t flag, std::string_view number, CJT808Record* out)
{
    out->Reset(jt808::kCallBack);
    // The number is measured in legacy bytes, and one above 20 is refused.
    if (flag > 1 || AnsiLength(number) > 20 || !out->PutU8(flag) || !out->PutText(number, 20)) {
        out->Reset(jt808::kCallBack);
        return false;
    }
    return true;
}

bool BuildTrack(int64_t interval, int64_t validity, CJT808Record* out)
{
    out->Reset(jt808::kTrack);
    // Checked before the casts, otherwise an interval of 65536 would go out as 0.
    if (!InRange(interval, 0, 0xFFFF) || !InRange(validity, 0, 0xFFFFFFFFLL))
        return false;
    return out->PutU16(static_cast<uint16_t>(interval)) && out->PutU32(static_cast<uint32_t>(validity));
}

bool BuildAckAlarm(uint16_t serial, uint32_t mask, CJT808Record* out)
{
    out->Reset(jt808::kAckAlarm);
    return out->PutU16(serial) && out->PutU32(mask);
}

const std::vector<std::pair<int, int>>& AckAlarmBits()
{
    // Each pair holds a bit number and 80368 plus that number, so bit 20 goes with 80388.
    static const std::vector<std::pair<int, int>> bits{{0, 80368},  {3, 80371},  {20, 80388}, {21, 80389},
                                                       {22, 80390}, {27, 80395}, {28, 80396}};
    return bits;
}

// ---- Superior platform ----------------------------------------------------------
namespace jt809 {

std::string RequestText(const _tagJT809Message& message)
{
    return AnsiFieldToUtf8(reinterpret_cast<const char*>(message.data + kTextOffset), kBodyBytes - kTextOffset);
}

bool BuildReply(const _tagJT809Message& message, std::string_view utf8, std::vector<uint8_t>* out)
{
    out->clear();
    // Converted first because the limit counts legacy bytes, which can differ in number from the
    // UTF-8 bytes.
    const std::string ansi = Utf8ToAnsi(utf8);
    if (ansi.size() > kMaxReplyText)
        return false;
    // The zero fill leaves zeros behind a text shorter than its field. The leading bytes are
    // copied from the request.
    out->assign(kReplyBytes, 0);
    memcpy(out->data(), message.data, kCopiedBytes);
    memcpy(out->data() + kCopiedBytes, ansi.data(), ansi.size());
    return true;
}

} // namespace jt809

// ---- Disk format ------------------------------------------------------------------
const char kFormatDiskText[] = "_ScRiPt@zUq:/usr/sbin/mkdosfs -F 32 -s 128 /dev/hdd1 && reboot";

int CheckFormatPassword(const std::string& typed, const std::string& current)
{
    // Tested first, so an empty entry is refused even when the current password is empty.
    if (typed.empty())
        return 39733;
    if (typed != current)
        return 10114;
    return 0;
}

// ---- SMS -------------------------------------------------------------------------------
namespace sms {

// Starts a command text that the parts below extend; each part brings its own leading comma. User
// "u" and password "p" without a reply give "*u,p,0,110", and the phone is then ignored.
std::string Head(std::string_view user, std::string_view password, bool reply, std::string_view phone)
{
    std::string text = "*";
    text += user;
    text += ',';
    text += password;
    text += ',';
    if (reply) {
        text += "1,";
        text += phone;
    } else {
        text += "0,110";
    }
    return text;
}

std::string RebootPart(std::string_view shutdownDelay, std::string_view restartDelay)
{
    return ",REBOOT:" + std::string(shutdownDelay) + "," + std::string(restartDelay);
}

std::string SetIpPart(std::string_view address, std::string_view port)
{
    return ",SETIP:" + std::string(address) + ":" + std::string(port);
}

std::string Set3gPart(int choice)
{
    // Any choice other than 0 or 1 leaves the value after the colon empty.
    return std::string(",SET3G:") + (choice == 0 ? "ON" : choice == 1 ? "OFF" : "");
}

std::string SetNumPart(std::string_view number)
{
    return ",SETNUM:" + std::string(number);
}
std::string GetStatePart(std::string_view what)
{
    return ",GETSTATE:" + std::string(what);
}
bool Fits(std::string_view utf8)
{
    return AnsiLength(utf8) <= kMaxBytes;
}

} // namespace sms

// ---- Recorder status ----------------------------------------------------------------
bool ReadDeviceStatus(const uint8_t* r, size_t length, DeviceStatus* out)
{
    *out = {};
    // The last field ends at byte 363, so kDeviceStatusBytes must not drop below 364.
    if (!r || length < kDeviceStatusBytes)
        return false;
    DeviceStatus s;
    s.version = AnsiFieldToUtf8(reinterpret_cast<const char*>(r), 128);
    s.type = static_cast<uint16_t>(r[128] | r[129] << 8);
    // Read as signed bytes, so a raw value above 127 becomes negative and the disk loop below adds
    // nothing.
    s.disks = static_cast<int8_t>(r[132]);
    s.channels = static_cast<int8_t>(r[133]);
    s.mobile = GetLe32(r + 172) != 0;
    s.networkType = GetLe32(r + 176);
    s.mobileAddress = AnsiFieldToUtf8(reinterpret_cast<const char*>(r + 184), 216 - 184);
    s.wifi = GetLe32(r + 216) != 0;
    s.wifiAddress = AnsiFieldToUtf8(reinterpret_cast<const char*>(r + 256), 288 - 256);
    // Eight pairs of 8 bytes fill the space from 288 to 352, where the masks begin, so a larger
    // count must not be followed. The reported count itself is kept in disks.
    for (int i = 0; i < std::min(s.disks, 8); ++i)
        s.diskValues.push_back({GetLe32(r + 288 + 8 * i), GetLe32(r + 292 + 8 * i)});
    s.mask2 = static_cast<uint32_t>(GetLe32(r + 352));
    s.mask1 = static_cast<uint32_t>(GetLe32(r + 356));
    s.transfers = GetLe32(r + 360);
    *out = std::move(s);
    return true;
}

std::string NetworkTypeText(int32_t type)
{
    static const char* const texts[] = {"2G", "3G-EVDO", "3G-WCDMA", "3G-TDSCDMA", "4G-LTE-TDD"};
    // A type outside 0 to 4 gives an empty text.
    return type >= 0 && type < 5 ? texts[type] : "";
}

bool ChannelBit(uint32_t mask, int channel)
{
    // The range comes first because shifting a 32-bit value by 32 or more, or by a negative
    // amount, is undefined.
    return channel >= 0 && channel < 32 && (mask >> channel & 1u);
}

// ---- Mobile data traffic -----------------------------------------------------------
bool ReadFlowRecord(const uint8_t* record, size_t length, FlowRecord* out)
{
    *out = {};
    if (!record || length < 32)
        return false;
    for (int i = 0; i < 8; ++i)
        out->values[i] = GetLe32(record + 4 * i);
    return true;
}

// Months count from 1, and one outside 1 to 12 gives 0. February 1900 has 28 days, February 2000
// has 29.
int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// With n = 30, t = 5 and s = 10 give 6, t = 20 and s = 10 give 30 + 10 - 20 + 1 = 21, and equal
// days give 30.
int DaysToSettlement(int t, int s, int n)
{
    if (t < s)
        return s - t + 1;
    if (t > s)
        return n + s - t + 1;
    return n;
}

bool CheckAdjustText(std::string_view text, int* whole)
{
    if (text.empty())
        return false;
    int points = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (c < '0' || c > '9')
            return false;
    }
    // A point needs a digit on both sides, so "5." and ".5" are refused and "5.0" passes.
    if (points > 1 || (points == 1 && (text.front() == '.' || text.back() == '.')))
        return false;
    const std::string_view intPart = text.substr(0, text.find('.'));
    // Six digits at most keep the sum below well inside an int; leading zeros count as digits.
    if (intPart.size() > 6)
        return false;
    int value = 0;
    for (char c : intPart)
        value = value * 10 + (c - '0');
    bool fraction = false;
    if (points == 1)
        for (char c : text.substr(intPart.size() + 1))
            fraction = fraction || c != '0';
    // The limit is exactly 10240: "10240.00" passes and "10240.01" does not. The fraction matters
    // only here, since "12.75" is returned as 12.
    if (value > 10240 || (value == 10240 && fraction))
        return false;
    *whole = value;
    return true;
}

std::string Hundredths(int64_t value)
{
    char text[32];
    // 12345 gives "123.45".
    std::snprintf(text, sizeof(text), "%0.2f", static_cast<double>(value) / 100.0);
    return text;
}

// ---- Motion area ----------------------------------------------------------------------
bool ReadMotionParams(const uint8_t* record, size_t length, MotionParams* out)
{
    *out = {};
    if (!record || length < kMotionBytes)
        return false;
    for (int i = 0; i < 9; ++i)
        out->rows[i] = static_cast<uint32_t>(GetLe32(record + 4 * i));
    out->enabled = static_cast<uint32_t>(GetLe32(record + 36));
    out->sensitivity = static_cast<uint32_t>(GetLe32(record + 40));
    return true;
}

// Writes the layout ReadMotionParams reads. The record must have room for 44 bytes; any after them
// stay untouched.
void WriteMotionParams(const MotionParams& params, uint8_t* record)
{
    for (int i = 0; i < 9; ++i)
        PutLe32(record + 4 * i, params.rows[i]);
    PutLe32(record + 36, params.enabled);
    PutLe32(record + 40, params.sensitivity);
}

void EncodeMotionArea(const MotionRect& rect, MotionParams* params)
{
    // Rows 0 and 8 are outside the area and keep their values. An invalid rectangle therefore
    // clears the area and changes nothing else.
    for (int r = 1; r <= 7; ++r)
        params->rows[r] = 0;
    if (!rect.Valid())
        return;
    uint32_t mask = 0;
    // Column 1 is bit 9 and column 9 is bit 1. Columns 2 to 4 set bits 8, 7 and 6, which makes
    // 0x1C0. The clamping also keeps the shift in range.
    for (int c = std::max(1, rect.left); c <= std::min(9, rect.right); ++c)
        mask |= 1u << (10 - c);
    for (int r = std::max(1, rect.top); r <= std::min(7, rect.bottom); ++r)
        params->rows[r] = mask;
}

// Gives the rows from the first to the last one in use and takes the columns from the first alone.
// That restores what EncodeMotionArea wrote; an area of another form comes back as a rectangle.
MotionRect DecodeMotionArea(const MotionParams& params)
{
    MotionRect rect;
    int first = 0, last = 0;
    for (int r = 1; r <= 7; ++r)
        if (params.rows[r]) {
            if (!first)
                first = r;
            last = r;
        }
    if (!first)
        return rect;
    const uint32_t mask = params.rows[first];
    int left = 0, right = 0;
    for (int c = 1; c <= 9; ++c)
        if (mask >> (10 - c) & 1u) {
            if (!left)
                left = c;
            right = c;
        }
    // The row may have only bits outside columns 1 to 9 set, which counts as no area.
    if (!left)
        return rect;
    return {first, left, last, right};
}

std::pair<int, int> MotionCellAt(int x, int y, int width, int height)
{
    // The picture is split into 11 columns and 9 rows, and the outer ring is no part of the area.
    // At 352 by 288 a cell is 32 by 32, so x = 40, y = 70 is row 2, column 1.
    const int cw = width / 11, ch = height / 9;
    // A picture under 11 pixels wide or 9 high gives a cell size of 0, which must not reach the
    // division.
    if (cw <= 0 || ch <= 0 || x < 0 || y < 0)
        return {-1, -1};
    const int c = x / cw, r = y / ch;
    if (c < 1 || c > 9 || r < 1 || r > 7)
        return {-1, -1};
    return {r, c};
}

// ---- Interval and login ---------------------------------------------------------------
int CheckGpsInterval(std::string_view text, int* value)
{
    if (text.empty())
        return 64002;
    long v = 0;
    for (char c : text) {
        // Testing v before it grows keeps a long run of digits from overflowing; v can reach
        // 10000009 at most.
        if (c < '0' || c > '9' || v > 1000000)
            return 64003;
        v = v * 10 + (c - '0');
    }
    if (v < kGpsIntervalMin || v > kGpsIntervalMax)
        return 64003;
    *value = static_cast<int>(v);
    return 0;
}

int CheckDevLogin(std::string_view name, std::string_view password)
{
    // The characters are checked first, so a bad one is reported ahead of an empty or overlong
    // field. What passes is plain ASCII, so size() below counts characters.
    for (std::string_view text : {name, password})
        for (char c : text)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return 39735;
    if (name.empty() || password.empty())
        return 39733;
    if (name.size() > 6 || password.size() > 6)
        return 39734;
    return 0;
}
