// libFuzzer target over CleanPathComponent, the one road from a text of
// outside to a folder or file name. Beside crashes it checks that the name
// is always exactly one path component: not empty, no separator, not "."
// or "..", no control byte, within kMaxPathComponentBytes, valid UTF-8 when
// the text was; that a clean short text comes back as it was, and that
// cleaning twice changes nothing.
#include "base/AppFolders.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string name = CleanPathComponent(text);
    if (name.empty() || name.size() > kMaxPathComponentBytes || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos || HasControl(name))
        abort();
    if (IsUtf8(text) && !IsUtf8(name))
        abort();
    // A short UTF-8 text without a separator, reserved or control character
    // (C1 ones, U+0080..U+009F, included) that is not only dots is a name
    // already: it comes back unchanged.
    bool c1 = false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        c1 = c1 || (static_cast<unsigned char>(text[i]) == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    const bool plain = IsUtf8(text) && !c1 && text.size() <= kMaxPathComponentBytes && !HasControl(text) &&
                       text.find_first_of("/\\:*?\"<>|") == std::string::npos &&
                       text.find_first_not_of('.') != std::string::npos;
    if (plain && name != text)
        abort();
    if (CleanPathComponent(name) != name)
        abort();
    return 0;
}
