/*
 * Writes time-stamped lines into dated, numbered files and picks the file for each line. Print
 * filters by a cached level, builds the line, then opens the new day's file, moves on to the next
 * number or stays where it is. OpenForToday scans the folder to expire old files and find today's
 * last number, which lets a restarted log carry on in the same file. Configure must come before
 * Start, and the private helpers take no lock but count on their caller holding m_mutex.
 */
#include "platform/nuvelo/Nuvelo.h"

#include "base/AppFolders.h"
#include "base/CivilDays.h"
#include "base/CodePage.h"
#include "base/TickClock.h"
#include "platform/nuvelo/CLogFileWriter.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr DWORD kLevelRefreshMs = 1000;

int64_t DayOf(const SYSTEMTIME& t)
{
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay);
}

// Reads "<prefix>_<yyyymmdd>_<n>.log"; false for any other name.
bool ParseLogName(const std::string& name, const std::string& prefix, int64_t* day, int* index)
{
    // 15 is the shortest tail: "_", eight digits, "_", one digit and ".log".
    if (name.size() < prefix.size() + 15 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string rest = name.substr(prefix.size());
    unsigned y = 0, m = 0, d = 0;
    int n = 0;
    int consumed = 0;
    // %n is not counted in the result of 4, and consumed stays 0 unless ".log" was matched.
    // Comparing it with the whole length also refuses extra text: "_20260310_2.log.bak" reads four
    // numbers but consumes 15 of 19 characters.
    if (sscanf(rest.c_str(), "_%4u%2u%2u_%d.log%n", &y, &m, &d, &n, &consumed) != 4 ||
        static_cast<size_t>(consumed) != rest.size() || m < 1 || m > 12 || d < 1 || d > 31 || n < 1)
        return false;
    *day = DaysFromCivil(static_cast<int>(y), m, d);
    *index = n;
    return true;
}

class CDebugFile : public IDebugFile {
public:
    ~CDebugFile() override { Stop(); }

    // The interface's destructor is protected, so this is how an owner destroys the log; the
    // destructor then closes the file.
    void Release() override { delete this; }

    int Configure(const char* folder, const char* prefix, int maxFileBytes, int daysToKeep) override
    {
        if (!folder || !prefix)
            return 1;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folder = folder;
        if (!m_folder.empty() && m_folder.back() != '/')
            m_folder += '/';
        m_prefix = CleanPathComponent(prefix);
        m_maxBytes = maxFileBytes > 0 ? static_cast<size_t>(maxFileBytes) : kDefaultLogFileBytes;
        m_daysToKeep = daysToKeep > 0 ? daysToKeep : 0;
        return 0;
    }

    int SetLevelCallback(DebugLevelCallback callback, void* user) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_levelCallback = callback;
        m_levelUser = user;
        // Makes the next print ask the new callback at once instead of using the old one's level
        // for up to a second.
        m_levelKnown = false;
        return 0;
    }

    int SetPrintCallback(DebugPrintCallback callback, void* user) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_printCallback = callback;
        m_printUser = user;
        return 0;
    }

    int Start() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_folder.empty())
            return 1;
        CreatePathFolders(m_folder.c_str());
        struct stat st {};
        // The folder itself is checked, not the result of creating it, so one that already exists
        // will do.
        if (stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return 1;
        m_started = true;
        m_levelKnown = false;
        OpenForToday();
        return 0;
    }

    int Stop() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CloseFile();
        m_started = false;
        return 0;
    }

    int Print(int level, const char* text) override
    {
        if (!text)
            return 1;
        std::lock_guard<std::mutex> lock(m_mutex);
        // CurrentLevel is 0 without a callback, so such a log writes nothing.
        if (!m_started || level < 1 || level > CurrentLevel())
            return 1;
        SYSTEMTIME now{};
        GetLocalTime(&now);
        std::string body = text;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
        char stamp[64];
        snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay,
                 now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
        std::string line = stamp + body;
        // Cuts the stamped line to leave one byte for the line break: with a limit of 110, at most
        // 109 bytes stay. The limit is at least 1, so the subtraction cannot wrap.
        line.resize(Utf8PrefixBytes(line, m_maxBytes - 1));
        line += '\n';
        // The day is tested first, because a new day starts its own numbering. Otherwise the
        // number goes up when the line would not fit: at a limit of 110, a file holding 110 bytes
        // sends a 55-byte line to the next one. A file that failed to open has size 0, so retries
        // do not run the number up.
        if (DayOf(now) != m_day)
            OpenForToday();
        else if (m_file.Size() > 0 && m_file.Size() + line.size() > m_maxBytes)
            OpenFile(m_index + 1);
        if (!m_file.Write(line))
            return 1;
        // The callback gets the text without the stamp and before any cutting, and only after a
        // successful write.
        if (m_printCallback)
            m_printCallback(level, body.c_str(), m_printUser);
        return 0;
    }

private:
    int CurrentLevel()
    {
        DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x000002E8 is 1000 ms, which is due for a refresh.
        if (!m_levelKnown || now - m_levelTick >= kLevelRefreshMs) {
            m_level = m_levelCallback ? m_levelCallback(0, m_levelUser) : 0;
            m_levelTick = now;
            m_levelKnown = true;
        }
        return m_level;
    }

    std::string FileName(int index) const
    {
        char name[64];
        snprintf(name, sizeof(name), "_%04u%02u%02u_%d.log", m_date.wYear, m_date.wMonth, m_date.wDay, index);
        return m_folder + m_prefix + name;
    }

    // Deletes expired files and opens today's last file, or a new one when
    // it is full.
    void OpenForToday()
    {
        GetLocalTime(&m_date);
        m_day = DayOf(m_date);
        int lastIndex = 0;
        DIR* dir = opendir(m_folder.c_str());
        // A folder that cannot be listed leaves lastIndex at 0, which leads to file 1.
        while (dir) {
            dirent* entry = readdir(dir);
            if (!entry)
                break;
            int64_t day = 0;
            int index = 0;
            if (!ParseLogName(entry->d_name, m_prefix, &day, &index))
                continue;
            // Today counts as one of the days kept. With 3 days on the 10th, a file of the 7th
            // (difference 3) goes and one of the 8th (difference 2) stays.
            if (m_daysToKeep > 0 && m_day - day >= m_daysToKeep)
                unlink((m_folder + entry->d_name).c_str());
            else if (day == m_day && index > lastIndex)
                lastIndex = index;
        }
        if (dir)
            closedir(dir);
        if (lastIndex == 0) {
            OpenFile(1);
            return;
        }
        struct stat st {};
        // The highest number found decides, so gaps left by removed files are not filled.
        bool full = stat(FileName(lastIndex).c_str(), &st) == 0 && static_cast<size_t>(st.st_size) >= m_maxBytes;
        OpenFile(full ? lastIndex + 1 : lastIndex);
    }

    void OpenFile(int index)
    {
        m_index = index;
        // A failed open is not reported here; it shows as a failed write in Print.
        m_file.Open(FileName(index));
    }

    void CloseFile() { m_file.Close(); }

    std::mutex m_mutex; // guards everything below; held while a line is written
    std::string m_folder;
    std::string m_prefix;
    size_t m_maxBytes = kDefaultLogFileBytes;
    int m_daysToKeep = 0;
    DebugLevelCallback m_levelCallback = nullptr;
    void* m_levelUser = nullptr;
    DebugPrintCallback m_printCallback = nullptr;
    void* m_printUser = nullptr;
    bool m_started = false;
    bool m_levelKnown = false;
    int m_level = 0;
    DWORD m_levelTick = 0;
    // Set together with m_day when a day's file is opened. File names use it rather than the
    // current time, so the later numbers stay with the same date.
    SYSTEMTIME m_date{};
    int64_t m_day = 0;
    int m_index = 0;
    CLogFileWriter m_file; // the current file and its size
};

} // namespace

int DebugFile_API_Initialize(int)
{
    return 0;
}

void DebugFile_API_Uninitialize() {}

int DebugFile_API_CreateInterface(IDebugFile** out, int)
{
    if (!out)
        return 1;
    *out = new CDebugFile();
    return 0;
}
