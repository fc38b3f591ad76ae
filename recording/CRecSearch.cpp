/*
 * Searches the record files of one device and day on a thread of its own. Conditions are set
 * first, then Start runs a walk that opens the day folder under each root, reads the head of each
 * file that fits the name pattern and passes the matches to the data callback; the message
 * callback comes once at the end. The walk notices a stop only where it waits, and m_stopped then
 * carries it out through the nested loops and into the final code. The record manager supplies the
 * folder path and the media context.
 */
#include "recording/CRecSearch.h"

#include "base/CodePage.h"
#include "common/CommonHelpers.h"
#include "platform/stordel/Stordel.h"
#include "recording/CRecMgr.h"
#include "recording/RecPaths.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kRootWaitMs = 80;
constexpr DWORD kEntryWaitMs = 50;

SYSTEMTIME AddMilliseconds(const SYSTEMTIME& time, int64_t ms)
{
    // Counted in milliseconds so that the carry comes out right: 10:00:00.700 plus 1500 ms gives
    // 10:00:02.200.
    int64_t totalMs = SystemTimeToTime64(&time) * 1000 + time.wMilliseconds + ms;
    SYSTEMTIME out{};
    Time64ToSystemTime(totalMs / 1000, &out);
    out.wMilliseconds = static_cast<WORD>(totalMs % 1000);
    return out;
}

} // namespace

CRecSearch::~CRecSearch()
{
    Stop();
}

void CRecSearch::SetMsgCB(void* user, SearchMsgCallback callback)
{
    // Both fields change under one lock, so the search thread cannot pair a new user with an old
    // callback.
    std::lock_guard<std::mutex> guard(m_cbLock);
    m_msgUser = user;
    m_msgCallback = callback;
}

void CRecSearch::SetDataCB(void* user, SearchDataCallback callback)
{
    std::lock_guard<std::mutex> guard(m_cbLock);
    m_dataUser = user;
    m_dataCallback = callback;
}

bool CRecSearch::SetConditions(const char* deviceName, int channel, int recordType, int year, int month, int day,
                               int beginSecond, int endSecond)
{
    // The search thread reads the conditions without a lock, so they must not change under it.
    if (m_thread.IsRunning())
        return false;
    std::snprintf(m_deviceName, sizeof m_deviceName, "%s", RecDeviceName(deviceName).c_str());
    m_channel = channel;
    m_recordType = recordType;
    m_year = year;
    m_month = month;
    m_day = day;
    m_beginSecond = beginSecond;
    m_endSecond = endSecond;
    // Cleared here and not in Start, so set the conditions before each start: a flag left by a
    // stopped run would end the next walk after its first root and report 2.
    m_stopped = false;
    return true;
}

bool CRecSearch::Start()
{
    if (m_thread.IsRunning())
        return false;
    return m_thread.StartThread([this] { return Run(); });
}

bool CRecSearch::Stop()
{
    if (!m_thread.IsRunning())
        return false;
    m_thread.StopThread(INFINITE);
    return true;
}

bool CRecSearch::Wait(DWORD ms)
{
    // Without pacing the wait is 0 ms, but the stop event is still looked at.
    if (m_thread.WaitStopEvent(m_pacing ? ms : 0)) {
        m_stopped = true;
        return true;
    }
    return false;
}

uint32_t CRecSearch::Run()
{
    SearchRoots();
    void* user;
    SearchMsgCallback callback;
    {
        // Copied under the lock and called outside it, so a callback may itself set callbacks.
        std::lock_guard<std::mutex> guard(m_cbLock);
        user = m_msgUser;
        callback = m_msgCallback;
    }
    if (user && callback)
        callback(m_stopped ? 2 : 0, 0, user);
    return 0;
}

void CRecSearch::SearchRoots()
{
    const int roots = static_cast<int>(STO_GetRoots().size());
    for (int root = 0; root < roots; ++root) {
        if (Wait(kRootWaitMs))
            return;
        SearchRoot(root);
        if (m_stopped)
            return;
    }
}

void CRecSearch::SearchRoot(int root)
{
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(m_year);
    date.wMonth = static_cast<WORD>(m_month);
    date.wDay = static_cast<WORD>(m_day);
    CRecMgr* manager = CRecMgr::GetInstance();
    const std::string folder = manager->MakeDayFolder(root, date, m_deviceName);
    // An unknown root, or a device with nothing recorded that day, adds no files and is no error.
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir)
        return;
    const char* pattern = DXL_GetRecFilePattern(manager->GetMediaContext());
    while (dirent* entry = readdir(dir)) {
        // Leaves by break so that closedir still runs. The wait comes before the pattern test, so
        // each entry costs it: 1000 entries take at least 50 s.
        if (Wait(kEntryWaitMs))
            break;
        if (fnmatch(pattern, entry->d_name, 0) != 0)
            continue;
        const std::string path = folder + entry->d_name;
        // The record carries the path whole, in the legacy code page; a
        // path that cannot go so is no file this library wrote.
        if (!RecPathFits(path))
            continue;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        _tagRecFileHead head{};
        if (!ReadFileHead(path, &head) || !IsMatch(head))
            continue;
        _tagRecFileInfo record{};
        std::snprintf(record.deviceName, sizeof record.deviceName, "%s", m_deviceName);
        Utf8ToAnsiField(path, record.path, sizeof record.path);
        record.start = head.start;
        record.end = AddMilliseconds(head.stamp, head.durationMs);
        record.channel = head.channel;
        record.recordType = head.recordType;
        record.durationMs = head.durationMs;
        record.fileSize = static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
        void* user;
        SearchDataCallback callback;
        {
            std::lock_guard<std::mutex> guard(m_cbLock);
            user = m_dataUser;
            callback = m_dataCallback;
        }
        // The record lives on this stack, so the callback must copy what it wants to keep.
        if (user && callback)
            callback(&record, user);
    }
    closedir(dir);
}

bool CRecSearch::ReadFileHead(const std::string& path, _tagRecFileHead* head)
{
    void* context = CRecMgr::GetInstance()->GetMediaContext();
    if (DXL_GetRecFileHead(context, path.c_str(), head) != 0)
        return false;
    // A head without a duration has its frames counted instead. If the reader does not open, the
    // duration stays 0 and the file can still match.
    if (head->durationMs == 0) {
        DXL_RECREADER reader = nullptr;
        if (DXL_OpenRecReader(context, &reader, path.c_str()) == 0) {
            _tagRecFileHead counted{};
            DXL_GetRecReaderHead(reader, &counted);
            DXL_CloseRecReader(reader);
            head->durationMs = counted.durationMs;
        }
    }
    return true;
}

// Both limits inclusive: a file from 10:00:00 lasting 600 s matches a
// window ending at 10:00:00 and one beginning at 10:10:00.
bool CRecSearch::IsMatch(const _tagRecFileHead& head) const
{
    if (m_channel != -1 && m_channel != head.channel)
        return false;
    if (m_recordType != -1 && m_recordType != head.recordType)
        return false;
    // Seconds since midnight, not wrapped: a file from 23:50:00 lasting 1200 s runs from 85800 to
    // 87000 and belongs to its start day.
    const int s = head.start.wHour * 3600 + head.start.wMinute * 60 + head.start.wSecond;
    return m_endSecond >= s && s + head.durationMs / 1000 >= m_beginSecond;
}
