#include "recording/CRecChan.h"

#include "base/AppFolders.h"
#include "base/DebugOutput.h"
#include "base/TickClock.h"
#include "common/CommonHelpers.h"
#include "common/FrameTags.h"
#include "platform/stordel/Stordel.h"
#include "recording/IRecChanHost.h"
#include "recording/RecPaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kTagKeyVideo = FrameTag::kLiveKeyVideo;
constexpr uint32_t kTagVideo = FrameTag::kLiveVideo;
constexpr uint64_t kDefaultStepUs = 40000; // 40 ms, one frame at 25 fps

bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Now on the clock, in milliseconds since 1970.
uint64_t WallMsNow()
{
    IClock& clock = GetClock();
    return static_cast<uint64_t>(clock.WallSeconds()) * 1000 + static_cast<uint64_t>(clock.WallMillis());
}

// The local time of milliseconds since 1970; now when it cannot be had.
SYSTEMTIME LocalTimeOfMs(uint64_t ms)
{
    SYSTEMTIME out{};
    if (!Time64ToSystemTime(static_cast<int64_t>(ms / 1000), &out)) {
        GetLocalTime(&out);
        return out;
    }
    out.wMilliseconds = static_cast<WORD>(ms % 1000);
    return out;
}

// The same time one second later, milliseconds kept.
SYSTEMTIME NextSecond(const SYSTEMTIME& time)
{
    SYSTEMTIME out{};
    if (!Time64ToSystemTime(SystemTimeToTime64(&time) + 1, &out))
        return time;
    out.wMilliseconds = time.wMilliseconds;
    return out;
}

// Milliseconds since 1970 of a local time (normalised as mktime does);
// never when it cannot be had.
uint64_t LocalMs(struct tm* local)
{
    const int64_t seconds = MakeTime64(local);
    return seconds < 0 ? UINT64_MAX : static_cast<uint64_t>(seconds) * 1000;
}

} // namespace

CRecChan::CRecChan(const char* deviceName, int deviceId, int channel, int recordType)
    : m_host(IRecChanHost::Instance()), m_deviceId(deviceId), m_channel(channel), m_recordType(recordType),
      m_copy(kCopyBytes)
{
    // Cut between whole characters: half a character would leave the
    // folder's path without a legacy form, and nothing would be recorded.
    std::snprintf(m_deviceName, sizeof m_deviceName, "%s", RecDeviceName(deviceName).c_str());
    m_queue.Create(kQueueFrames, kQueueBytes);
    GetLocalTime(&m_fileStart);
    m_driveCheckTick = m_flushTick = m_fileInfoTick = GetTickCount();
    (void)m_deviceId; // kept for the host, not used here
}

CRecChan::~CRecChan()
{
    m_queue.Free(); // queued frames are dropped
    CloseFile();
}

bool CRecChan::InputData(const uint8_t* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh)
{
    if (m_openCount.load() == 0)
        return true;
    // A frame longer than the copy buffer could never be taken out again.
    if (length < 0 || length > kCopyBytes || (length > 0 && !data))
        return false;
    // A queue that cannot take the frame keeps only its last two key frames,
    // and what follows waits for the next key frame: a file never holds a
    // frame whose reference was lost.
    if (!HasRoomFor(length)) {
        m_queue.KeepKeyFrames(kTagKeyVideo, 2);
        m_waitKeyFrame = true;
    }
    if (m_waitKeyFrame.load()) {
        if (tag != kTagKeyVideo)
            return true;
        m_waitKeyFrame = false;
    }
    // Each frame carries when it arrived: a file starts at its first frame's
    // arrival and ends at its last one's, however long the frames wait for
    // the writer.
    const _tagFrameHead head{tag, length, static_cast<uint64_t>(timeHigh) << 32 | timeLow};
    m_queue.WriteFrame(&head, data, WallMsNow());
    return true;
}

void CRecChan::SetMsgCB(void* user, RecMsgCallback callback)
{
    std::lock_guard<std::mutex> guard(m_cbLock);
    m_msgUser = user;
    m_msgCallback = callback;
}

void CRecChan::SetRecType(int recordType)
{
    if (m_recordType.exchange(recordType) != recordType)
        m_typeChanged = true;
}

void CRecChan::GetFileName(char* path)
{
    std::lock_guard<std::mutex> guard(m_pathLock);
    std::snprintf(path, 260, "%s", m_file ? m_path : "");
}

void CRecChan::PostMsg(int code)
{
    void* user;
    RecMsgCallback callback;
    {
        std::lock_guard<std::mutex> guard(m_cbLock);
        user = m_msgUser;
        callback = m_msgCallback;
    }
    if (user && callback)
        callback(code, 0, user);
}

void CRecChan::Tick()
{
    if (m_openCount.load() == 0) {
        WriteFrames(false, true);
        m_closed = true;
    } else {
        const uint64_t nowMs = WallMsNow();
        if (m_typeChanged.load() || (m_file && STO_IsDiskFull(m_root) == 1)) {
            RequestSplit();
        } else if (m_file && IsSplitDue(nowMs)) {
            RequestTimeSplit(nowMs);
        } else if (IsTickElapsed(m_flushTick, kFlushMs)) {
            WriteFrames(false, true);
            m_flushTick = GetTickCount();
        } else if (IsTickElapsed(m_driveCheckTick, kDriveCheckMs)) {
            if (m_file && STO_IsDiskPresent(m_root) == 0)
                RequestSplit();
            m_driveCheckTick = GetTickCount();
        }
    }
    WriteFrames(false, false);
    if (m_file && IsTickElapsed(m_fileInfoTick, kFileInfoMs)) {
        m_fileInfoTick = GetTickCount();
        SYSTEMTIME now{};
        GetLocalTime(&now);
        m_host->ReportFileInfo(m_deviceName, m_path, m_channel, m_openRecordType, m_fileStart, now, m_bytesWritten);
    }
}

void CRecChan::RequestSplit()
{
    WriteFrames(true, false);
    ++m_splitRequests;
}

// The split time passed: the queue is drained at every tick, so the first
// key frame that arrives after it begins the next file at once. A file
// still open kSplitKeyWaitMs after it got no key frame (or no frame): it
// is closed, and the next frame opens a file of its own.
void CRecChan::RequestTimeSplit(uint64_t nowMs)
{
    WriteFrames(false, true);
    ++m_splitRequests;
    UpdateSplitTime(); // the drain may have begun the next file
    if (m_file && nowMs >= m_splitAtMs && nowMs - m_splitAtMs >= kSplitKeyWaitMs)
        CloseFile();
}

bool CRecChan::IsSplitDue(uint64_t nowMs)
{
    UpdateSplitTime();
    return nowMs >= m_splitAtMs || nowMs < m_fileDayMs;
}

bool CRecChan::EndsFile(uint64_t arrivalMs, bool keyFrame)
{
    UpdateSplitTime();
    if (arrivalMs < m_fileDayMs) // the clock was set back to an earlier day
        return keyFrame;
    if (arrivalMs < m_splitAtMs)
        return false;
    return keyFrame || arrivalMs - m_splitAtMs >= kSplitKeyWaitMs;
}

// Minutes of the day, seconds ignored: a file started at 10:17:59 with 30
// split minutes splits at 10:47:00; one started at 23:50:00 at midnight.
void CRecChan::UpdateSplitTime()
{
    int minutes = m_host->GetSplitTime();
    // 0 or less would end a file at every key frame.
    if (minutes <= 0)
        minutes = kFallbackSplitMinutes;
    if (minutes == m_splitMinutes)
        return;
    m_splitMinutes = minutes;
    struct tm day {};
    day.tm_year = m_fileStart.wYear - 1900;
    day.tm_mon = m_fileStart.wMonth - 1;
    day.tm_mday = m_fileStart.wDay;
    day.tm_isdst = -1;
    struct tm split = day;
    const int minute = m_fileStart.wHour * 60 + m_fileStart.wMinute + std::min(minutes, 24 * 60);
    if (minute >= 24 * 60) {
        ++split.tm_mday;
    } else {
        split.tm_hour = minute / 60;
        split.tm_min = minute % 60;
    }
    m_fileDayMs = LocalMs(&day);
    m_splitAtMs = LocalMs(&split);
    if (m_fileDayMs == UINT64_MAX)
        m_fileDayMs = 0;
}

bool CRecChan::IsBufferFull()
{
    return m_queue.GetFreeSize() < kBatchFreeBytes || m_queue.GetFrameCount() >= kBatchFrames;
}

void CRecChan::WriteFrames(bool split, bool flush)
{
    if (!split && !flush && !IsBufferFull())
        return;
    uint32_t tag = 0;
    uint64_t time = 0;
    while (m_queue.PeekFrame(&tag, &time)) {
        if (split && tag == kTagKeyVideo) {
            CloseFile();
            split = false;
            m_typeChanged = false;
        }
        _tagFrameHead head{};
        uint64_t arrivalMs = 0;
        if (!m_queue.GetFrame(&head, m_copy.data(), kCopyBytes, &arrivalMs))
            break;
        // Whenever the writer takes it, a frame goes to the file of the
        // period it arrived in. The new file takes a changed record type
        // too, so that change needs no split of its own.
        if (m_file && EndsFile(arrivalMs, head.kind == kTagKeyVideo)) {
            CloseFile();
            split = false;
            m_typeChanged = false;
        }
        const uint64_t out = NextOutputTime(head.kind, head.timeStamp);
        if (!m_file)
            OpenFile(arrivalMs);
        if (m_file) {
            int frames = 0, kilobytes = 0;
            DXL_WriteRecFrame(m_file, m_copy.data(), head.length, head.kind, static_cast<uint32_t>(out),
                              static_cast<uint32_t>(out >> 32), &frames, &kilobytes);
            m_bytesWritten += head.length;
            m_fileHasFrames = true;
            m_fileLastArrivalMs = arrivalMs;
        }
    }
    if (split && m_splitRequests > kMaxSplitRequests) {
        CloseFile();
        GetLocalTime(&m_fileStart);
        m_typeChanged = false;
    }
}

uint64_t CRecChan::NextOutputTime(uint32_t tag, uint64_t frameTime)
{
    m_headTime = frameTime;
    const uint64_t out = CheckTimestamp(tag, frameTime);
    m_prevTime = m_headTime;
    return out;
}

uint64_t CRecChan::CheckTimestamp(uint32_t tag, uint64_t frameTime)
{
    if (tag != kTagKeyVideo && tag != kTagVideo)
        return m_outTime;
    if (frameTime >= m_outTime)
        m_outTime = frameTime;
    else if (frameTime > m_prevTime)
        m_outTime += frameTime - m_prevTime;
    else
        m_outTime += kDefaultStepUs;
    char line[128];
    std::snprintf(line, sizeof line, "CRecChan CheckTimestam: cur:%lld, checkTemp:%lld, FramType:%08x\n",
                  static_cast<long long>(frameTime), static_cast<long long>(m_outTime), tag);
    OutputDebugStringA(line);
    return m_outTime;
}

void CRecChan::OpenFile(uint64_t arrivalMs)
{
    IRecChanHost* manager = m_host;
    // A file starts when its first frame arrived, not when the writer took
    // it from the queue (up to the flush period later).
    m_fileStart = LocalTimeOfMs(arrivalMs);
    if (!manager->ChooseDisk(1, m_root, &m_root)) {
        if (!m_noDisk) {
            PostMsg(1);
            m_noDisk = true;
        }
        return;
    }
    const int recordType = m_recordType.load();
    const std::string folder = manager->MakeDayFolder(m_root, m_fileStart, m_deviceName);
    if (folder.empty())
        return;
    // A path the search could not hand on whole is never written (nor its
    // folders made): the host hears it once, and the next frames try again
    // (the root may change).
    char firstName[260] = {};
    DXL_MakeRecFileName(manager->GetMediaContext(), &m_fileStart, &m_fileStart, m_channel, recordType != 0 ? 1 : 0,
                        firstName);
    if (!RecPathFits(folder + firstName)) {
        if (!m_pathRefused) {
            PostMsg(2);
            m_pathRefused = true;
        }
        return;
    }
    CreatePathFolders(folder.c_str());
    // The end time is not known yet: the name carries the start twice until
    // the file is closed and renamed. A file of that name is never
    // overwritten (one of less than a second just before, one a crash left,
    // one another writer made a moment ago: the record file is created only
    // when none of its path is there): the name, the head and the reports
    // then take the next free second of the day.
    DXL_RECFILE file = nullptr;
    SYSTEMTIME start = m_fileStart;
    for (int i = 0; i < kNameTries && SameDate(start, m_fileStart); ++i, start = NextSecond(start)) {
        char name[260] = {};
        DXL_MakeRecFileName(manager->GetMediaContext(), &start, &start, m_channel, recordType != 0 ? 1 : 0, name);
        const std::string path = folder + name;
        if (path.size() >= sizeof m_path)
            return;
        {
            std::lock_guard<std::mutex> guard(m_pathLock);
            std::snprintf(m_path, sizeof m_path, "%s", path.c_str());
        }
        if (DXL_OpenRecFile(manager->GetMediaContext(), &file, path.c_str()) == 0 && file)
            break;
        file = nullptr;
        // A file of the name is there: the next second. A file that does
        // not open for any other reason is neither reported nor counted on
        // its root; the next frame taken tries again.
        if (!PathExists(path))
            return;
    }
    if (!file)
        return;
    m_fileStart = start;
    {
        std::lock_guard<std::mutex> guard(m_pathLock);
        m_file = file;
    }
    STO_SetDiskInUse(m_root, 1);
    if (m_noDisk || m_pathRefused) {
        PostMsg(0);
        m_noDisk = false;
        m_pathRefused = false;
    }
    m_openRecordType = recordType;
    m_bytesWritten = 0;
    m_fileHasFrames = false;
    m_splitMinutes = 0; // the split time follows the new start
    UpdateSplitTime();
    m_fileInfoTick = GetTickCount();
    manager->ReportFileInfo(m_deviceName, m_path, m_channel, m_openRecordType, m_fileStart, m_fileStart, 0);
}

void CRecChan::CloseFile()
{
    m_splitRequests = 0;
    if (!m_file)
        return;
    ClosedRecFile closed;
    closed.file = m_file;
    {
        std::lock_guard<std::mutex> guard(m_pathLock);
        m_file = nullptr;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    closed.end = FramesEndTime(now);
    closed.path = m_path;
    closed.finalPath = PathWithEndTime(closed.end);
    closed.deviceName = m_deviceName;
    closed.channel = m_channel;
    closed.recordType = m_openRecordType;
    closed.root = m_root;
    closed.start = m_fileStart;
    // The file's sync (the whole file onto the disk), its rename and its
    // report run on the host's closer threads: a slow disk holds up neither
    // this channel's queue nor any other's.
    m_host->FinishClosedFile(std::move(closed));
}

// When the file's last frame arrived, on the local clock (a frame that
// waits for the next file does not count); never before the file's start
// nor after its close.
SYSTEMTIME CRecChan::FramesEndTime(const SYSTEMTIME& closed) const
{
    const int64_t start = SystemTimeToTime64(&m_fileStart);
    const int64_t last = SystemTimeToTime64(&closed);
    int64_t end = m_fileHasFrames ? static_cast<int64_t>(m_fileLastArrivalMs / 1000) : start;
    end = std::max(start, std::min(end, std::max(start, last)));
    SYSTEMTIME out{};
    if (!Time64ToSystemTime(end, &out))
        return m_fileStart;
    return out;
}

// A closed file is named with the start and end times of its frames, in
// the folder it was written in.
std::string CRecChan::PathWithEndTime(const SYSTEMTIME& end) const
{
    char name[260] = {};
    if (DXL_MakeRecFileName(m_host->GetMediaContext(), &m_fileStart, &end, m_channel, m_openRecordType != 0 ? 1 : 0,
                            name) != 0)
        return {};
    const std::string oldPath = m_path;
    const size_t slash = oldPath.find_last_of('/');
    std::string newPath = oldPath.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
    if (newPath.size() >= sizeof m_path)
        return {};
    return newPath;
}
