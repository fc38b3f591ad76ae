// The map viewer's process-wide set-up: started after the login and stopped
// at exit, with its language and its option block (marker, label, map-mark
// and track styles). Map windows created while the viewer runs take these
// settings. User-interface thread only; 0 means success.
#pragma once

#include <cstdint>
#include <string>

#if defined(ZUQ_MIRAVEL_BUILD)
#define MAP_API __attribute__((visibility("default")))
#else
#define MAP_API
#endif

// Size of the viewer option block; its first 32-bit value repeats it.
constexpr uint32_t kMapViewerOptionBytes = 312;

extern "C" {

// Starts the viewer. 0; 1 when it already runs.
MAP_API int MAP_StartViewer();
// Stops the viewer and forgets its language and options. 0; 1 when it did
// not run.
MAP_API int MAP_StopViewer();
// The language name (UTF-8) of the viewer's texts. 0; 1 for a null or
// empty name or when the viewer does not run.
MAP_API int MAP_SetViewerLanguage(const char* name);
// Copies the 312-byte option block. 0; 1 for a null block, a block whose
// size field is not 312, or when the viewer does not run.
MAP_API int MAP_SetViewerOptions(const void* block);
// 1 while the viewer runs.
MAP_API int MAP_IsViewerStarted();
}

// For the viewer's own windows and tests: the language and a copy of the
// option block (empty until set).
std::string MiravelViewerLanguage();
std::string MiravelViewerOptions();
