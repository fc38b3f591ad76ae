// Sollenta, the terminal parameter pages: its flat C interface.
//
// Threads: the host's user-interface thread only; the library keeps no
// thread and no lock. The language name is in the legacy code page (the
// host's "ANSI" text).
#pragma once

#include "WinMsg.h"

#if defined(ZUQ_SOLLENTA_BUILD)
#define JT808CFG_API __attribute__((visibility("default")))
#else
#define JT808CFG_API
#endif

extern "C" {

// Loads the pages' texts of the language: the library folder's
// "808Config/Language/<name>/" (at most 259 characters of name). 1 when
// texts were loaded; 0 for a null name, a path of more than 260 bytes or a
// language without texts (the pages' texts are then empty). Texts already
// shown are not refreshed.
JT808CFG_API int JT808CFG_SetLanguage(const char* languageName);
// Non-zero when the library took the message and the host must not
// dispatch it. Key messages (0x100 to 0x109) other than Tab are never
// taken; a Tab is taken only while the parameter pages are shown, which
// this build does not do, so the result is 0.
JT808CFG_API int JT808CFG_DllPreTranslateMessage(const MSG* message);
}
