// The library's log: "<module folder>Log/<yyyy>-<mm>/<name>_<dd>_<hh>_<mm>_<ss>.log",
// lines "hh:mm:ss   text" ending in CR LF. A new file at each new local day
// and past 1,024,000 bytes. Files that cannot be opened are skipped; the
// next message tries again. Thread-safe. The file is written by the debug
// log's CLogFileWriter (platform/nuvelo); the names and lines are this log's.
#pragma once

#include "base/WinTypes.h"
#include "common/CMutexLock.h"
#include "platform/nuvelo/CLogFileWriter.h"

#include <string>

class CLogFile {
public:
    static CLogFile* GetInstance();
    static void Release();

    void Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void SetLevel(int level);
    void SetName(const char* name);
    // The folder the Log folder goes into (ends in "/"); the module's
    // folder by default.
    void SetBaseFolder(const std::string& folder);
    std::string CurrentPath();

    static constexpr long kMaxFileBytes = 1024000;

private:
    CLogFile() = default;
    ~CLogFile();
    void Open();

    CMutexLock m_lock; // guards every field below
    int m_level = 0;
    std::string m_name = "Media";
    std::string m_base;
    CLogFileWriter m_file; // the current file, its name and size
    SYSTEMTIME m_opened{};
};
