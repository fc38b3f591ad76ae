// The user-data block a playback stream carries in its "99dc" frames: the
// vehicle's speed and position at the time of the frame. Read by the
// client's playback dialog and written by the simulator, from this one
// codec.
//
// Layout (little-endian): a 16-bit flags word at 0; the first section
// begins 12 bytes from the start, 20 when flag bit 0 is set and 4 bytes
// further when bit 1 is set. Sections in this order: bit 2 speed (12 bytes:
// byte 6 the unit flag, non-zero = miles per hour; bytes 10-11 a signed
// speed in hundredths), bit 3 position (24 bytes, PlaybackGps below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kPlaybackUserDataTag = 0x63643939; // "99dc"
constexpr size_t kPlaybackGpsBytes = 24;
constexpr size_t kPlaybackSpeedBytes = 12;

// The 24-byte position section.
struct PlaybackGps {
    uint8_t latDegrees = 0;
    uint8_t latMinutes = 0;
    uint8_t lngDegrees = 0;
    uint8_t lngMinutes = 0;
    uint32_t latSeconds = 0; // units of 10^-7 second
    uint32_t lngSeconds = 0;
    uint16_t heading = 0; // hundredths of a degree
    char northSouth = 'N';
    char eastWest = 'E';
};

struct PlaybackUserData {
    uint16_t flags = 0; // bit 0 and 1 only move the sections; 2 and 3 set from the sections
    bool hasSpeed = false;
    bool miles = false;
    int16_t speed = 0; // hundredths
    bool hasGps = false;
    PlaybackGps gps;
};

// Reads the block; every section is read only when it lies wholly inside
// the length. False when not even the flags word is there.
bool ReadPlaybackUserData(const void* data, size_t length, PlaybackUserData* out);
std::vector<uint8_t> BuildPlaybackUserData(const PlaybackUserData& block);

void ReadPlaybackGps(const uint8_t* bytes, PlaybackGps* out); // 24 bytes
void WritePlaybackGps(const PlaybackGps& gps, uint8_t* bytes);

// A position from signed degrees (negative: south, west) and a heading in
// degrees.
PlaybackGps MakePlaybackGps(double latitude, double longitude, double headingDegrees);

// The position's degrees as "%.07f" texts: degrees plus the minutes and
// seconds truncated to 10^-7 degree, "-" in front unless the hemisphere
// letter is 'N' (latitude) or 'E' (longitude).
std::string PlaybackLatitudeText(const PlaybackGps& gps);
std::string PlaybackLongitudeText(const PlaybackGps& gps);
