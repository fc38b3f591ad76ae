// The debug log: the stand-in for the maker's debug-log library.
//
// An interface writes text lines into files "<prefix>_<yyyymmdd>_<n>.log"
// of its log folder. A file holds at most the configured number of bytes;
// the line that would pass that limit opens the next file (n + 1), and a new
// day opens a new file too. Files of the prefix older than the configured
// number of days are deleted when the log starts and on each new day (0 days:
// files are kept). Each line is "yyyy-mm-dd hh:mm:ss.mmm text".
//
// The log level comes from the owner's level callback, asked again at most
// once a second (by the injectable clock, TickClock.h), so a level edited in
// a settings file takes effect while the program runs. A line of level L is
// written when 1 <= L <= the current level; level 0 writes nothing.
//
// Thread-safe: any thread may print; the callbacks run on the printing
// thread with the interface's lock held, and must not print themselves.
#pragma once

// Returns the current log level; value is reserved (0).
using DebugLevelCallback = int (*)(int value, void* user);
// Told of every line written: level, text and the user value. Result unused.
using DebugPrintCallback = int (*)(int level, const char* text, void* user);

constexpr int kDefaultLogFileBytes = 512000;

class IDebugFile {
public:
    // Stops the log and destroys the interface.
    virtual void Release() = 0;
    // Creates the folder, deletes expired files and opens the current file.
    // 0 on success, 1 when not configured or the folder cannot be made.
    virtual int Start() = 0;
    // Closes the file; printing then writes nothing. 0.
    virtual int Stop() = 0;
    // Writes one line (a trailing line break is dropped). 0 when written,
    // 1 when the log is stopped, the level filters the line out or the
    // write failed.
    virtual int Print(int level, const char* text) = 0;
    // Log folder (created at start), file-name prefix, greatest file size in
    // bytes (below 1: kDefaultLogFileBytes) and days to keep (below 1: keep).
    // 0, or 1 for a null folder or prefix.
    virtual int Configure(const char* folder, const char* prefix, int maxFileBytes, int daysToKeep) = 0;
    virtual int SetLevelCallback(DebugLevelCallback callback, void* user) = 0;
    virtual int SetPrintCallback(DebugPrintCallback callback, void* user) = 0;

protected:
    virtual ~IDebugFile() = default;
};

// Library set-up and tear-down; the argument is reserved (0). 0 on success.
int DebugFile_API_Initialize(int reserved);
void DebugFile_API_Uninitialize();
// Creates an interface into *out (kind reserved, 0). 0, or 1 for a null out.
int DebugFile_API_CreateInterface(IDebugFile** out, int kind);
