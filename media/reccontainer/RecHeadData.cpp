/*
 * Turns a RecHeadData into the bytes of a head and back, and does the key arithmetic that the
 * head's check block describes. BuildHeadData appends the optional blocks after the fixed 116
 * bytes and ParseHeadData walks them in the same order, so where a block starts depends on the
 * blocks before it. MakeScrambleCheck scrambles a known sample that KeyMatches later descrambles,
 * so a key can be tested without any frame. Nothing here keeps state between calls.
 */
#include "media/reccontainer/RecHeadData.h"

#include "media/reccontainer/RecContainerFormat.h"

#include <algorithm>
#include <cstring>

namespace RecContainer {

namespace {
// The data must not point into out, because the resize may move the vector's storage before the
// copy.
void Append(std::vector<uint8_t>& out, const uint8_t* data, size_t length)
{
    const size_t at = out.size();
    out.resize(at + length);
    std::memcpy(out.data() + at, data, length);
}
} // namespace

std::vector<uint8_t> BuildHeadData(const RecHeadData& head)
{
    std::vector<uint8_t> out(kHeadFlagsBytes, 0);
    // One signed byte holds the year: 2024 is stored as 24, and 2127 (127) is the last year that
    // reads back unchanged.
    out[1] = static_cast<uint8_t>(static_cast<int8_t>(head.start.year - 2000));
    out[2] = static_cast<uint8_t>(head.start.month);
    out[3] = static_cast<uint8_t>(head.start.day);
    out[4] = static_cast<uint8_t>(head.start.hour);
    out[5] = static_cast<uint8_t>(head.start.minute);
    out[6] = static_cast<uint8_t>(head.start.second);
    std::memcpy(out.data() + 8, head.terminal.data(), kTerminalBytes);
    uint8_t flags = 0;
    if (head.hasIoNames) {
        flags |= kHeadFlagIoNames;
        Append(out, head.ioNames.data(), head.ioNames.size());
    }
    if (head.scrambled) {
        flags |= kHeadFlagScrambled;
        uint8_t n[4];
        Put32(n, head.check.scrambledBytes);
        Append(out, n, sizeof n);
        Append(out, head.check.expected.data(), head.check.expected.size());
        Append(out, head.check.sample.data(), head.check.sample.size());
    }
    if (head.hasExtra) {
        flags |= kHeadFlagExtra;
        Append(out, head.extra.data(), head.extra.size());
    }
    // With all three blocks the flags are 7 and the head is 116 + 180 + 68 + 32 = 396 bytes.
    out[108] = flags;
    return out;
}

bool ParseHeadData(const uint8_t* data, size_t length, RecHeadData* out)
{
    *out = RecHeadData{};
    // A null or short head is no error: the caller gets true and sees from hasStart that nothing
    // was read.
    if (!data || length < kHeadStartBytes)
        return true;
    out->hasStart = true;
    out->start.year = 2000 + static_cast<int8_t>(data[1]);
    out->start.month = static_cast<int8_t>(data[2]);
    out->start.day = static_cast<int8_t>(data[3]);
    out->start.hour = static_cast<int8_t>(data[4]);
    out->start.minute = static_cast<int8_t>(data[5]);
    out->start.second = static_cast<int8_t>(data[6]);
    std::memcpy(out->terminal.data(), data + 8, kTerminalBytes);
    if (length < kHeadFlagsBytes)
        return true;
    out->hasFlags = true;
    out->flags = data[108];
    size_t pos = kHeadFlagsBytes;
    if ((out->flags & kHeadFlagIoNames) && pos + kIoNamesBytes <= length) {
        out->hasIoNames = true;
        std::memcpy(out->ioNames.data(), data + pos, kIoNamesBytes);
        pos += kIoNamesBytes;
    }
    bool ok = true;
    if ((out->flags & kHeadFlagScrambled) && pos + kCheckBlockBytes <= length) {
        const uint32_t n = Get32(data + pos);
        if (n > kMaxScrambleBytes) {
            ok = false; // an impossible count: the head is damaged
        } else {
            out->scrambled = true;
            out->check.scrambledBytes = n;
            std::memcpy(out->check.expected.data(), data + pos + 4, 32);
            std::memcpy(out->check.sample.data(), data + pos + 36, 32);
        }
        // A refused check block is stepped over as well, so the block behind it is still read from
        // its own place.
        pos += kCheckBlockBytes;
    }
    if ((out->flags & kHeadFlagExtra) && pos + kExtraBlockBytes <= length) {
        out->hasExtra = true;
        std::memcpy(out->extra.data(), data + pos, kExtraBlockBytes);
    }
    return ok;
}

void ScrambleFrame(uint8_t* data, size_t length, uint32_t n, const ScrambleKey& key)
{
    // The 32-byte cap is below the key's 40 bytes, so the key index never wraps. The byte sums do:
    // 207 + 52 is stored as 3, and descrambling takes 3 - 52 back to 207.
    const size_t count = std::min<size_t>({length, n, kMaxScrambleBytes});
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<uint8_t>(data[i] + key[i % kScrambleKeyBytes]);
}

void DescrambleFrame(uint8_t* data, size_t length, uint32_t n, const ScrambleKey& key)
{
    const size_t count = std::min<size_t>({length, n, kMaxScrambleBytes});
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<uint8_t>(data[i] - key[i % kScrambleKeyBytes]);
}

RecScrambleCheck MakeScrambleCheck(uint32_t n, const std::array<uint8_t, 32>& expected, const ScrambleKey& key)
{
    RecScrambleCheck check;
    // Capped because ParseHeadData refuses a check block with a larger count.
    check.scrambledBytes = std::min(n, kMaxScrambleBytes);
    check.expected = expected;
    check.sample = expected;
    ScrambleFrame(check.sample.data(), 32, 32, key);
    return check;
}

bool KeyMatches(const RecScrambleCheck& check, const ScrambleKey& key)
{
    // Works on a copy, so the check stays usable for trying another key.
    std::array<uint8_t, 32> plain = check.sample;
    DescrambleFrame(plain.data(), 32, 32, key);
    return plain == check.expected;
}

} // namespace RecContainer
