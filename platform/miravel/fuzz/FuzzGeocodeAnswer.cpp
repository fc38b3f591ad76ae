// libFuzzer target of the reverse-geocoding answer reader: any bytes parse
// or fail within the bounds, and a parsed answer gives an address text of
// valid UTF-8.
#include "platform/miravel/GeocodeAnswer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GeocodeAnswer answer;
    std::string reason;
    if (ParseGeocodeAnswer(reinterpret_cast<const char*>(data), size, &answer, &reason)) {
        const std::string text = GeocodeAddressText(answer);
        if (!IsUtf8(text) || answer.address.size() > kGeocodeMaxAddressParts || (answer.error && !text.empty()))
            abort();
        for (char c : text)
            if (static_cast<unsigned char>(c) < 0x20)
                abort();
    } else if (reason.empty()) {
        abort();
    }
    return 0;
}
