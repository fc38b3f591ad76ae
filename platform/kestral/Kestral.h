// The recorder configuration pages' process-wide calls that the client
// makes at start-up and for every message: the language of the pages and
// the message pre-translation. The pages themselves join with the device
// configuration dialogs. User-interface thread only.
#pragma once

#include "WinMsg.h"

#include <string>

#if defined(ZUQ_KESTRAL_BUILD)
#define MDVR_API __attribute__((visibility("default")))
#else
#define MDVR_API
#endif

extern "C" {

// Sets the language of the pages: the name in the legacy code page, at
// most 259 bytes used. Loads the pages' texts from the library folder's
// "MdvrConfig/Language/<name>/" when that folder holds text files.
MDVR_API void MDVR_SetLanguage(const char* name);
// Non-zero when the pages took the message; 0 while no page is shown.
MDVR_API int MDVR_DllPreTranslateMessage(const MSG* message);
}

// The language name last set (UTF-8), and whether its texts loaded.
std::string KestralLanguage();
bool KestralTextsLoaded();
