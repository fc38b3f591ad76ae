// Widening of the short rows that the server sends into the records the
// interface hands to its callers.
//
// An alarm row comes in a long form of 204 bytes or a short form of 188;
// both become the 236-byte alarm record. Acknowledged-alarm rows are an
// alarm row and four u32 values (220 or 204 bytes, 252 wide); track rows are
// a u32 and an alarm row (220 or 192 bytes, 240 wide). A row of any other
// length is taken as already wide: its first bytes are copied, and a row
// shorter than the record leaves the rest zero, so nothing past the row is
// read. Pure functions; out is always fully written.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kAlarmInfoBytes = 236;
constexpr size_t kAckAlarmInfoBytes = 252;
constexpr size_t kTrackPointBytes = 240;

constexpr size_t kAlarmRowLongBytes = 204;
constexpr size_t kAlarmRowShortBytes = 188;
constexpr size_t kAckAlarmRowLongBytes = 220;
constexpr size_t kAckAlarmRowShortBytes = 204;
constexpr size_t kTrackRowLongBytes = 220;
constexpr size_t kTrackRowShortBytes = 192;

void WidenAlarmRow(const uint8_t* row, size_t length, uint8_t out[kAlarmInfoBytes]);
void WidenAckAlarmRow(const uint8_t* row, size_t length, uint8_t out[kAckAlarmInfoBytes]);
void WidenTrackRow(const uint8_t* row, size_t length, uint8_t out[kTrackPointBytes]);

// The server side: packs a 236-byte alarm record into its long (204) or
// short (188) row form.
void NarrowAlarmRecord(const uint8_t record[kAlarmInfoBytes], bool shortForm, uint8_t* row);
