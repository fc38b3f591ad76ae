#include "AlarmRows.h"

#include <cstring>

bool WidenAlarmRow(const void* row, size_t length, uint8_t* out)
{
    if (length != kAlarmRowLongBytes && length != kAlarmRowShortBytes)
        return false;
    const auto* in = static_cast<const uint8_t*>(row);
    memset(out, 0, kAlarmInfoBytes);
    memcpy(out, in, 32 + 52);          // id-no and the first 52 status bytes
    memcpy(out + 132, in + 84, 4 + 2 + 2); // time, type, sub value
    const bool longForm = length == kAlarmRowLongBytes;
    memcpy(out + 140, in + 92, 32);                     // parameter block 1
    memcpy(out + 172, in + (longForm ? 140 : 124), 32); // parameter block 2
    memcpy(out + 204, in + (longForm ? 172 : 156), 32); // parameter block 3
    return true;
}
