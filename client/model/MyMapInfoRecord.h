// The fields of the 4520-byte map-mark record (_tagMyMapInfo): the one
// place that knows its offsets. Texts are legacy code-page bytes within
// their fields, zero-terminated; writes never split a character and zero
// the rest of the field. Thread-safe (pure functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One record of the server's map-mark table, passed through the server
// client library unchanged; its fields are read and written below.
struct _tagMyMapInfo {
    uint8_t raw[4520];
};
static_assert(sizeof(_tagMyMapInfo) == 4520);

namespace mapmark {

constexpr size_t kRecordBytes = 4520;
constexpr size_t kTypeOffset = 0;
constexpr size_t kNameOffset = 4;
constexpr size_t kNameBytes = 100;
constexpr size_t kAddressOffset = 104;
constexpr size_t kAddressBytes = 160;
constexpr size_t kIdOffset = 264;
constexpr size_t kLongitudesOffset = 304;
constexpr size_t kLatitudesOffset = 2304;
constexpr size_t kListBytes = 2000;
constexpr size_t kColourOffset = 4304;
constexpr size_t kColourBytes = 12;
constexpr size_t kKindOffset = 4316;
constexpr size_t kRemarkOffset = 4320;
constexpr size_t kRemarkBytes = 180;

// Drawing kinds.
constexpr int kKindPoint = 1;
constexpr int kKindRuler = 5;
constexpr int kKindArea = 6;

int GetType(const _tagMyMapInfo& mark);
void SetType(_tagMyMapInfo* mark, int type);
int GetKind(const _tagMyMapInfo& mark);
void SetKind(_tagMyMapInfo* mark, int kind);
int GetMarkId(const _tagMyMapInfo& mark);
void SetMarkId(_tagMyMapInfo* mark, int id);

// UTF-8 views of the text fields; the setters keep at most the field's
// width less one byte.
std::string GetName(const _tagMyMapInfo& mark);
void SetName(_tagMyMapInfo* mark, std::string_view utf8);
std::string GetAddress(const _tagMyMapInfo& mark);
void SetAddress(_tagMyMapInfo* mark, std::string_view utf8);
std::string GetRemark(const _tagMyMapInfo& mark);
void SetRemark(_tagMyMapInfo* mark, std::string_view utf8);
std::string GetLongitudes(const _tagMyMapInfo& mark);
void SetLongitudes(_tagMyMapInfo* mark, std::string_view text);
std::string GetLatitudes(const _tagMyMapInfo& mark);
void SetLatitudes(_tagMyMapInfo* mark, std::string_view text);

// The colour as "RRGGBB" upper-case hex.
std::string GetColour(const _tagMyMapInfo& mark);
void SetColour(_tagMyMapInfo* mark, int red, int green, int blue);
// Reads "RRGGBB"; false (the outputs untouched) when it is no such text.
bool ParseColour(const std::string& text, int* red, int* green, int* blue);

// The display text id of a mark type (0: none).
int TypeTextId(int type);
// Whether a mark of the kind is drawn at start under the display mask.
bool KindShownAtStart(int kind, unsigned displayMask);
// The first number of a comma-separated coordinate list (0 when none).
double FirstNumber(const std::string& list);

} // namespace mapmark
