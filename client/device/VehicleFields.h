// The vehicle information fields of a device record: which edit of the
// vehicle information dialog writes which record field, the check of a typed
// field before it is stored, and the field's text in and out of the legacy
// code page. Any thread.
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct VehicleField {
    int control;
    size_t offset;
};
// The edits of the vehicle information and their record offsets (the name
// goes into both name fields).
const std::vector<VehicleField>& VehicleFields();
// Writes a field's text into the record: at most 31 legacy bytes, never a
// split character, zero-filled behind. offset 8 and 188 both take the name.
void SetVehicleField(_tagDeviceInfo* record, size_t offset, std::string_view utf8);
std::string VehicleFieldText(const _tagDeviceInfo& record, size_t offset);
// The legacy bytes a field of the record keeps (its terminator aside).
constexpr size_t kVehicleFieldBytes = 31;
// What keeps a typed field from being stored as it is.
enum class VehicleFieldFault {
    kNone,
    kEmpty,       // the vehicle name, empty or only blanks
    kTooLong,     // more than kVehicleFieldBytes legacy bytes
    kNotStorable, // a control character, or one the legacy code page lacks
    kNotNumber,   // the SIM number or the phone holds other signs
};
// Checks a field of the vehicle information (its control id and the typed
// UTF-8 text). *stored gets the text as it is kept, blanks around it
// dropped; *character the first character that cannot be kept.
VehicleFieldFault CheckVehicleField(int control, std::string_view utf8, std::string* stored,
                                    std::string* character = nullptr);
