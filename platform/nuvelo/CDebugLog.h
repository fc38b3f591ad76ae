// The one debug-log set-up of a module (the client program, Brevant).
//
// Start opens "<folder>/<prefix>_<yyyymmdd>_<n>.log" through the debug-log
// library, with the level asked of the owner's function (at most once a
// second, see Nuvelo.h). CaptureDebugOutput sends the module's debugger
// output (OutputDebugStringA, and so DebugPrintA) into the file as lines of
// one level instead of standard error; each thread's text is cut into lines
// at "\n".
//
// Threads: Start, CaptureDebugOutput, Stop and the destructor belong to the
// owner; Print and captured output may come from any thread. The file and
// the level function live in a block that a print under way keeps alive, so
// Stop never frees them under a printing thread.
#pragma once

#include "platform/nuvelo/Nuvelo.h"

#include <functional>
#include <memory>
#include <string>

class CDebugLog {
public:
    using LevelFn = std::function<int()>;
    struct Settings {
        std::string folder; // created at start
        std::string prefix;
        int maxFileBytes = kDefaultLogFileBytes;
        int daysToKeep = 0; // 0: keep every file
    };

    CDebugLog() = default;
    ~CDebugLog() { Stop(); }
    CDebugLog(const CDebugLog&) = delete;
    CDebugLog& operator=(const CDebugLog&) = delete;

    // False when already started, the settings are incomplete or the
    // folder cannot be made.
    bool Start(const Settings& settings, LevelFn level);
    // Gives the debugger output back to standard error and closes the file.
    void Stop();
    bool IsStarted() const { return m_block != nullptr; }

    // Writes one line when 1 <= level <= the current level. 0 when written.
    int Print(int level, const char* text);
    // Until Stop, the module's debugger output goes into this log as lines
    // of that level (1: written whenever the log writes at all).
    void CaptureDebugOutput(int level);

private:
    struct CBlock;
    std::shared_ptr<CBlock> m_block;
    bool m_capturing = false;
};
