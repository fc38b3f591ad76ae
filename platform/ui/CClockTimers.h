// Window timers that run on the injectable clock (TickClock.h).
//
// A window arms timers by id and period as with SetTimer; Poll() calls the
// handler of every timer whose period has passed since it was armed or last
// fired, comparing GetTickCount() values across the counter's wrap. The
// window polls from a short real Qt timer, and tests advance a CFakeClock
// and poll, so a 10 s period runs in no time.
//
// User-interface thread only. A handler may arm or kill timers, its own
// included.
#pragma once

#include "base/WinTypes.h"

#include <functional>
#include <map>

class CClockTimers {
public:
    using Handler = std::function<void(UINT id)>;

    explicit CClockTimers(Handler handler) : m_handler(std::move(handler)) {}

    // Arms (or re-arms) timer id with a period in ms, counted from now.
    void SetTimer(UINT id, DWORD periodMs);
    void KillTimer(UINT id);
    void KillAll() { m_timers.clear(); }
    bool IsArmed(UINT id) const { return m_timers.count(id) != 0; }
    // The period of an armed timer; 0 when not armed.
    DWORD GetPeriod(UINT id) const;

    // Fires every due timer once, in id order; returns how many fired. A
    // timer late by several periods fires once and is re-armed from now.
    int Poll();

private:
    struct Timer {
        DWORD periodMs;
        DWORD armedAt;
    };
    Handler m_handler;
    std::map<UINT, Timer> m_timers;
};
