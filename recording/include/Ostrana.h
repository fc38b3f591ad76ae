// Ostrana, the local recording library: its flat C interface.
//
// Threads: every function may be called from the host's user-interface
// thread; the library runs one manager thread of its own between
// IREC_Initialize and IREC_UnInitialize. Texts are UTF-8 ("wide" texts of
// the interface) unless said otherwise. Results: 0 for success, non-zero
// for failure; a null handle or out pointer gives 1.
//
// Settings live in "IRecCtrl.ini" of the folder made of the user's
// application-data folder, the host folder text and "IRecCtrl/" (section
// RECCONFIG, key SPLITTIME: the minutes after which a recording file is
// split, 60 when missing; a value that is not a multiple of 15, or above
// 60, reads as 30).
#pragma once

#include "base/WinTypes.h"

#include <cstdint>

#if defined(ZUQ_OSTRANA_BUILD)
#define IREC_API __attribute__((visibility("default")))
#else
#define IREC_API
#endif

extern "C" {

// ---- Set-up -------------------------------------------------------------------

// Keeps the host folder text when one is given: a folder relative to the
// application-data folder ("\ZUQClient\alice_server1"; "\" and "/" both
// separate, empty, "." and ".." parts are dropped), or "ZUQWebOcx" for the
// web control's own folder. Reads the settings (creating their folder) and
// starts the record manager with the live-video library's media context.
// Each start (IREC_InitializeEx's too) also renames, on the library's
// pool, the record files a client left open (a crash, a kill) from
// their last whole frame. 0; 1 when the manager runs already (call
// IREC_UnInitialize first).
IREC_API int IREC_Initialize(void* mediaContext, const char* hostFolder);
// The language of the library's texts: loads the library folder's
// "IRecCtrl/Language/<name>/". 0 when texts were loaded; 1 for a null or
// empty name or a language without texts (the texts are then empty).
IREC_API int IREC_SetLanguage(const char* languageName);
// Stops the record manager and discards it; a later call starts from the
// defaults (30 split minutes, no host folder). 0; 1 when it did not run.
IREC_API int IREC_UnInitialize();

// ---- Settings -----------------------------------------------------------------

// The running split minutes. 0; 1 for a null out.
IREC_API int IREC_GetRecSplitTime(int* minutes);
// Sets the running split minutes only, without any check. 0.
IREC_API int IREC_SetRecSplitTime(int minutes);
// Writes SPLITTIME ("%d") and sets the running split minutes. 0; 1 when
// the settings file cannot be written (the running value is set anyway).
IREC_API int IREC_WriteFileSplitTime(int minutes);

// ---- Callbacks ----------------------------------------------------------------

// Code 1 when no recording root can take a file (once), 2 when the record
// file's path would be too long to be found again (over 255 bytes, UTF-8
// or legacy code page, or a character without a legacy form: nothing is
// written, once), 0 when a file opens again after either; extra is 0. On
// a pool thread.
typedef void (*RecMsgCallback)(int code, int extra, void* user);
// A record file opened, closed, or its periodic report (every 120 s):
// month "YYYYMM", start and end "YYYY-MM-DD hh:mm:ss", size in bytes.
typedef void (*RecFileInfoCallback)(const char* month, const char* deviceName, const char* path, int channel,
                                    int recordType, const char* start, const char* end, int fileSize, void* user);

#pragma pack(push, 1)
// One found record file (372 bytes); texts in the legacy code page (the
// path whole: a file whose path does not fit is never written).
struct _tagRecFileInfo {
    char deviceName[64];
    char path[260];
    SYSTEMTIME start; // the file's start (local time)
    SYSTEMTIME end;   // start plus the duration
    int32_t channel;
    int32_t recordType;
    int32_t durationMs;
    int32_t fileSize; // low 32 bits
};
#pragma pack(pop)
static_assert(sizeof(_tagRecFileInfo) == 372);

// Code 0 when the search walked every root, 2 when it was stopped; once
// per search, on the search thread.
typedef void (*SearchMsgCallback)(int code, int extra, void* user);
// One matching file, on the search thread; the record is valid during the
// call only.
typedef void (*SearchDataCallback)(const _tagRecFileInfo* record, void* user);

// ---- Recording ----------------------------------------------------------------

// The channel of (device name, channel): opened twice, it needs two closes.
// 0 with *handle; 1 for a null name or out, or before IREC_Initialize.
IREC_API int IREC_OpenRecHandle(const char* deviceName, int deviceId, int channel, int recordType, void** handle);
// Every function on a record handle answers 1 for a handle that is not a
// live channel (null, closed and reaped, or never made).
IREC_API int IREC_SetRecMsgCB(void* handle, void* user, RecMsgCallback callback);
IREC_API int IREC_CloseRecHandle(void* handle);
// Queues one frame (copied; at most 608256 bytes): the live path's tag and
// its time in microseconds (low, high word). Any thread.
IREC_API int IREC_InputRecData(void* handle, const uint8_t* data, int length, unsigned tag, unsigned timeLow,
                               unsigned timeHigh);
IREC_API int IREC_ChangeRecType(void* handle, int recordType);
IREC_API int IREC_SetRecStatus(void* handle, int on);
// The path of the file being written into 260 bytes; empty between files.
IREC_API int IREC_GetFileName(void* handle, char* path);
// user first, then the function.
IREC_API int IREC_SetRecFileInfoCB(void* user, RecFileInfoCallback callback);
// Starts without a settings file: the split minutes as given, a = the
// disk manager's reserve in MiB, b..e unused, the root folder the one
// recording root (null: the user's home).
IREC_API int IREC_InitializeEx(void* mediaContext, int splitMinutes, int a, int b, int c, int d, int e,
                               const char* rootFolder);

// ---- Search -------------------------------------------------------------------

IREC_API int IREC_OpenSearchHandle(void** handle);
// Stops a running search first.
IREC_API int IREC_CloseSearchHandle(void* handle);
IREC_API int IREC_SetSearchMsgCB(void* handle, void* user, SearchMsgCallback callback);
IREC_API int IREC_SetSearchDataCB(void* handle, void* user, SearchDataCallback callback);
// The files of one device and day whose time overlaps [begin, end] seconds
// of the day (both inclusive); channel and record type -1 match any. 0
// when the search thread started; 1 while one runs.
IREC_API int IREC_StartSearch(void* handle, const char* deviceName, int channel, int recordType, int year, int month,
                              int day, int beginSecond, int endSecond);
// 0 when a running search was stopped (after its thread ended); 1 when none ran.
IREC_API int IREC_StopSearch(void* handle);

// ---- Dialogs ------------------------------------------------------------------

// The modal dialogs: recording settings, the same in the frameless skin,
// and the list of recording channels. *dialog (when given) gets the
// dialog (a QWidget*) while it runs. 0 when the dialog closed; 1 in a
// build without widgets or without a QApplication.
IREC_API int IREC_ManageRec(void* parent, void** dialog);
IREC_API int IREC_ManageRecOCX(void* parent, void** dialog);
IREC_API int IREC_ShowRecInfo(void* parent, void** dialog);
}

// The exports by ordinal, as the client binds them.
struct IRecOrdinal {
    int ordinal;
    const char* name;
};
inline constexpr IRecOrdinal kIRecOrdinals[24] = {
    {1, "IREC_Initialize"},         {2, "IREC_UnInitialize"},      {3, "IREC_OpenRecHandle"},
    {4, "IREC_SetRecMsgCB"},        {5, "IREC_CloseRecHandle"},    {6, "IREC_InputRecData"},
    {7, "IREC_ChangeRecType"},      {8, "IREC_SetRecStatus"},      {9, "IREC_OpenSearchHandle"},
    {10, "IREC_CloseSearchHandle"}, {11, "IREC_SetSearchMsgCB"},   {12, "IREC_SetSearchDataCB"},
    {13, "IREC_StartSearch"},       {14, "IREC_StopSearch"},       {15, "IREC_ManageRec"},
    {16, "IREC_ShowRecInfo"},       {17, "IREC_SetLanguage"},      {18, "IREC_GetFileName"},
    {19, "IREC_GetRecSplitTime"},   {20, "IREC_SetRecSplitTime"},  {21, "IREC_WriteFileSplitTime"},
    {22, "IREC_ManageRecOCX"},      {23, "IREC_SetRecFileInfoCB"}, {24, "IREC_InitializeEx"},
};
