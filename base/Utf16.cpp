/*
 * Converts text between UTF-8 and UTF-16 by way of single code points, and moves it in and out of
 * fixed little-endian fields. Malformed input turns into U+FFFD instead of stopping a conversion.
 * The field functions build on the two string conversions and handle bytes one at a time, so
 * neither the field's alignment nor the machine's byte order matters.
 */
#include "base/Utf16.h"

#include <cstring>

namespace {

// Decodes one code point at s[i], advancing i; invalid input gives U+FFFD.
char32_t DecodeUtf8(std::string_view s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            // Steps over the lead byte only, so the byte that broke the sequence is decoded
            // afresh: E2 41 42 gives U+FFFD, then A and B.
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(len);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input, as no byte yields more than one unit and four-byte characters yield
    // two.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = DecodeUtf8(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() * 2);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        // A high surrogate counts only with a low one right after it; otherwise it falls to the
        // next branch and the following unit is read on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        AppendUtf8(out, u);
    }
    return out;
}

size_t WriteUtf16LEField(std::string_view utf8, uint8_t* field, size_t units)
{
    if (!field || units == 0)
        return 0;
    // Zeroing the whole field first supplies the terminator, since at most units - 1 units are
    // written after it.
    memset(field, 0, units * 2);
    std::u16string text = Utf8ToUtf16(utf8);
    size_t n = std::min(text.size(), units - 1);
    // With 4 units, two letters and U+1F600 are first cut to 3, ending on D83D, so only the
    // letters are kept.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n; // never keep half a surrogate pair
    for (size_t i = 0; i < n; ++i) {
        field[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        field[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return n;
}

std::string ReadUtf16LEField(const uint8_t* field, size_t units)
{
    if (!field)
        return {};
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        char16_t u = static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
        if (u == 0)
            break;
        text += u;
    }
    return Utf16ToUtf8(text);
}
