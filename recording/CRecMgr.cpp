/*
 * Keeps the table of recording channels and the machinery around them: the disk manager, the
 * writer pool, the threads that finish closed files and the walk that recovers old ones. StartPool
 * brings these up and Stop takes them down in a fixed order. In between, OpenChannel puts a
 * channel into the table and the pool, and one manager thread deletes it once it is unreferenced
 * and closed. The channels call back for a disk, a day folder and the file report. The channel
 * table, the manager's wake flags, the disk state and the report callback each have their own
 * lock.
 */
#include "recording/CRecMgr.h"

#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "common/CSingletonSlot.h"
#include "platform/stordel/Stordel.h"
#include "recording/CRecChan.h"
#include "recording/CRecRecovery.h"
#include "recording/RecPaths.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

CSingletonSlot<CRecMgr> g_instance;
// While channels are open the manager looks for closed ones this often;
// without channels it sleeps until one opens or the manager stops.
constexpr DWORD kManagerPeriodMs = 100;
constexpr DWORD kDrainMs = 3000;
// After a search that found no disk, requests within this time are refused without a new search.
constexpr DWORD kNoDiskRetryMs = 10000;
constexpr int kPoolThreads = 16;

} // namespace

CRecMgr* CRecMgr::GetInstance()
{
    return g_instance.Get([] { return new CRecMgr(); });
}

void CRecMgr::ReleaseInstance()
{
    g_instance.Release();
}

bool CRecMgr::HasInstance()
{
    return g_instance.Has();
}

IRecChanHost* IRecChanHost::Instance()
{
    return CRecMgr::GetInstance();
}

CRecMgr::~CRecMgr()
{
    Stop();
}

bool CRecMgr::Start(void* mediaContext, const std::string& settingsFolder)
{
    if (m_thread.IsRunning())
        return false;
    m_mediaContext = mediaContext;
    STO_SetRootPath(m_recordRoot.c_str());
    STO_SetMaxRootBytes(kMaxRecPathBytes - RecPathTailBytes(m_recordRoot));
    STO_Initialize(settingsFolder.c_str());
    return StartPool();
}

bool CRecMgr::StartEx(void* mediaContext, int splitMinutes, const int values[5], const char* rootFolder)
{
    if (m_thread.IsRunning())
        return false;
    m_mediaContext = mediaContext;
    STO_SetMaxRootBytes(kMaxRecPathBytes - RecPathTailBytes(m_recordRoot));
    STO_InitializeEx(values[0], values[1], values[2], values[3], values[4], rootFolder);
    m_splitMinutes = splitMinutes;
    return StartPool();
}

// The turn flags are reset before the manager thread starts, because a stop flag left from an
// earlier run would end its loop at once. If that thread does not start, the pool stays up and
// Stop still takes it down, as Stop goes by m_pool and not by the thread.
bool CRecMgr::StartPool()
{
    TP_StartUp();
    m_closer.Start();
    m_pool = TD_StartThrdPool(kPoolThreads);
    {
        std::lock_guard<std::mutex> guard(m_turnLock);
        m_turnStop = false;
        m_channelAdded = false;
    }
    if (!m_thread.StartThread([this] { return ManagerLoop(); }))
        return false;
    StartRecovery();
    return true;
}

// The order matters: the manager thread ends first, so nothing else reaps channels; channels and
// recovery leave the pool before it is stopped; the closer outlives the channels that hand it
// files, and the disk manager outlives the closer, which still frees roots in it. A second call
// finds m_pool null and returns.
void CRecMgr::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_turnLock);
        m_turnStop = true;
    }
    m_turn.notify_all();
    m_thread.StopThread(INFINITE);
    if (!m_pool)
        return;
    DeleteAllChannels(); // a manager thread that never ran left them
    if (m_recovery) {
        // Waits for a slice that runs; a walk that ended has left the pool.
        TD_DelTPThread(m_pool, m_recovery.get());
        m_recovery.reset();
    }
    TD_StopThrdPool(m_pool);
    m_pool = nullptr;
    // Every closed file is on the disk and named before the disk manager
    // goes and before a shut-down of the client goes on.
    m_closer.Stop();
    TP_CleanUp();
    STO_UnInitialize();
}

uint32_t CRecMgr::ManagerLoop()
{
    while (!WaitManagerTurn(ChannelCount() == 0))
        ReapClosedChannels();
    // Channels still open get up to 3 s to flush after their last close.
    const DWORD stopTick = GetTickCount();
    while (ChannelCount() != 0 && !IsTickElapsed(stopTick, kDrainMs)) {
        ReapClosedChannels();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    DeleteAllChannels();
    return 0;
}

// Returns true when the manager is to stop. The channel count was read before this lock was taken,
// so a channel may open in between; m_channelAdded is then already set and even the untimed wait
// returns at once.
bool CRecMgr::WaitManagerTurn(bool idle)
{
    std::unique_lock<std::mutex> lock(m_turnLock);
    const auto woken = [this] { return m_turnStop || m_channelAdded; };
    if (idle)
        m_turn.wait(lock, woken);
    else
        m_turn.wait_for(lock, std::chrono::milliseconds(kManagerPeriodMs), woken);
    m_channelAdded = false;
    return m_turnStop;
}

void CRecMgr::StartRecovery()
{
    std::vector<std::string> folders;
    const int roots = static_cast<int>(STO_GetRoots().size());
    for (int root = 0; root < roots; ++root) {
        const std::string base = STO_GetRootFolder(root);
        if (!base.empty()) // the root ends in "/" and the record root begins with one
            folders.push_back(base.substr(0, base.size() - 1) + m_recordRoot);
    }
    m_recovery = std::make_unique<CRecRecovery>(m_mediaContext);
    m_recovery->Begin(folders);
    TD_AddTPThread(m_pool, m_recovery.get());
}

bool CRecMgr::IsRecovering() const
{
    return m_recovery && m_recovery->IsWalking();
}

// The table stays locked exclusively from the check to the erase, so OpenChannel cannot hand out a
// channel that is about to be deleted. A channel leaves the pool before its delete, or a tick
// could run on freed memory.
void CRecMgr::ReapClosedChannels()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        CRecChan* channel = it->second;
        if (channel->OpenCount() > 0 || !channel->IsClosed()) {
            ++it;
            continue;
        }
        TD_DelTPThread(m_pool, channel);
        delete channel;
        it = m_channels.erase(it);
    }
}

// Open counts are not looked at: a handle still held is dead afterwards, and IsLiveHandle no
// longer finds it.
void CRecMgr::DeleteAllChannels()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    for (auto& [key, channel] : m_channels) {
        TD_DelTPThread(m_pool, channel);
        delete channel;
    }
    m_channels.clear();
}

size_t CRecMgr::ChannelCount()
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_channels.size();
}

// Opening the same device name and channel again shares the first object, so the later deviceId
// and recordType are ignored. Device "cam" with channel 2 has the key "cam-2".
CRecChan* CRecMgr::OpenChannel(const char* deviceName, int deviceId, int channel, int recordType)
{
    if (!m_pool)
        return nullptr;
    // The name as the channel keeps it (cut between whole characters).
    const std::string key = RecDeviceName(deviceName) + "-" + std::to_string(channel);
    std::unique_lock<std::shared_mutex> lock(m_lock);
    auto it = m_channels.find(key);
    if (it != m_channels.end()) {
        it->second->AddRef();
        return it->second;
    }
    auto* created = new CRecChan(deviceName, deviceId, channel, recordType);
    created->AddRef();
    TD_AddTPThread(m_pool, created);
    m_channels.emplace(key, created);
    {
        // m_turnLock is taken inside m_lock here, so no code may take m_lock while holding
        // m_turnLock.
        std::lock_guard<std::mutex> guard(m_turnLock);
        m_channelAdded = true; // a manager without channels sleeps until now
    }
    m_turn.notify_one();
    return created;
}

// Takes no lock, so the caller must hold m_lock. Only addresses are compared, so a stale handle
// can be asked about.
bool CRecMgr::IsLiveHandle(const void* handle) const
{
    if (!handle)
        return false;
    for (const auto& [key, channel] : m_channels)
        if (channel == handle)
            return true;
    return false;
}

std::vector<CRecMgr::ChannelRow> CRecMgr::FillInfoList()
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    std::vector<ChannelRow> rows;
    for (const auto& [key, channel] : m_channels) {
        char path[260];
        channel->GetFileName(path);
        rows.push_back({channel->DeviceName(), channel->Channel(), channel->StatusFlag(), channel->RecordType(), path});
    }
    return rows;
}

// Returns 1 with a disk, 0 without. After a failure at tick 5000, a call at 12000 returns 0 at
// once and leaves chosen untouched. The search runs outside m_diskLock, so callers don't wait for
// each other's search here.
int CRecMgr::ChooseDisk(int mode, int current, int* chosen)
{
    {
        std::lock_guard<std::mutex> guard(m_diskLock);
        if (m_noDisk && !IsTickElapsed(m_noDiskTick, kNoDiskRetryMs))
            return 0;
    }
    const int failed = STO_ChooseDisk(mode, current, chosen);
    std::lock_guard<std::mutex> guard(m_diskLock);
    if (failed == 1) {
        m_noDisk = true;
        m_noDiskTick = GetTickCount();
        return 0;
    }
    m_noDisk = false;
    return 1;
}

std::string CRecMgr::MakeDayFolder(int root, const SYSTEMTIME& date, const char* deviceName) const
{
    const std::string base = STO_GetRootFolder(root);
    // An empty root would make size() - 1 wrap around below.
    if (base.empty())
        return {};
    char day[16];
    std::snprintf(day, sizeof day, "%04u-%02u-%02u", date.wYear % 10000u, date.wMonth % 100u, date.wDay % 100u);
    // The root ends in "/" and the record root begins with one.
    // The device folder keeps to the bytes the path's length was counted
    // with (RecPathTailBytes).
    return base.substr(0, base.size() - 1) + m_recordRoot + day + "/" +
           CleanPathComponent(deviceName ? deviceName : "", kMaxRecDeviceNameBytes) + "/";
}

void CRecMgr::SetFileInfoCB(void* user, RecFileInfoCallback callback)
{
    std::lock_guard<std::mutex> guard(m_infoLock);
    m_infoUser = user;
    m_infoCallback = callback;
}

// A null user suppresses the report just as a null callback does. The pair is copied and called
// without the lock, so the callback may itself call SetFileInfoCB, but a replaced callback can
// still be running after that returns. Closer threads may report at the same time.
void CRecMgr::ReportFileInfo(const char* deviceName, const char* path, int channel, int recordType,
                             const SYSTEMTIME& start, const SYSTEMTIME& end, int fileSize)
{
    void* user;
    RecFileInfoCallback callback;
    {
        std::lock_guard<std::mutex> guard(m_infoLock);
        user = m_infoUser;
        callback = m_infoCallback;
    }
    if (!user || !callback)
        return;
    char month[32], startText[32], endText[32];
    std::snprintf(month, sizeof month, "%04u%02u", start.wYear % 10000u, start.wMonth % 100u);
    std::snprintf(startText, sizeof startText, "%4u-%02u-%02u %02u:%02u:%02u", start.wYear % 10000u,
                  start.wMonth % 100u, start.wDay % 100u, start.wHour % 100u, start.wMinute % 100u,
                  start.wSecond % 100u);
    std::snprintf(endText, sizeof endText, "%4u-%02u-%02u %02u:%02u:%02u", end.wYear % 10000u, end.wMonth % 100u,
                  end.wDay % 100u, end.wHour % 100u, end.wMinute % 100u, end.wSecond % 100u);
    callback(month, deviceName, path, channel, recordType, startText, endText, fileSize, user);
}
