// Server alarm rows in their short forms and their widening to the
// 236-byte alarm record.
//
// Long form, 204 bytes: id-no at 0, the first 52 status bytes at 32, u32
// time at 84, u16 type at 88, u16 sub value at 90, parameter block 1 at
// 92, 16 unused bytes at 124, blocks 2 and 3 at 140 and 172.
// Short form, 188 bytes: the same up to 92, then blocks 1, 2 and 3 at 92,
// 124 and 156.
// Widened: id-no at 0, the 52 status bytes at 32 (84-131 zero), time at
// 132, type at 136, sub value at 138, blocks at 140, 172 and 204.
#pragma once

#include "protocol/RowWidening.h"

#include <cstddef>
#include <cstdint>

constexpr size_t kAlarmExtInfoBytes = 1132;
constexpr uint16_t kAlarmTypeWithExt = 128;

// Widens a pushed 204- or 188-byte row into out (236 bytes); false, out
// untouched, for any other length (a pushed row of another length is not a
// short form and is passed on as it came).
bool WidenPushedAlarmRow(const void* row, size_t length, uint8_t* out);
