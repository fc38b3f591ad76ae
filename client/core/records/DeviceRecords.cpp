#include "client/core/records/DeviceRecords.h"

#include "base/CodePage.h"

namespace rec {

std::string Text(const void* record, size_t offset, size_t width)
{
    std::string_view raw = RawText(record, offset, width);
    for (char c : raw) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return AnsiToUtf8(raw);
    }
    return std::string(raw);
}

void CopyText(void* target, size_t targetOffset, const void* source, size_t sourceOffset, size_t width)
{
    std::string_view raw = RawText(source, sourceOffset, width);
    char* field = static_cast<char*>(target) + targetOffset;
    if (raw.size() < width) {
        std::string copy(raw); // source and target may be the same record
        memset(field, 0, width);
        memcpy(field, copy.data(), copy.size());
        return;
    }
    // A full field has no room for its terminator: cut it on a character
    // boundary of the legacy code page.
    Utf8ToAnsiField(AnsiToUtf8(raw), field, width);
}

} // namespace rec

void DecodePackedTime(uint32_t packed, SYSTEMTIME* out)
{
    out->wYear = static_cast<WORD>((packed & 0x3F) + 2000);
    out->wMonth = static_cast<WORD>((packed >> 6) & 0x0F);
    out->wDay = static_cast<WORD>((packed >> 10) & 0x1F);
    out->wHour = static_cast<WORD>((packed >> 15) & 0x1F);
    out->wMinute = static_cast<WORD>((packed >> 20) & 0x3F);
    out->wSecond = static_cast<WORD>((packed >> 26) & 0x3F);
}
