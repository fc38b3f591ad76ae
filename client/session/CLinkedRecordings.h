// The deadlines of alarm-linked local recordings: one per recording (device,
// channel, stream), so every linked recording, every channel of a
// multi-channel alarm included, ends when its own seconds have run out.
// Ticks are GetTickCount() values; differences are taken across the
// counter's wrap. User-interface thread only.
#pragma once

#include "base/WinTypes.h"

#include <vector>

class CLinkedRecordings {
public:
    // At most this many recordings run at a time (the local recording
    // registry's count is checked before each start).
    static constexpr int kMaxRecordings = 64;

    struct Entry {
        int deviceId;
        int channel;
        int stream;
        int seconds;
        DWORD startTick; // where the seconds count from (the last alarm)
        DWORD firstTick; // when the recording began
    };

    // Remembers a recording that runs for seconds from now; a recording
    // already remembered gets the new seconds counted from now and keeps
    // when it began.
    void Add(int deviceId, int channel, int stream, int seconds, DWORD now);
    // Takes out every recording whose seconds have run out at now.
    std::vector<Entry> TakeExpired(DWORD now);
    // Milliseconds from now until the next deadline; 0 when one is due,
    // and INFINITE when nothing is remembered.
    DWORD MsUntilNext(DWORD now) const;
    void Remove(int deviceId, int channel, int stream);
    int Count() const { return static_cast<int>(m_entries.size()); }
    bool Contains(int deviceId, int channel, int stream) const;
    // The whole seconds a recording ran from its beginning to now.
    static int SecondsRun(const Entry& entry, DWORD now);

private:
    static DWORD Remaining(const Entry& entry, DWORD now);
    std::vector<Entry> m_entries;
};
