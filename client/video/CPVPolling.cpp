/*
 * Shows the channels of a group in turn, one decoder and one sub-stream at a time, on a worker
 * thread. StartGroup fetches the entries, keeps the name and starts PollThread, which closes the
 * previous channel, picks the next entry under m_listLock, opens it, posts the title and waits in
 * short steps. AddEntry and RemoveEntry change the list while it runs, and m_nextIndex and
 * m_advanceNow carry the effect to the worker. StopPolling joins the worker before it touches the
 * decoder or the name.
 */
#include "client/video/CPVPolling.h"

#include "base/TickClock.h"
#include "client/core/CZuqClientApp.h"
#include "client/video/IPVCell.h"
#include "client/video/ViewCommandIds.h"
#include "common/CAutoLock.h"

#include <QMenu>

#include <atomic>
#include <utility>

namespace {

std::atomic<IChannelGroupSource*> g_groupSource{nullptr};

} // namespace

void SetChannelGroupSource(IChannelGroupSource* source)
{
    g_groupSource = source;
}

IChannelGroupSource* GetChannelGroupSource()
{
    return g_groupSource.load();
}

CPVPolling::~CPVPolling()
{
    // Needed here and not only in the base class: the worker uses this class's list and counters,
    // which are gone by the time the base destructor runs.
    StopPolling();
}

int CPVPolling::StartGroup(const std::string& groupName)
{
    std::vector<_tagPollEntry> channels;
    int count = 0;
    // Read once into a local, so the pointer tested is the one called. Without a source the list
    // is empty and the worker shows just the group name.
    if (IChannelGroupSource* source = GetChannelGroupSource())
        source->GetGroupChannels(groupName, &channels, &count);
    {
        CAutoLock lock(&m_listLock);
        m_entries = std::move(channels);
    }
    // Set before the start, because StartPolling refuses an empty name and the worker copies the
    // name as it begins.
    m_groupName = groupName;
    StartPolling();
    return 1;
}

int CPVPolling::StartPolling()
{
    if (m_started || m_groupName.empty())
        return 0;
    m_started = 1;
    {
        CAutoLock lock(&m_listLock);
        m_nextIndex = 0;
        m_advanceNow = 0;
    }
    m_idleShown = 0;
    m_worker.StartThread([this] { return PollThread(); });
    return 1;
}

int CPVPolling::StopPolling()
{
    if (!m_started)
        return 0;
    // The worker never waits for the user-interface thread (its texts are
    // posted), so the join cannot deadlock.
    m_worker.StopThread(INFINITE);
    // The worker's loop can end with a channel still open, so its decoder and stream are released
    // here, after the join.
    DestroyDecoder();
    m_started = 0;
    m_idleShown = 0;
    m_soundOn = 0;
    // With the name gone StartPolling returns 0 until StartGroup supplies a new one.
    m_groupName.clear();
    return 1;
}

void CPVPolling::AddEntry(const _tagPollEntry& entry, const std::string& groupName)
{
    if (groupName != m_groupName)
        return;
    CAutoLock lock(&m_listLock);
    // If a single channel was on show past its time, the second entry lets the worker move on at
    // its next step.
    m_entries.push_back(entry);
}

void CPVPolling::RemoveEntry(int index, const std::string& groupName)
{
    if (groupName != m_groupName)
        return;
    CAutoLock lock(&m_listLock);
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    m_entries.erase(m_entries.begin() + index);
    // m_nextIndex is one past the entry on show. With A, B, C and B on show it is 2: removing A
    // makes it 1, still pointing to C; removing B also makes it 1 and ends B's turn. Removing C
    // leaves it at 2, which the worker wraps to 0.
    if (m_nextIndex > index) {
        // The entry on show was removed: the next one comes at once.
        if (m_nextIndex == index + 1)
            m_advanceNow = 1;
        --m_nextIndex;
    }
}

int CPVPolling::IsGroupEmpty()
{
    IChannelGroupSource* source = GetChannelGroupSource();
    std::vector<_tagPollEntry> channels;
    int count = 0;
    // Asks the source, not the worker's list; no source or a failed lookup counts as empty.
    if (!source || !source->GetGroupChannels(m_groupName, &channels, &count))
        return 1;
    return count == 0 ? 1 : 0;
}

std::vector<_tagPollEntry> CPVPolling::Entries()
{
    CAutoLock lock(&m_listLock);
    return m_entries;
}

int CPVPolling::GetChannel(int* deviceId, int* channel)
{
    // Atomic, as the worker writes them. The result is 1 even before a first channel, when both
    // values are 0.
    if (deviceId)
        *deviceId = m_currentDevice.load();
    if (channel)
        *channel = m_currentChannel.load();
    return 1;
}

void CPVPolling::AddPollingMenuItems(QMenu* menu, int* position)
{
    if (!menu || !position)
        return;
    if (m_started) {
        InsertMenuItem(menu, position, viewcmd::kPolling, 16010);
        if (m_soundOn)
            InsertMenuItem(menu, position, viewcmd::kSoundOff, 16012);
        else
            InsertMenuItem(menu, position, viewcmd::kSoundOn, 16011);
    } else if (!m_groupName.empty()) {
        InsertMenuItem(menu, position, viewcmd::kPolling, 16009);
    }
}

void CPVPolling::PostTitle(const std::string& title, const std::string& tip)
{
    if (!m_cell)
        return;
    m_cell->GetPostTarget().Post(PlayerTitle{this, title, tip});
}

uint32_t CPVPolling::PollThread()
{
    const std::string groupName = m_groupName;
    while (!m_worker.WaitStopEvent(0)) {
        // The previous entry's stream is left.
        DestroyDecoder();
        SetStream(0, 0, 0);
        _tagPollEntry entry;
        {
            CAutoLock lock(&m_listLock);
            const int n = static_cast<int>(m_entries.size());
            if (n > 0) {
                if (m_nextIndex < 0 || m_nextIndex >= n)
                    m_nextIndex = 0;
                m_advanceNow = 0;
                entry = m_entries[m_nextIndex++];
            } else {
                entry.deviceId = -1;
            }
        }
        if (entry.deviceId == -1) {
            // Nothing to show: the group's name as the title, waiting
            // outside the list lock.
            if (!m_idleShown) {
                PostTitle(" " + groupName + " ", std::string());
                m_idleShown = 1;
            }
            // An entry added meanwhile is picked up within one step of 200 ms.
            m_worker.WaitStopEvent(kStepMs);
            continue;
        }
        m_currentDevice = entry.deviceId;
        m_currentChannel = entry.channel;
        SetStream(entry.deviceId, entry.channel, 0);
        // Every polled channel plays its sub-stream. Its time on screen
        // counts from its opening, taken before the opening is counted, so
        // whoever sees the count sees a time that has already begun.
        const bool opened = Open(entry.deviceId, entry.channel, 1);
        const DWORD start = GetTickCount();
        // An entry that fails to open is not counted, but still takes its full turn; for an
        // unknown device the title is empty.
        if (opened)
            ++m_openCount;
        std::string title, tip;
        MakeTitleInfo(entry.deviceId, entry.channel, groupName, &title, &tip);
        PostTitle(title, tip);
        m_idleShown = 0;
        if (m_worker.WaitStopEvent(kStepMs))
            continue;
        for (;;) {
            bool done = false;
            {
                CAutoLock lock(&m_listLock);
                // A lone entry stays open instead of being reopened each period. Otherwise a
                // setting of 5 ends the turn at the first step after 5000 ms, and a negative one
                // counts as 0. The setting is read at each step, so a change reaches the channel
                // on show.
                done = m_advanceNow != 0 ||
                       (m_entries.size() != 1 &&
                        IsTickElapsed(start, static_cast<DWORD>(std::max(theApp.GetPolling(), 0)) * 1000u));
            }
            if (done || m_worker.WaitStopEvent(kStepMs))
                break;
        }
    }
    return 0;
}
