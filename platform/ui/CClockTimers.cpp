/*
 * Keeps each timer's period and arming tick in a map by id; Poll compares them with the current
 * tick and calls the one shared handler with each due id.
 */
#include "platform/ui/CClockTimers.h"

#include "base/TickClock.h"

#include <vector>

void CClockTimers::SetTimer(UINT id, DWORD periodMs)
{
    m_timers[id] = Timer{periodMs, GetTickCount()};
}

void CClockTimers::KillTimer(UINT id)
{
    m_timers.erase(id);
}

DWORD CClockTimers::GetPeriod(UINT id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : it->second.periodMs;
}

int CClockTimers::Poll()
{
    const DWORD now = GetTickCount();
    // Due ids are collected first because a handler may change m_timers, which would invalidate a
    // running iteration.
    std::vector<UINT> due;
    for (const auto& [id, timer] : m_timers) {
        // Unsigned difference: correct across the counter's wrap.
        if (static_cast<DWORD>(now - timer.armedAt) >= timer.periodMs)
            due.push_back(id);
    }
    int fired = 0;
    for (UINT id : due) {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            continue; // killed by an earlier handler
        // Set before the handler runs, so a re-arm or kill made there stands.
        it->second.armedAt = now;
        ++fired;
        m_handler(id);
    }
    return fired;
}
