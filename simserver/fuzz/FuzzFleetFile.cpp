// libFuzzer target over the simulator's fleet file reader: the bytes are a
// fleet file. Beside crashes and undefined behaviour it checks that the pull
// reader walks the text to the same end (the same fault, or none) whether it
// has the text whole in memory or gets it in pieces of 1 to 61 bytes, as a
// file comes; and that every text of a fleet it loads is valid UTF-8.
#include "simserver/CSimFleet.h"
#include "simserver/CSimJsonPull.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80                ? 1
                              : c >= 0xC2 && c < 0xE0 ? 2
                              : c >= 0xE0 && c < 0xF0 ? 3
                              : c >= 0xF0 && c < 0xF5 ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Every value of the document skipped; the fault the walk ends with.
CSimJsonPull::Error Walk(CSimJsonPull* json)
{
    CSimJsonPull::Kind kind = CSimJsonPull::Kind::kObject;
    if (json->Begin(&kind)) {
        std::string key;
        while (kind == CSimJsonPull::Kind::kObject ? json->NextMember(&key) : json->NextElement())
            json->Skip();
        json->End();
    }
    return json->GetError();
}

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CSimJsonPull whole(text.data(), text.size());
    size_t at = 0;
    const size_t piece = 1 + size % 61;
    CSimJsonPull pieces(
        [&](char* buffer, size_t capacity) {
            const size_t n = std::min({capacity, piece, text.size() - at});
            std::memcpy(buffer, text.data() + at, n);
            at += n;
            return n;
        },
        16);
    Check(Walk(&whole) == Walk(&pieces));

    CSimFleet fleet;
    std::string error;
    if (!fleet.LoadJson(text, &error)) {
        Check(!error.empty() && fleet.Companies().empty());
        return 0;
    }
    for (const SimCompany& company : fleet.Companies()) {
        Check(ValidUtf8(company.name));
        for (const SimUser& user : company.users)
            Check(ValidUtf8(user.name) && ValidUtf8(user.password));
        for (const SimGroup& group : company.groups)
            Check(ValidUtf8(group.name));
        for (const SimDevice& device : company.devices) {
            Check(ValidUtf8(device.name) && ValidUtf8(device.idNo) && ValidUtf8(device.paramBlockHex));
            for (const char* key : {"company", "line", "sim", "driver", "channel", "vehicleName"}) {
                const auto it = device.texts.find(key);
                Check(it == device.texts.end() || ValidUtf8(it->second));
            }
        }
    }
    for (const SimMark& mark : fleet.Marks())
        Check(ValidUtf8(mark.name) && ValidUtf8(mark.address) && ValidUtf8(mark.remark));
    return 0;
}
