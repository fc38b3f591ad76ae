/*
 * Keeps a list of recordings and works out each deadline from tick differences, not from a stored
 * end time. Add restarts a countdown; MsUntilNext and TakeExpired both judge by Remaining, so a
 * wait of 0 means TakeExpired at the same tick returns something.
 */
#include "client/session/CLinkedRecordings.h"

#include <algorithm>

namespace {
uint64_t DurationMs(int seconds)
{
    // Widened before multiplying: 5,000,000 seconds make 5,000,000,000 ms, beyond 32 bits. Zero or
    // negative seconds are due at once.
    return seconds > 0 ? static_cast<uint64_t>(seconds) * 1000u : 0u;
}
} // namespace

void CLinkedRecordings::Add(int deviceId, int channel, int stream, int seconds, DWORD now)
{
    DWORD first = now;
    for (const Entry& e : m_entries)
        if (e.deviceId == deviceId && e.channel == channel && e.stream == stream)
            first = e.firstTick;
    // Keeps one entry per key; firstTick had to be read before this erases it.
    Remove(deviceId, channel, stream);
    m_entries.push_back(Entry{deviceId, channel, stream, seconds, now, first});
}

int CLinkedRecordings::SecondsRun(const Entry& entry, DWORD now)
{
    // From 0xFFFFFF00 to 0x300 the unsigned difference is 1024 ms, so 1 second.
    return static_cast<int>(static_cast<DWORD>(now - entry.firstTick) / 1000u); // across the wrap
}

DWORD CLinkedRecordings::Remaining(const Entry& entry, DWORD now)
{
    const uint64_t elapsed = static_cast<DWORD>(now - entry.startTick); // across the wrap
    const uint64_t duration = DurationMs(entry.seconds);
    if (elapsed >= duration)
        return 0;
    const uint64_t left = duration - elapsed;
    // Capped below INFINITE, which MsUntilNext reserves for an empty list.
    return left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
}

std::vector<CLinkedRecordings::Entry> CLinkedRecordings::TakeExpired(DWORD now)
{
    std::vector<Entry> expired;
    // Running entries move to the front; both groups keep their order.
    auto it = std::stable_partition(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& e) { return Remaining(e, now) != 0; });
    expired.assign(it, m_entries.end());
    m_entries.erase(it, m_entries.end());
    return expired;
}

DWORD CLinkedRecordings::MsUntilNext(DWORD now) const
{
    DWORD next = INFINITE;
    for (const Entry& entry : m_entries)
        next = std::min(next, Remaining(entry, now));
    return next;
}

void CLinkedRecordings::Remove(int deviceId, int channel, int stream)
{
    std::erase_if(m_entries,
                  [&](const Entry& e) { return e.deviceId == deviceId && e.channel == channel && e.stream == stream; });
}

bool CLinkedRecordings::Contains(int deviceId, int channel, int stream) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.deviceId == deviceId && e.channel == channel && e.stream == stream;
    });
}
