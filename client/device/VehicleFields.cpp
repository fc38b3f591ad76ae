/*
 * Maps the dialog's edits to 32-byte fields at fixed offsets of a device record and moves their
 * text in and out of the legacy code page. The check yields the trimmed text and a fault, while
 * the write takes any text and reports nothing, so the check belongs before it.
 */
#include "client/device/VehicleFields.h"

#include "base/CodePage.h"

#include <algorithm>
#include <cstring>

const std::vector<VehicleField>& VehicleFields()
{
    static const std::vector<VehicleField> fields{{1149, 188}, {1136, 220}, {1138, 284}, {1142, 316},
                                                  {1160, 348}, {1144, 380}, {1146, 412}, {1148, 444},
                                                  {1152, 476}, {1154, 508}, {1156, 104}};
    return fields;
}

void SetVehicleField(_tagDeviceInfo* record, size_t offset, std::string_view utf8)
{
    auto* bytes = reinterpret_cast<char*>(record);
    // The offset is not checked here: it must leave 32 bytes inside the record, so take it from
    // the table.
    Utf8ToAnsiField(utf8, bytes + offset, 32);
    // The record holds the name twice, and the copy at 8 would go stale without this second write.
    if (offset == 188)
        Utf8ToAnsiField(utf8, bytes + 8, 32);
}

std::string VehicleFieldText(const _tagDeviceInfo& record, size_t offset)
{
    return AnsiFieldToUtf8(reinterpret_cast<const char*>(&record) + offset, 32);
}

namespace {

constexpr int kVehicleNameControl = 1149;
constexpr int kSimControl = 1136;
constexpr int kPhoneControl = 1148;

// The text without the blanks around it (ASCII white space and the
// ideographic space U+3000).
std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view kWide = "\xE3\x80\x80";
    // A pass takes at most one blank from each end, and the loop stops after a pass that took
    // none, so ASCII and wide blanks may be mixed.
    for (bool cut = true; cut;) {
        cut = false;
        // strchr also finds the zero that ends its set, so without the last test a zero byte would
        // count as a blank.
        if (!text.empty() && strchr(" \t\r\n\v\f", text.front()) && text.front() != '\0')
            text.remove_prefix(1), cut = true;
        else if (text.substr(0, kWide.size()) == kWide)
            text.remove_prefix(kWide.size()), cut = true;
        if (!text.empty() && strchr(" \t\r\n\v\f", text.back()) && text.back() != '\0')
            text.remove_suffix(1), cut = true;
        else if (text.size() >= kWide.size() && text.substr(text.size() - kWide.size()) == kWide)
            text.remove_suffix(kWide.size()), cut = true;
    }
    return text;
}

// The UTF-8 length of the character that starts with byte c (1 for a
// stray byte).
size_t Utf8CharBytes(unsigned char c)
{
    return c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
}

} // namespace

VehicleFieldFault CheckVehicleField(int control, std::string_view utf8, std::string* stored, std::string* character)
{
    const std::string_view text = TrimBlanks(utf8);
    // Set before the tests, so the caller has the trimmed text on a fault too. utf8 must not point
    // into *stored, as text is still read below.
    stored->assign(text);
    if (character)
        character->clear();
    if (control == kVehicleNameControl && text.empty())
        return VehicleFieldFault::kEmpty;
    // Every character must come back from the legacy code page as it went.
    for (size_t i = 0; i < text.size();) {
        const size_t length = std::min(Utf8CharBytes(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string_view one = text.substr(i, length);
        const bool isControl = length == 1 && (static_cast<unsigned char>(one[0]) < 0x20 || one[0] == 0x7F);
        if (isControl || AnsiToUtf8(Utf8ToAnsi(one)) != one) {
            if (character)
                character->assign(one);
            return VehicleFieldFault::kNotStorable;
        }
        i += length;
    }
    // Counts legacy bytes, not characters: at two bytes each, 15 Chinese characters (30) pass and
    // 16 (32) do not.
    if (AnsiLength(text) > kVehicleFieldBytes)
        return VehicleFieldFault::kTooLong;
    if (control == kSimControl || control == kPhoneControl) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const bool digit = c >= '0' && c <= '9';
            // A plus is taken only in front of a SIM number: "+86138" passes, "86+138" does not.
            // strchr would also accept a zero byte, but that was refused above as a control
            // character.
            const bool sign = control == kSimControl ? (c == '+' && i == 0) : strchr("+-() ", c) != nullptr;
            if (!digit && !sign)
                return VehicleFieldFault::kNotNumber;
        }
    }
    return VehicleFieldFault::kNone;
}
