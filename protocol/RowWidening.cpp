#include "protocol/RowWidening.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies what the row has of the record and zeroes the rest.
void CopyAsWide(const uint8_t* row, size_t length, uint8_t* out, size_t wide)
{
    const size_t n = row ? std::min(length, wide) : 0;
    if (n)
        memcpy(out, row, n);
    memset(out + n, 0, wide - n);
}

// One alarm row of a known form into the 236-byte record.
void WidenAlarmForm(const uint8_t* row, bool shortForm, uint8_t* out)
{
    memset(out, 0, kAlarmInfoBytes);
    memcpy(out + 0, row + 0, 32);    // id-no
    memcpy(out + 32, row + 32, 52);  // first 52 bytes of the status block
    memcpy(out + 132, row + 84, 4);  // alarm time
    memcpy(out + 136, row + 88, 2);  // alarm type
    memcpy(out + 138, row + 90, 2);  // sub value
    memcpy(out + 140, row + 92, 32); // parameter block 1
    if (shortForm) {
        memcpy(out + 172, row + 124, 32); // parameter block 2
        memcpy(out + 204, row + 156, 32); // parameter block 3
    } else {
        // 124-139 of the long form are not used.
        memcpy(out + 172, row + 140, 32);
        memcpy(out + 204, row + 172, 32);
    }
}

} // namespace

void WidenAlarmRow(const uint8_t* row, size_t length, uint8_t out[kAlarmInfoBytes])
{
    if (length == kAlarmRowLongBytes || length == kAlarmRowShortBytes)
        WidenAlarmForm(row, length == kAlarmRowShortBytes, out);
    else
        CopyAsWide(row, length, out, kAlarmInfoBytes);
}

void WidenAckAlarmRow(const uint8_t* row, size_t length, uint8_t out[kAckAlarmInfoBytes])
{
    if (length == kAckAlarmRowLongBytes || length == kAckAlarmRowShortBytes) {
        const bool shortForm = length == kAckAlarmRowShortBytes;
        const size_t alarmBytes = shortForm ? kAlarmRowShortBytes : kAlarmRowLongBytes;
        WidenAlarmForm(row, shortForm, out);
        memcpy(out + kAlarmInfoBytes, row + alarmBytes, 16); // the four acknowledgement values
    } else {
        CopyAsWide(row, length, out, kAckAlarmInfoBytes);
    }
}

void WidenTrackRow(const uint8_t* row, size_t length, uint8_t out[kTrackPointBytes])
{
    if (length == kTrackRowLongBytes || length == kTrackRowShortBytes) {
        memcpy(out, row, 4); // the leading u32 as the server sends it
        WidenAlarmForm(row + 4, length == kTrackRowShortBytes, out + 4);
    } else {
        CopyAsWide(row, length, out, kTrackPointBytes);
    }
}

void NarrowAlarmRecord(const uint8_t record[kAlarmInfoBytes], bool shortForm, uint8_t* row)
{
    memset(row, 0, shortForm ? kAlarmRowShortBytes : kAlarmRowLongBytes);
    memcpy(row + 0, record + 0, 32);
    memcpy(row + 32, record + 32, 52);
    memcpy(row + 84, record + 132, 4);
    memcpy(row + 88, record + 136, 2);
    memcpy(row + 90, record + 138, 2);
    memcpy(row + 92, record + 140, 32);
    memcpy(row + (shortForm ? 124 : 140), record + 172, 32);
    memcpy(row + (shortForm ? 156 : 172), record + 204, 32);
}
