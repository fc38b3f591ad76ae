// libFuzzer target over CleanPathComponent, the one road from a text of
// outside to a folder or file name. Beside crashes it checks that the name
// is always exactly one path component: not empty, no separator, no
// leading dot (so neither "." nor ".."), no control byte, within its
// bound, valid UTF-8 when the text was; that a clean short text comes back
// as it was, that any other ends in the tag of its own bytes, and that
// cleaning twice changes nothing. The input is also read as two texts (a
// first byte gives the first one's length): two texts that both needed
// cleaning and differ in their tags differ in their names.
#include "base/AppFolders.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Whether text is well-formed UTF-8, read here on its own terms (RFC 3629)
// rather than through the code under test.
bool IsUtf8(std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        if (length == 0 || text.size() - at < length)
            return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

bool HasControl(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

} // namespace

namespace {

// FNV-1a over 32 bits, written here on its own terms.
uint32_t Fnv1a(std::string_view text)
{
    uint32_t hash = 0x811C9DC5u;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
    return hash;
}

std::string TagOf(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string tag = "~";
    const uint32_t hash = Fnv1a(text);
    for (int shift = 28; shift >= 0; shift -= 4)
        tag += kHex[(hash >> shift) & 0xF];
    return tag;
}

// Whether text is a name already: it must come back unchanged. A short
// UTF-8 text without a separator, reserved or control character (C1 ones,
// U+0080..U+009F, included) that does not begin with a dot. (A text of
// another code page is left to the other checks.)
bool IsPlain(std::string_view text, size_t maxBytes)
{
    bool c1 = false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        c1 = c1 || (static_cast<unsigned char>(text[i]) == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    return IsUtf8(text) && !c1 && !text.empty() && text.size() <= maxBytes && !HasControl(text) &&
           text.find_first_of("/\\:*?\"<>|") == std::string::npos && text.front() != '.';
}

// The checks of one text cleaned within maxBytes; its name.
std::string CheckOne(std::string_view text, size_t maxBytes)
{
    const std::string name = CleanPathComponent(text, maxBytes);
    if (name.empty() || name.size() > maxBytes || name.front() == '.' ||
        name.find_first_of("/\\") != std::string::npos || HasControl(name))
        abort();
    if (IsUtf8(text) && !IsUtf8(name))
        abort();
    if (IsPlain(text, maxBytes) && name != text)
        abort();
    // A name that is not the text carries the text's tag at its end.
    const std::string tag = TagOf(text);
    if (name != text && (name.size() < tag.size() || name.compare(name.size() - tag.size(), tag.size(), tag) != 0))
        abort();
    if (CleanPathComponent(name, maxBytes) != name)
        abort();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckOne(text, kMaxPathComponentBytes);
    if (size == 0)
        return 0;
    // The first byte: the first text's length; the rest of the input after
    // it is the second text. Cleaned within a bound the byte also picks.
    const size_t firstLength = std::min<size_t>(data[0], size - 1);
    const std::string first = text.substr(1, firstLength);
    const std::string second = text.substr(1 + firstLength);
    const size_t maxBytes = kMinPathComponentBytes + data[0] % (kMaxPathComponentBytes - kMinPathComponentBytes + 1);
    const std::string firstName = CheckOne(first, maxBytes);
    const std::string secondName = CheckOne(second, maxBytes);
    // Two texts cleaned alike keep apart by their tags. (A text that needed
    // no cleaning meets a cleaned name only when it ends in that name's
    // tag already, which CheckOne saw.)
    if (first != second && firstName == secondName && firstName != first && secondName != second &&
        Fnv1a(first) != Fnv1a(second))
        abort();
    return 0;
}
