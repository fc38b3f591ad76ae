// Integer types, constants and the time record the system's code is written
// with. Sizes are those of 32-bit Windows, so records built from them keep
// their byte layout on 64-bit Linux.
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using LONG = int32_t;
using COLORREF = uint32_t; // 0x00BBGGRR

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Wait without limit.
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Longest path the system's fixed buffers hold, terminator included.
constexpr int MAX_PATH = 260;

// A local calendar time of eight 16-bit fields.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
