// The head data of a record container: the recorder's start time, terminal
// information, flag byte and the optional blocks after it, with the key-frame
// scrambling that its check block announces.
//
// Layout (offsets in bytes; docs/formats/record-container.md):
//   1..6    year - 2000, month, day, hour, minute, second (signed bytes)
//   8..107  terminal information (100 bytes; bit 0 of byte 98 is a flag)
//   108     flags: bit 0 IO names, bit 1 scrambled key frames, bit 2 a
//           32-byte block
//   116..   the blocks whose flags are set, in that order: IO names (180),
//           scramble check (68: u32 n, 32 expected bytes, 32 scrambled
//           sample bytes), the 32-byte block
// Bytes 0, 7 and 109..115 are zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace RecContainer {

constexpr size_t kHeadStartBytes = 108; // start time and terminal information
constexpr size_t kHeadFlagsBytes = 116; // with the flag byte
constexpr size_t kTerminalBytes = 100;
constexpr size_t kIoNamesBytes = 180;
constexpr size_t kCheckBlockBytes = 68;
constexpr size_t kExtraBlockBytes = 32;
constexpr size_t kScrambleKeyBytes = 40;
constexpr uint32_t kMaxScrambleBytes = 32;
constexpr uint8_t kHeadFlagIoNames = 1;
constexpr uint8_t kHeadFlagScrambled = 2;
constexpr uint8_t kHeadFlagExtra = 4;

struct RecHeadTime {
    int year = 0; // 2000..2127
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct RecScrambleCheck {
    uint32_t scrambledBytes = 0;        // n: leading bytes of each key frame
    std::array<uint8_t, 32> expected{}; // the plain sample
    std::array<uint8_t, 32> sample{};   // the sample as scrambled
};

struct RecHeadData {
    bool hasStart = false; // head of at least 108 bytes
    RecHeadTime start;
    std::array<uint8_t, kTerminalBytes> terminal{};
    bool hasFlags = false; // head of at least 116 bytes
    uint8_t flags = 0;
    bool hasIoNames = false;
    std::array<uint8_t, kIoNamesBytes> ioNames{};
    bool scrambled = false;
    RecScrambleCheck check;
    bool hasExtra = false;
    std::array<uint8_t, kExtraBlockBytes> extra{};

    // Bit 0 of terminal byte 90 (head byte 98).
    bool MakerTag() const { return (terminal[90] & 1) != 0; }
};

// Lays the head out; the flag byte is built from the has/scrambled fields.
std::vector<uint8_t> BuildHeadData(const RecHeadData& head);

// Reads a head of `length` bytes. Blocks the flags announce but the head is
// too short for are left out (their has-flag stays false). A check block
// that announces more than 32 scrambled bytes is refused: false, and the
// head is not scrambled. Never reads beyond `length`.
bool ParseHeadData(const uint8_t* data, size_t length, RecHeadData* out);

using ScrambleKey = std::array<uint8_t, kScrambleKeyBytes>;

// Adds (scramble) or subtracts (descramble) the key bytes, repeated, over the
// first min(n, length, 32) bytes.
void ScrambleFrame(uint8_t* data, size_t length, uint32_t n, const ScrambleKey& key);
void DescrambleFrame(uint8_t* data, size_t length, uint32_t n, const ScrambleKey& key);

// The check block for a key: the sample is the expected bytes scrambled
// over all 32 bytes.
RecScrambleCheck MakeScrambleCheck(uint32_t n, const std::array<uint8_t, 32>& expected, const ScrambleKey& key);
// True when descrambling the check's sample with the key gives its expected
// bytes.
bool KeyMatches(const RecScrambleCheck& check, const ScrambleKey& key);

} // namespace RecContainer
