// Free helpers every deliverable compiles in: debug printing, module paths,
// folder and file chores, reusable byte buffers, text tests and code-page
// conversions, a GUID text, time texts and calendar arithmetic, and free
// disk space. They keep no state.
//
// Creating a path's folders and the tick-counter time-outs are in
// base/ (AppFolders.h, TickClock.h), where the platform libraries
// below this one find them. Paths are UTF-8 with "/" separators. Narrow
// "ANSI" texts are in the legacy code page (see CodePage.h); "wide" texts
// are UTF-8 in memory.
#pragma once

#include "base/AppFolders.h" // CreatePathFolders
#include "base/TickClock.h"  // tick-counter time-outs
#include "base/WinTypes.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Debug printing -------------------------------------------------------

// Nothing when level < 0. Otherwise formats into 1024 bytes (longer output
// is cut) and sends the text, then "\n", to the debugger output.
void DebugPrintA(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Module paths ---------------------------------------------------------
// module: an address inside a shared library (a function of it), or null
// for the program. size: in, the capacity of out including the terminator;
// out, the length written. Each returns 0, writing nothing, when the
// module's path cannot be had or the result does not fit.

int GetModuleFolder(char* out, DWORD* size, const void* module);
int GetModuleParentFolder(const void* module, char* out, DWORD* size);
// The module folder, then the sub-folder (a "/" added unless it already ends
// in one), then the file name; either may be null.
int GetModuleSubPath(const void* module, char* out, DWORD* size, const char* subFolder, const char* fileName);

// ---- Folders and files ----------------------------------------------------

int IsFileExist(const char* path);
// Creates or empties the file. 1 when it could be opened.
int CreateEmptyFile(const char* path);
// Closes what the slot holds, creates the path's folders and opens the file
// with the C run-time mode into the slot. 1 when it opened.
int OpenFileCreatingFolders(FILE** slot, const char* path, const char* mode);
void CloseFileIfOpen(FILE** slot);
// Creates (replacing) a file of exactly size bytes. 0 when it cannot be
// created or sized.
int CreateSizedFile(const char* path, int32_t size);
// Moves a file or folder into the user's trash (the freedesktop.org trash
// of the data folder), so it can be restored. 0 for a null or missing path
// or when the move fails.
int DeleteToRecycleBin(const char* path);

// ---- Reusable byte buffers ------------------------------------------------

// Releases a buffer smaller than needed; allocates needed bytes when none is
// held. The content is not kept. Whether a buffer exists.
int EnsureBuffer(uint8_t** buffer, uint32_t* capacity, uint32_t needed);
// Makes sure a buffer of at least n bytes exists (allocating n + 1 zeroed
// bytes when none does) and copies n bytes of source into it.
int CopyToBuffer(uint8_t** buffer, const void* source, uint32_t n, uint32_t* capacity, uint32_t* length);
void FreeBuffer(uint8_t** buffer, uint32_t* capacity, uint32_t* length);

// ---- Texts ----------------------------------------------------------------

// 1 when every character is a decimal digit (also for the empty text).
int IsAllDigits(const char* text);
// Legacy code page to UTF-8: at most count - 1 bytes, never a split
// character, always terminated. Returns the bytes written.
int AnsiToWideN(const char* ansi, char* out, int count);
// UTF-8 to the legacy code page: at most count - 1 bytes, never a split
// character, always terminated (out holds count bytes). Returns the bytes
// written without the terminator.
int WideToAnsiN(const char* utf8, char* out, int count);
// A new random GUID as 36 upper-case hexadecimal characters and dashes.
void MakeGuidText(char out[37]);

// ---- Time texts and conversions --------------------------------------------

// "%4d-%02d-%02d %02d:%02d:%02d"; out holds at least 20 bytes.
void FormatTimeText(const SYSTEMTIME* time, char* out);
std::string FormatTimeText(const SYSTEMTIME& time);
// Zeroes the record, then reads "%04d-%02d-%02d %02d:%02d:%02d"; missing
// fields stay 0.
void ParseTimeText(SYSTEMTIME* out, const char* text);
// "%d:%d:%d" as seconds; missing parts count 0.
int ParseHmsText(const char* text);
// Seconds since 1970 of the record read as local time; the C library
// decides whether daylight saving is in effect. Milliseconds are ignored.
int64_t SystemTimeToTime64(const SYSTEMTIME* time);
inline int64_t SystemTimeToSeconds(SYSTEMTIME time)
{
    return SystemTimeToTime64(&time);
}
// Local time of the given seconds; false (record zeroed) when the C library
// cannot convert it.
bool Time64ToSystemTime(int64_t seconds, SYSTEMTIME* out);
int64_t MakeTime64(struct tm* local);

// Day-second value: day number in the high 32 bits (day 0 = 1 January of
// year 1, every year divisible by 4 a leap year), second of day in the low.
uint64_t TimeToDaySeconds(const SYSTEMTIME* time);
// 1 when a is later, -1 when earlier, 0 when equal to the second.
int CompareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b);
// 0, writing nothing, when both are 0; else fills year to second. 1.
int DaySecondsToTime(uint32_t secondOfDay, uint32_t day, SYSTEMTIME* out);
uint64_t AddDaySeconds(uint64_t daySeconds, int64_t secondsToAdd, int64_t daysToAdd);

// ---- Disks ----------------------------------------------------------------

// Free and total space, in whole mebibytes, of each recording root folder
// given (in place of drive letters). A root that does not answer gives 0
// for both. Returns the number of roots listed.
struct RootSpace {
    std::string root;
    uint32_t freeMb;
    uint32_t totalMb;
};
int GetDrivesFreeSpace(const std::vector<std::string>& roots, std::vector<RootSpace>* out);

// ---- Thin wrappers ---------------------------------------------------------

std::string FormatTextV(const char* format, va_list args);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
