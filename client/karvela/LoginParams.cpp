/*
 * Turns login input into the forms the login needs: server text into host and port, the version
 * into a fixed-size record, long text into a prefix that fits. Text limits count bytes of the
 * legacy encoding, though the cut text stays UTF-8. The functions keep no state between calls.
 */
#include "client/karvela/LoginParams.h"

#include "base/CodePage.h"
#include "client/core/ClientHelpers.h"
#include "serverclient/include/VaderId.h"

#include <cstring>

namespace {

constexpr size_t kMaxLoginTextBytes = 259;
constexpr size_t kVersionBytes = 32;

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

// *host is set on every path, even BadPort, but *port only with WithPort, so the caller's value
// survives otherwise. "host : 80" gives "host" and 80; port 0 is refused.
ServerTextResult SplitServerText(const std::string& text, std::string* host, uint16_t* port)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        *host = Trim(text);
        return ServerTextResult::NoPort;
    }
    *host = Trim(text.substr(0, colon));
    const std::string portText = Trim(text.substr(colon + 1));
    unsigned value = 0;
    if (!ParseDigits(portText, 65535, &value) || value < 1)
        return ServerTextResult::BadPort;
    *port = static_cast<uint16_t>(value);
    return ServerTextResult::WithPort;
}

std::array<uint8_t, kInitParamBytes> MakeInitParam(const std::string& version)
{
    std::array<uint8_t, kInitParamBytes> record{};
    record[4] = 1; // u32 1 at offset 4, little-endian
    char text[kVersionBytes] = {};
    SetAnsiField(text, version);
    std::memcpy(record.data() + 8, text, kVersionBytes);
    return record;
}

void FillInitParam(const std::string& version, _IDNInitParam* out)
{
    // Clears whatever the struct holds beyond the kInitParamBytes copied below.
    std::memset(out, 0, sizeof(*out));
    const auto record = MakeInitParam(version);
    static_assert(sizeof(_IDNInitParam) >= kInitParamBytes);
    std::memcpy(out, record.data(), record.size());
}

std::string CutLoginText(const std::string& utf8)
{
    if (AnsiLength(utf8) <= kMaxLoginTextBytes)
        return utf8;
    // Whole characters while their legacy form still fits.
    size_t bytes = 0;
    size_t ansiBytes = 0;
    while (bytes < utf8.size()) {
        size_t next = bytes + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        // With 258 legacy bytes taken, a two-byte character makes 260, above 259, so the cut falls
        // before it and splits no character.
        ansiBytes += AnsiLength(std::string_view(utf8).substr(bytes, next - bytes));
        if (ansiBytes > kMaxLoginTextBytes)
            break;
        bytes = next;
    }
    return utf8.substr(0, bytes);
}

std::string MakeRecordHostFolder(const std::string& userFolderName)
{
    return "\\ZUQClient\\" + userFolderName;
}
