/*
 * Converts between the playback user-data block and its bytes, and between signed degrees and the
 * degree, minute and second fields. Reading and building both start from the flags word:
 * FirstSection turns bits 0 and 1 into the offset of the first section, and bits 2 and 3 tell
 * whether speed and position follow, in that order. The position section has its own reader and
 * writer, which the block functions call with a pointer to its first byte.
 */
#include "protocol/PlaybackUserData.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

size_t FirstSection(uint16_t flags)
{
    // The two bits add up: 12 for neither, 16 for bit 1 alone, 20 for bit 0 alone, 24 for both.
    size_t at = (flags & 1) ? 20 : 12;
    if (flags & 2)
        at += 4;
    return at;
}

std::string DegreesText(uint8_t degrees, uint8_t minutes, uint32_t seconds, bool negative)
{
    // Units of 10^-7 degree, truncated toward zero on the sum.
    const uint64_t units = (uint64_t{minutes} * 600000000 + seconds) / 3600;
    // 22 degrees 30 minutes gives 30 * 600000000 / 3600 = 5000000 units, printed as "22.5000000";
    // 90 minutes would carry one into the whole degrees.
    const uint64_t whole = degrees + units / 10000000;
    char text[40];
    snprintf(text, sizeof(text), "%s%llu.%07llu", negative ? "-" : "", static_cast<unsigned long long>(whole),
             static_cast<unsigned long long>(units % 10000000));
    return text;
}

} // namespace

void ReadPlaybackGps(const uint8_t* b, PlaybackGps* out)
{
    out->latDegrees = b[4];
    out->latMinutes = b[5];
    out->lngDegrees = b[6];
    out->lngMinutes = b[7];
    out->latSeconds = U32(b + 8);
    out->lngSeconds = U32(b + 12);
    out->heading = U16(b + 16);
    out->northSouth = static_cast<char>(b[18]);
    out->eastWest = static_cast<char>(b[19]);
}

void WritePlaybackGps(const PlaybackGps& g, uint8_t* b)
{
    // Also zeroes bytes 0-3 and 20-23, which no field fills.
    memset(b, 0, kPlaybackGpsBytes);
    b[4] = g.latDegrees;
    b[5] = g.latMinutes;
    b[6] = g.lngDegrees;
    b[7] = g.lngMinutes;
    Put32(b + 8, g.latSeconds);
    Put32(b + 12, g.lngSeconds);
    Put16(b + 16, g.heading);
    b[18] = static_cast<uint8_t>(g.northSouth);
    b[19] = static_cast<uint8_t>(g.eastWest);
}

bool ReadPlaybackUserData(const void* data, size_t length, PlaybackUserData* out)
{
    *out = PlaybackUserData{};
    if (!data || length < 2)
        return false;
    const auto* b = static_cast<const uint8_t*>(data);
    out->flags = U16(b);
    size_t at = FirstSection(out->flags);
    if (out->flags & 4) {
        if (at + kPlaybackSpeedBytes <= length) {
            out->hasSpeed = true;
            out->miles = b[at + 6] != 0;
            out->speed = static_cast<int16_t>(U16(b + at + 10));
        }
        // Advances even when the speed was cut off, so the position is tested at its own offset
        // and left out too, not read from the speed's place.
        at += kPlaybackSpeedBytes;
    }
    if ((out->flags & 8) && at + kPlaybackGpsBytes <= length) {
        out->hasGps = true;
        ReadPlaybackGps(b + at, &out->gps);
    }
    return true;
}

std::vector<uint8_t> BuildPlaybackUserData(const PlaybackUserData& block)
{
    // Only the two offset bits come from the caller. Bits 2 and 3 follow hasSpeed and hasGps, so
    // flags kept from an earlier read cannot announce a section that is not written.
    uint16_t flags = static_cast<uint16_t>(block.flags & 3);
    if (block.hasSpeed)
        flags |= 4;
    if (block.hasGps)
        flags |= 8;
    size_t at = FirstSection(flags);
    std::vector<uint8_t> out(at + (block.hasSpeed ? kPlaybackSpeedBytes : 0) + (block.hasGps ? kPlaybackGpsBytes : 0));
    Put16(out.data(), flags);
    if (block.hasSpeed) {
        out[at + 6] = block.miles ? 1 : 0;
        Put16(out.data() + at + 10, static_cast<uint16_t>(block.speed));
        at += kPlaybackSpeedBytes;
    }
    if (block.hasGps)
        WritePlaybackGps(block.gps, out.data() + at);
    return out;
}

PlaybackGps MakePlaybackGps(double latitude, double longitude, double headingDegrees)
{
    PlaybackGps g;
    auto split = [](double value, uint8_t* degrees, uint8_t* minutes, uint32_t* seconds) {
        // The sign is dropped here and survives only in the hemisphere letters set below.
        value = std::fabs(value);
        // Whole 10^-7 seconds, so the parts never round past their range.
        const uint64_t total = static_cast<uint64_t>(std::llround(value * 3600.0 * 10000000.0));
        const uint64_t perDegree = 3600ull * 10000000ull;
        *degrees = static_cast<uint8_t>(total / perDegree);
        const uint64_t rest = total % perDegree;
        *minutes = static_cast<uint8_t>(rest / 600000000ull);
        *seconds = static_cast<uint32_t>(rest % 600000000ull);
    };
    split(latitude, &g.latDegrees, &g.latMinutes, &g.latSeconds);
    split(longitude, &g.lngDegrees, &g.lngMinutes, &g.lngSeconds);
    g.northSouth = latitude < 0 ? 'S' : 'N';
    g.eastWest = longitude < 0 ? 'W' : 'E';
    // fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
    double h = std::fmod(headingDegrees, 360.0);
    if (h < 0)
        h += 360.0;
    // Rounding can reach a full turn: 359.996 gives 36000, which the remainder brings back to 0.
    g.heading = static_cast<uint16_t>(std::lround(h * 100.0) % 36000);
    return g;
}

std::string PlaybackLatitudeText(const PlaybackGps& gps)
{
    return DegreesText(gps.latDegrees, gps.latMinutes, gps.latSeconds, gps.northSouth != 'N');
}

std::string PlaybackLongitudeText(const PlaybackGps& gps)
{
    return DegreesText(gps.lngDegrees, gps.lngMinutes, gps.lngSeconds, gps.eastWest != 'E');
}
