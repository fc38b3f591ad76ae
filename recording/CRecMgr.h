// The record manager: one per process, created on first use and deleted
// by IREC_UnInitialize. It keeps the split minutes, the media context of
// the live-video library, the record root folder, the thread pool that
// runs the recording channels, the channel map, the manager thread that
// reaps closed channels every 100 ms (and sleeps while there are no
// channels) and the closer that syncs, renames and reports the files the
// channels close. At each start a task of the pool names the files a
// client left open (a crash, a kill) from their frames (CRecRecovery.h);
// the task leaves the pool once it has walked every root.
//
// Handles: a record handle is a CRecChan* of the channel map. Only handles
// in the map are live; the exports check a handle under the handle lock
// (shared) and keep it for the whole call, and a channel is deleted only
// under the same lock (exclusive), so a reaped handle is never used.
//
// Threads: GetInstance, HasInstance and ReleaseInstance are safe from any
// thread (CSingletonSlot.h); Start, Stop and the setters come from the
// host's threads one at a time (the interface's lock serialises them);
// OpenChannel and the handle checks from any host thread; ChooseDisk,
// MakeDayFolder and FinishClosedFile from the pool threads, ReportFileInfo
// from the pool and the closer threads.
#pragma once

#include "base/WinTypes.h"
#include "common/CBaseThread.h"
#include "platform/ravlin/Ravlin.h"
#include "recording/CRecFileCloser.h"
#include "recording/IRecChanHost.h"
#include "recording/include/Ostrana.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

class CRecChan;
class CRecRecovery;

class CRecMgr : public IRecChanHost {
public:
    static CRecMgr* GetInstance();
    static void ReleaseInstance();
    // True while an instance exists.
    static bool HasInstance();

    virtual ~CRecMgr();

    int GetSplitTime() const override { return m_splitMinutes.load(); }
    void SetSplitTime(int minutes) { m_splitMinutes = minutes; }
    void* GetMediaContext() const override { return m_mediaContext; }
    bool IsStarted() const { return m_thread.IsRunning(); }

    // Keeps the media context, initialises the disk manager with its
    // settings folder (ending in "/"), starts the pool of 16 threads, the
    // manager thread and the recovery of files left open. False when it
    // runs already.
    bool Start(void* mediaContext, const std::string& settingsFolder);
    // As Start with the disk manager's own values and one root folder.
    bool StartEx(void* mediaContext, int splitMinutes, const int values[5], const char* rootFolder);
    // Stops the manager thread (which drains the channels for at most
    // 3000 ms, then deletes the rest), the pool, the closer (once every
    // closed file is on the disk and renamed) and the disk manager.
    void Stop();

    // The channel of (device name, channel), made when there is none; its
    // open count is raised. Null when the manager does not run.
    CRecChan* OpenChannel(const char* deviceName, int deviceId, int channel, int recordType);
    // The handle lock: exports hold it shared while they use a handle.
    std::shared_mutex& HandleLock() { return m_lock; }
    // Whether the handle is a channel of the map; call with HandleLock held.
    bool IsLiveHandle(const void* handle) const;
    size_t ChannelCount();
    // The rows of the recording list: one per channel in key order.
    struct ChannelRow {
        std::string deviceName;
        int channel;
        int statusFlag;
        int recordType;
        std::string path;
    };
    std::vector<ChannelRow> FillInfoList();

    // The recording root for a new file (mode 1), from the current one. 1
    // with *chosen; 0 when no root can take a file, in which case the disk
    // manager is not asked again for 10000 ms.
    int ChooseDisk(int mode, int current, int* chosen) override;
    // "<root><record root>YYYY-MM-DD/<device>/"; empty for an unknown root.
    std::string MakeDayFolder(int root, const SYSTEMTIME& date, const char* deviceName) const override;
    void SetFileInfoCB(void* user, RecFileInfoCallback callback);
    void ReportFileInfo(const char* deviceName, const char* path, int channel, int recordType, const SYSTEMTIME& start,
                        const SYSTEMTIME& end, int fileSize) override;
    // Queued for the closer's threads while the manager runs; finished on
    // the caller's thread otherwise.
    void FinishClosedFile(ClosedRecFile closed) override { m_closer.Finish(std::move(closed)); }
    // Closed files not yet on the disk and renamed.
    size_t PendingClosedFiles() { return m_closer.Pending(); }

    // One reaping pass (the manager thread's; tests call it directly).
    void ReapClosedChannels();
    // Whether the start's recovery of files left open still walks.
    bool IsRecovering() const;

private:
    CRecMgr() = default;
    bool StartPool();
    uint32_t ManagerLoop();
    // The manager's wait between two reaping passes: kManagerPeriodMs, or
    // while idle (no channels) until a channel opens; either ends early
    // when the manager stops. True when it stops.
    bool WaitManagerTurn(bool idle);
    // Adds the walk of every root's record folder to the pool.
    void StartRecovery();
    void DeleteAllChannels();

    std::atomic<int> m_splitMinutes{30};
    void* m_mediaContext = nullptr;
    std::string m_recordRoot = "/ZUQ_MEDIA/RECORD/";
    TD_POOL m_pool = nullptr;
    // Shared by every channel: no root could take a file at this tick.
    std::mutex m_diskLock; // guards the two fields below
    bool m_noDisk = false;
    DWORD m_noDiskTick = 0;
    CBaseThread m_thread;
    std::mutex m_turnLock; // guards the two fields below; taken after m_lock
    std::condition_variable m_turn;
    bool m_turnStop = false;                  // Stop was called: the manager ends its loop
    bool m_channelAdded = false;              // a channel opened since the manager's last wait
    std::unique_ptr<CRecRecovery> m_recovery; // a task of m_pool while it runs
    std::shared_mutex m_lock;                 // guards m_channels; exclusive to add or delete
    std::map<std::string, CRecChan*> m_channels;
    std::mutex m_infoLock; // guards the file-information callback
    void* m_infoUser = nullptr;
    RecFileInfoCallback m_infoCallback = nullptr;
    // Last: its threads report through the callback above until they end.
    CRecFileCloser m_closer{*this};
};
