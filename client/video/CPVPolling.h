// The polling player of a video cell: shows the channels of one channel
// group one after another, each live (sub-stream) for POLLING seconds, in a
// cycle, on a worker thread of its own.
//
// States: not started, or started with its worker running; StopPolling is
// the only way back and joins the worker, so the decoder and the stream are
// released before it returns.
//
// Threads and locks: the worker opens and leaves streams (the registry) on
// its own thread and never holds the list lock while it does, nor while it
// waits; the user-interface thread changes the list under the list lock,
// starts and stops the worker and reads the current entry. Titles and
// texts for the cell's windows are posted from the worker, never waited
// for, so StopPolling may join without a time-out.
#pragma once

#include "client/video/CPVPlay.h"
#include "client/video/IChannelGroupSource.h"
#include "common/CBaseThread.h"
#include "common/CMutexLock.h"

#include <atomic>
#include <string>
#include <vector>

class CPVPolling : public CPVPlay {
public:
    static constexpr DWORD kStepMs = 200;

    CPVPolling(const CClientModel& model, const CLiveMedia& media) : CPVPlay(model, media) {}
    ~CPVPolling() override;

    // Replaces the entries with the video channels of the group (none when
    // it does not exist), keeps the name and starts polling. The caller has
    // stopped the cell's players before. 1.
    int StartGroup(const std::string& groupName);
    // 0 when already started or without a group name; else starts the worker, 1.
    int StartPolling();
    // 0 when not started; else joins the worker, releases the decoder and
    // empties the group name; 1.
    int StopPolling();
    int Stop() override
    {
        StopPolling();
        return 1;
    }
    void AddEntry(const _tagPollEntry& entry, const std::string& groupName);
    void RemoveEntry(int index, const std::string& groupName);
    // 1 when the group holds no entry at all or no longer exists.
    int IsGroupEmpty();
    int HasGroup() const { return m_groupName.empty() ? 0 : 1; }
    bool IsStarted() const { return m_started != 0; }
    const std::string& GetGroupName() const { return m_groupName; }
    int GetChannel(int* deviceId, int* channel) override;
    void AddPollingMenuItems(QMenu* menu, int* position);
    // The entries, a copy under the list lock (tests, the menu).
    std::vector<_tagPollEntry> Entries();
    // The number of channels opened since the start (tests).
    int OpenCount() const { return m_openCount.load(); }

private:
    uint32_t PollThread();
    // The title of the cell, posted to it from the worker.
    void PostTitle(const std::string& title, const std::string& tip);

    CMutexLock m_listLock; // guards m_entries, m_nextIndex, m_advanceNow
    std::vector<_tagPollEntry> m_entries;
    std::atomic<int> m_currentDevice{0}, m_currentChannel{0};
    CBaseThread m_worker;
    int m_started = 0;
    std::string m_groupName; // written only while no worker runs
    int m_nextIndex = 0;
    int m_advanceNow = 0;
    int m_idleShown = 0; // the worker's own
    std::atomic<int> m_openCount{0};
};
