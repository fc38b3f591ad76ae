// The recorder configuration pages: a configuration file in the project's
// own format (FORMAT.md) shown as a tab per section and an edit per key
// inside a window of the caller, and written back whole or as its changed
// keys. Process-wide, as the maker's component is: one set of pages at a
// time. Window handles are opaque pointers naming QWidgets; paths are this
// machine's names for its files (UTF-8), taken whole up to 4,095 bytes and
// refused beyond, never cut.
//
// The language and the message pre-translation are in zuq_kestral; the
// pages (MDVR_DisplayConfig and the rest) in zuq_kestral_pages_widgets, which needs
// Qt Widgets. User-interface thread only.
#pragma once

#include "base/WinMsg.h"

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

// Shows the configuration file in pages inside parent (a QWidget*; the
// pages fill it). A later call replaces what the pages show. Null when the
// parent is null or the file cannot be read or is no configuration (the
// pages then stay as they were).
MDVR_API void* MDVR_DisplayConfig(void* parent, const char* path, int flag);
// The user's map marks (4520-byte records); the pages keep their count.
MDVR_API void MDVR_SetMyMapInfo(const void* records, int count);
// Non-zero while pages show a configuration whose every value is valid.
MDVR_API int MDVR_ActivePage();
// Asks for a configuration file and shows it; non-zero when one was
// imported (a file that is no configuration is refused with a message
// naming its first bad line).
MDVR_API int MDVR_BtnImport();
// Asks for a file and writes the whole configuration shown into it.
MDVR_API void MDVR_BtnExport();
// Non-zero while an imported file is in force.
MDVR_API int MDVR_GetIsImport();
// The path of the last imported or exported file, or null; valid until the
// next import or export.
MDVR_API const char* MDVR_GetImExportFilePath();
// Writes the whole configuration shown (the import, edited) to path.
MDVR_API int MDVR_SaveImportAll(const char* path);
// Writes the keys changed against the configuration first shown to path;
// 0 (nothing written) when none changed. The flag is not used.
MDVR_API int MDVR_SaveLocalCfgFile(const char* path, int flag);
// Writes the whole configuration shown to path.
MDVR_API int MDVR_SaveLocalCfgFileOld(const char* path, int flag);
// Closes the pages (the caller's window is going).
MDVR_API void MDVR_ReleaseConfig();
}

// The text of id in the pages' language, or the fallback.
std::string KestralText(int id, const char* fallback);

// The language name last set (UTF-8), and whether its texts loaded.
std::string KestralLanguage();
bool KestralTextsLoaded();
