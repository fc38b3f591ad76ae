// Frame tags of the media streams: four characters read as a little-endian
// 32-bit number. The second byte is the kind ('0' key video, '1' other
// video, '2' audio, '9' user data or marker) and the upper two bytes are
// "dc". The first byte is '0' in the "00dc" spelling of the players and
// record files, and zero in the spelling of the live path, which leaves it
// free. Classifiers look at the kind byte and the "dc" only; each user keeps
// its own rule on which first bytes it accepts.
#pragma once

#include <cstdint>

namespace FrameTag {

constexpr uint32_t Make(char first, char kind)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(first)) | static_cast<uint32_t>(static_cast<uint8_t>(kind)) << 8 |
           0x63640000u;
}

// "00dc", "01dc", "02dc", "99dc".
constexpr uint32_t kKeyVideo = Make('0', '0');   // 0x63643030
constexpr uint32_t kVideo = Make('0', '1');      // 0x63643130
constexpr uint32_t kAudio = Make('0', '2');      // 0x63643230
constexpr uint32_t kUserMarker = Make('9', '9'); // 0x63643939

// The live path's spelling, low byte free.
constexpr uint32_t kLiveKeyVideo = 0x63643000u;
constexpr uint32_t kLiveVideo = 0x63643100u;
constexpr uint32_t kLiveAudio = 0x63643200u;
constexpr uint32_t kLiveUserData = 0x63643900u;

static_assert(kKeyVideo == 0x63643030u && kVideo == 0x63643130u && kAudio == 0x63643230u);
static_assert(kUserMarker == 0x63643939u);

constexpr char KindOf(uint32_t tag)
{
    return static_cast<char>((tag >> 8) & 0xFF);
}
constexpr bool HasDc(uint32_t tag)
{
    return (tag >> 16) == 0x6364u;
}
constexpr bool IsKeyVideo(uint32_t tag)
{
    return HasDc(tag) && KindOf(tag) == '0';
}
constexpr bool IsVideo(uint32_t tag)
{
    return HasDc(tag) && (KindOf(tag) == '0' || KindOf(tag) == '1');
}
constexpr bool IsAudio(uint32_t tag)
{
    return HasDc(tag) && KindOf(tag) == '2';
}
constexpr bool IsUserData(uint32_t tag)
{
    return HasDc(tag) && KindOf(tag) == '9';
}

} // namespace FrameTag
