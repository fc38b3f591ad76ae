/*
 * Packs bytes into 24-bit groups, first byte highest, and cuts each group into four 6-bit indices;
 * decoding runs the same steps backwards. Encoding takes characters from the alphabet string while
 * decoding computes indices from character ranges, so the two must keep the same order. No state
 * is kept between calls.
 */
#include "client/core/Base64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

int Base64CharIndex(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string Base64Encode(const uint8_t* bytes, size_t count)
{
    std::string out;
    if (!bytes)
        return out;
    out.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3) {
        // Missing bytes stay zero bits: "Ma" gives 0x4D6100, indices 19, 22 and 4, then one pad,
        // "TWE=".
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < count)
            group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < count)
            group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < count ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < count ? kAlphabet[group & 63] : '=';
    }
    return out;
}

int Base64Decode(std::string_view text, uint8_t* out, size_t outCapacity)
{
    size_t written = 0;
    for (size_t pos = 0; pos < text.size(); pos += 4) {
        char first = text[pos];
        // "=" passes here so that a group starting with it ends in -1 below rather than as a
        // normal end of text.
        if (Base64CharIndex(first) < 0 && first != '=')
            break;
        if (pos + 4 > text.size())
            return -1;
        uint32_t group = 0;
        int pads = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = text[pos + k];
            if (c == '=') {
                ++pads;
                continue;
            }
            int index = Base64CharIndex(c);
            if (index < 0 || pads > 0)
                return -1;
            group |= static_cast<uint32_t>(index) << (6 * (3 - k));
        }
        if (pads >= 3)
            return -1;
        size_t bytes = 3 - static_cast<size_t>(pads);
        // Checked before the group's first byte is written; a failure leaves earlier groups' bytes
        // in out.
        if (!out || written + bytes > outCapacity)
            return -1;
        for (size_t k = 0; k < bytes; ++k)
            out[written++] = static_cast<uint8_t>(group >> (16 - 8 * k));
    }
    return static_cast<int>(written);
}
