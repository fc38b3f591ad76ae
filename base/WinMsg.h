// A window message as the message pre-translation hooks of the client and
// its libraries receive it: the window (opaque), the message number and its
// two values. Key messages carry the virtual-key code in wParam.
#pragma once

#include "base/WinTypes.h"

#include <cstdint>

struct MSG {
    void* hwnd;
    UINT message;
    uintptr_t wParam;
    intptr_t lParam;
    DWORD time;
};

constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr uintptr_t VK_TAB = 0x09;
