/*
 * Reads and writes the map-mark record in place, as raw bytes at fixed offsets. The public getters
 * and setters only pair a field's offset and width with one of three helper pairs: integers, texts
 * converted between UTF-8 and the legacy code page, and ASCII copied unchanged. A new field
 * therefore needs the right pair as well as the right offset. The remaining functions interpret
 * values already read: colours, mark types, drawing kinds and coordinate lists.
 */
#include "client/model/MyMapInfoRecord.h"

#include "base/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mapmark {
namespace {

int32_t GetInt(const _tagMyMapInfo& mark, size_t offset)
{
    // The copy avoids an unaligned or aliased access to the byte array; the value is in the byte
    // order of the machine.
    int32_t value;
    memcpy(&value, mark.raw + offset, sizeof value);
    return value;
}

void PutInt(_tagMyMapInfo* mark, size_t offset, int32_t value)
{
    memcpy(mark->raw + offset, &value, sizeof value);
}

std::string GetText(const _tagMyMapInfo& mark, size_t offset, size_t width)
{
    return AnsiFieldToUtf8(reinterpret_cast<const char*>(mark.raw + offset), width);
}

void PutText(_tagMyMapInfo* mark, size_t offset, size_t width, std::string_view utf8)
{
    Utf8ToAnsiField(utf8, reinterpret_cast<char*>(mark->raw + offset), width);
}

// Coordinate lists and the colour are plain ASCII: copied as bytes.
std::string GetAscii(const _tagMyMapInfo& mark, size_t offset, size_t width)
{
    // A field filled to its last byte has no terminator, so the width bounds the scan.
    const char* field = reinterpret_cast<const char*>(mark.raw + offset);
    return std::string(field, strnlen(field, width));
}

void PutAscii(_tagMyMapInfo* mark, size_t offset, size_t width, std::string_view text)
{
    char* field = reinterpret_cast<char*>(mark->raw + offset);
    // Clearing the whole field first removes the tail of a longer old value and leaves the
    // terminator, since at most width - 1 bytes follow: 11 for the colour, 1999 for a coordinate
    // list.
    memset(field, 0, width);
    memcpy(field, text.data(), std::min(text.size(), width - 1));
}

} // namespace

int GetType(const _tagMyMapInfo& mark)
{
    return GetInt(mark, kTypeOffset);
}
void SetType(_tagMyMapInfo* mark, int type)
{
    PutInt(mark, kTypeOffset, type);
}
int GetKind(const _tagMyMapInfo& mark)
{
    return GetInt(mark, kKindOffset);
}
void SetKind(_tagMyMapInfo* mark, int kind)
{
    PutInt(mark, kKindOffset, kind);
}
int GetMarkId(const _tagMyMapInfo& mark)
{
    return GetInt(mark, kIdOffset);
}
void SetMarkId(_tagMyMapInfo* mark, int id)
{
    PutInt(mark, kIdOffset, id);
}

std::string GetName(const _tagMyMapInfo& mark)
{
    return GetText(mark, kNameOffset, kNameBytes);
}
void SetName(_tagMyMapInfo* mark, std::string_view utf8)
{
    PutText(mark, kNameOffset, kNameBytes, utf8);
}
std::string GetAddress(const _tagMyMapInfo& mark)
{
    return GetText(mark, kAddressOffset, kAddressBytes);
}
void SetAddress(_tagMyMapInfo* mark, std::string_view utf8)
{
    PutText(mark, kAddressOffset, kAddressBytes, utf8);
}
std::string GetRemark(const _tagMyMapInfo& mark)
{
    return GetText(mark, kRemarkOffset, kRemarkBytes);
}
void SetRemark(_tagMyMapInfo* mark, std::string_view utf8)
{
    PutText(mark, kRemarkOffset, kRemarkBytes, utf8);
}
std::string GetLongitudes(const _tagMyMapInfo& mark)
{
    return GetAscii(mark, kLongitudesOffset, kListBytes);
}
void SetLongitudes(_tagMyMapInfo* mark, std::string_view text)
{
    PutAscii(mark, kLongitudesOffset, kListBytes, text);
}
std::string GetLatitudes(const _tagMyMapInfo& mark)
{
    return GetAscii(mark, kLatitudesOffset, kListBytes);
}
void SetLatitudes(_tagMyMapInfo* mark, std::string_view text)
{
    PutAscii(mark, kLatitudesOffset, kListBytes, text);
}

std::string GetColour(const _tagMyMapInfo& mark)
{
    return GetAscii(mark, kColourOffset, kColourBytes);
}

void SetColour(_tagMyMapInfo* mark, int red, int green, int blue)
{
    char text[16];
    // The masks keep each part at two digits, so the text is always six characters: 255, 128, 0
    // gives "FF8000".
    snprintf(text, sizeof text, "%02X%02X%02X", red & 0xFF, green & 0xFF, blue & 0xFF);
    PutAscii(mark, kColourOffset, kColourBytes, text);
}

bool ParseColour(const std::string& text, int* red, int* green, int* blue)
{
    // Longer text is accepted and what follows the sixth character is ignored.
    if (text.size() < 6)
        return false;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        char part[3] = {text[static_cast<size_t>(i) * 2], text[static_cast<size_t>(i) * 2 + 1], 0};
        char* end = nullptr;
        // strtol alone would take a sign or a leading space, such as "+5", so both characters are
        // checked first. The outputs are set only after all three parts pass.
        if (!isxdigit(static_cast<unsigned char>(part[0])) || !isxdigit(static_cast<unsigned char>(part[1])))
            return false;
        values[i] = static_cast<int>(strtol(part, &end, 16));
    }
    *red = values[0];
    *green = values[1];
    *blue = values[2];
    return true;
}

int TypeTextId(int type)
{
    // The ids run on from 80022 for types 1 to 6 but type 7 leaves the sequence, so they cannot be
    // computed from the type.
    switch (type) {
    case 1:
        return 80022;
    case 2:
        return 80023;
    case 3:
        return 80024;
    case 4:
        return 80025;
    case 5:
        return 80026;
    case 6:
        return 80027;
    case 7:
        return 80446;
    default:
        return 0;
    }
}

bool KindShownAtStart(int kind, unsigned displayMask)
{
    // Keeps the shift below within 0 to 31, since shifting by 32 or more is undefined.
    if (kind < 1 || kind > 32)
        return false;
    // Kind 1 is the lowest bit: mask 0x21 shows kinds 1 and 6, while kind 5 tests bit 4 and stays
    // hidden.
    return (displayMask >> (kind - 1)) & 1u;
}

double FirstNumber(const std::string& list)
{
    // "114.05,114.06" gives 114.05. Without a comma find returns npos and the whole text is
    // parsed; atof yields 0 for text that starts with no number.
    return atof(list.substr(0, list.find(',')).c_str());
}

} // namespace mapmark
