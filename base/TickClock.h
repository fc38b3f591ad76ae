// The tick counter and "now", behind one process-wide injectable clock.
//
// Every time-out, poll period and time-of-day of the system reads the clock
// through these functions, so tests can swap in a CFakeClock and run a 300 s
// poll or a 60 s silence in milliseconds. Workers still wait on their stop
// event with short real waits and compare ticks between waits.
#pragma once

#include "base/WinTypes.h"

#include <atomic>
#include <cstdint>

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start, never going backwards.
    virtual uint64_t SteadyMs() = 0;
    // Seconds since 1970 (UTC) of the wall clock.
    virtual int64_t WallSeconds() = 0;
    // Milliseconds within the current wall-clock second (0..999).
    virtual int WallMillis() = 0;
};

// The real clock: CLOCK_MONOTONIC and the system time.
class CSystemClock : public IClock {
public:
    uint64_t SteadyMs() override;
    int64_t WallSeconds() override;
    int WallMillis() override;
};

// A clock that only moves when told. Thread-safe.
class CFakeClock : public IClock {
public:
    explicit CFakeClock(uint64_t steadyMs = 0, int64_t wallSeconds = 1700000000);
    uint64_t SteadyMs() override { return m_steadyMs.load(); }
    int64_t WallSeconds() override { return m_wallMs.load() / 1000; }
    int WallMillis() override { return static_cast<int>(m_wallMs.load() % 1000); }
    // Moves both the steady and the wall clock.
    void Advance(uint64_t ms);
    void SetWallSeconds(int64_t seconds) { m_wallMs = seconds * 1000; }
    void SetSteadyMs(uint64_t ms) { m_steadyMs = ms; }

private:
    std::atomic<uint64_t> m_steadyMs;
    std::atomic<int64_t> m_wallMs;
};

// Installs the clock every caller uses; null restores the system clock.
// The clock must outlive its installation.
void SetClock(IClock* clock);
IClock& GetClock();

// The real wait that covers ms milliseconds of the clock's: all of them on
// the system clock; on a clock installed in its place, which moves when it
// is told (a test's), at most kInstalledClockLookMs, so a waiter looks at
// it again soon. INFINITE stays INFINITE on the system clock.
constexpr DWORD kInstalledClockLookMs = 100;
DWORD ClockWaitMs(DWORD ms);

// RAII installation for tests.
class CScopedClock {
public:
    explicit CScopedClock(IClock* clock) { SetClock(clock); }
    ~CScopedClock() { SetClock(nullptr); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;
};

// Milliseconds since the clock's start, wrapping after 0xFFFFFFFF as the
// Windows tick counter does.
DWORD GetTickCount();
// The same without the wrap.
uint64_t GetTickCount64();
// The clock's current local time, day of week and milliseconds included.
void GetLocalTime(SYSTEMTIME* out);
// The date, day of week and time of a broken-down time; the milliseconds
// are left as they are.
void SystemTimeFromTm(const struct tm& local, SYSTEMTIME* out);
// The clock's current time in seconds since 1970.
int64_t GetTime64();

// ---- Time-outs on the tick counter ----------------------------------------

// Whether ms milliseconds have passed since start, counting across the
// counter's wrap (then elapsed = (0xFFFFFFFF - start) + now).
bool IsTickElapsed(DWORD start, DWORD ms);
inline int IsTickElapsed(const DWORD* start, DWORD ms)
{
    return start && IsTickElapsed(*start, ms) ? 1 : 0;
}
DWORD GetElapsedTicks(DWORD start);
DWORD GetElapsedSeconds(DWORD start);
// With a tick given by the caller: a wrap (now below start) counts as
// elapsed.
bool IsTickElapsedAt(DWORD now, DWORD start, DWORD ms);
