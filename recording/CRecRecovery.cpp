/*
 * Finds record files whose name gives the same start and end, counts how long their frames last
 * and renames them with the real end. Folders still to visit wait on a stack, so a walk can stop
 * after a device folder and go on from there at the next call. Begin fills the stack and must come
 * before WalkFor, which empties it and has the files of each device folder checked. The
 * whole-folder call runs the same walk to its end on the caller's thread.
 */
#include "recording/CRecRecovery.h"

#include "base/AtomicFile.h"
#include "base/DebugOutput.h"
#include "common/CommonHelpers.h"
#include "platform/dexalon/DexalonRecFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A day folder's name: "YYYY-MM-DD".
bool IsDayFolderName(const char* name)
{
    // The length is tested first, so the places read after it exist. Only the shape counts:
    // "2024-99-99" passes, "2024-1-02" does not.
    if (std::strlen(name) != 10 || name[4] != '-' || name[7] != '-')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names of a folder's entries other than "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened counts as empty, so the walk passes over it.
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// Holds a file's advisory lock while a recovery looks at it; not held when
// a writer has the file open (or the file cannot be opened).
class CFileLock {
public:
    explicit CFileLock(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        // LOCK_NB fails at once instead of waiting for the holder. The descriptor is then closed,
        // so m_fd >= 0 means both open and locked.
        if (m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~CFileLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace

bool CRecRecovery::RecoverFile(const std::string& path, std::string* renamed)
{
    int channel = 0, alarm = 0;
    SYSTEMTIME start{}, end{};
    if (DXL_ParseRecFileName(path.c_str(), &channel, &start, &end, &alarm) != 0 || !SameSecond(start, end))
        return false;
    // Kept until the function returns, so the lock covers the reading and the rename.
    const CFileLock lock(path);
    if (!lock.Held())
        return false; // a writer has it open
    // A closed file is whole and its name was right: it lasted less than a
    // second.
    _tagRecFileHead head{};
    if (DXL_GetRecFileHead(m_context, path.c_str(), &head) != 0 || head.durationMs != 0)
        return false;
    DXL_RECREADER reader = nullptr;
    if (DXL_OpenRecReader(m_context, &reader, path.c_str()) != 0 || !reader)
        return false;
    _tagRecFileHead counted{};
    DXL_GetRecReaderHead(reader, &counted);
    DXL_CloseRecReader(reader);
    // Under 1000 ms the division below gives 0 s, and the end would equal the start again.
    if (counted.durationMs < 1000)
        return false;
    SYSTEMTIME newEnd{};
    // Whole seconds only: a start of 10:00:00 and 65400 ms give an end of 10:01:05.
    if (!Time64ToSystemTime(SystemTimeToTime64(&start) + counted.durationMs / 1000, &newEnd))
        return false;
    char name[260] = {};
    if (DXL_MakeRecFileName(m_context, &start, &newEnd, channel, alarm, name) != 0)
        return false;
    const size_t slash = path.find_last_of('/');
    const std::string newPath = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
    if (newPath == path || !RenameNoReplace(path.c_str(), newPath.c_str()))
        return false;
    char line[640];
    std::snprintf(line, sizeof line, "CRecRecovery: a recording left open is named from its frames: %s -> %s\n",
                  path.c_str(), name);
    OutputDebugStringA(line);
    if (renamed)
        *renamed = newPath;
    return true;
}

void CRecRecovery::Begin(const std::vector<std::string>& recordFolders)
{
    m_pending.clear();
    // The stack is taken from its back, so the folders go in reversed and the first one given is
    // walked first.
    for (auto folder = recordFolders.rbegin(); folder != recordFolders.rend(); ++folder)
        m_pending.emplace_back(*folder, 0);
    m_walking = !m_pending.empty();
}

bool CRecRecovery::WalkFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_pending.empty()) {
        // The entry is moved out before pop_back destroys it; folder must not refer into
        // m_pending, which grows below.
        const auto [folder, depth] = std::move(m_pending.back());
        m_pending.pop_back();
        if (depth == 2) {
            RecoverDeviceFolder(folder);
            // The clock is read only after a device folder, so even a slice of 0 ms makes
            // progress.
            if (std::chrono::steady_clock::now() >= end)
                break;
            continue;
        }
        // The day folders of a record folder, the device folders of a day,
        // each walked in name order.
        std::vector<std::string> names = FolderEntries(folder);
        // Descending, because the last one added is walked first: 2024-01-02 goes in before
        // 2024-01-01.
        std::sort(names.rbegin(), names.rend());
        for (const std::string& name : names) {
            const std::string path = folder + name + "/";
            if ((depth == 1 || IsDayFolderName(name.c_str())) && IsFolder(path))
                m_pending.emplace_back(path, depth + 1);
        }
    }
    m_walking = !m_pending.empty();
    return m_walking;
}

int CRecRecovery::RecoverRecordFolder(const std::string& recordFolder)
{
    // The counter adds up over all walks, so the difference is this walk's share.
    const int before = m_renamed.load();
    Begin({recordFolder});
    while (WalkFor(1000)) {
    }
    return m_renamed.load() - before;
}

void CRecRecovery::RecoverDeviceFolder(const std::string& folder)
{
    const char* pattern = DXL_GetRecFilePattern(m_context);
    for (const std::string& name : FolderEntries(folder)) {
        if (fnmatch(pattern, name.c_str(), 0) != 0)
            continue;
        const std::string path = folder + name;
        struct stat st {};
        // lstat does not follow a link, so a link to a recording is not renamed.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && RecoverFile(path))
            ++m_renamed;
    }
}
