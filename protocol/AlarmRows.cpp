/*
 * Accepts a pushed alarm row only in its two short lengths, then widens it.
 */
#include "protocol/AlarmRows.h"

bool WidenPushedAlarmRow(const void* row, size_t length, uint8_t* out)
{
    if (length != kAlarmRowLongBytes && length != kAlarmRowShortBytes)
        return false;
    WidenAlarmRow(static_cast<const uint8_t*>(row), length, out);
    return true;
}
