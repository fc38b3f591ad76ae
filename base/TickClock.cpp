/*
 * Serves tick counts, wall time and time-out tests from one replaceable clock. The readers go
 * through GetClock, which picks the installed clock or else the system one, so a swap through
 * SetClock reaches them at their next call. The tick helpers then work on the low 32 bits of the
 * steady time.
 */
#include "base/TickClock.h"

#include <algorithm>
#include <ctime>
#include <new>

uint64_t CSystemClock::SteadyMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

int64_t CSystemClock::WallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

int CSystemClock::WallMillis()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int>(ts.tv_nsec / 1000000);
}

// Wall time is kept in milliseconds so that short advances add up: 1700000000 s advanced by 1500
// ms reads as 1700000001 s and 500 ms.
CFakeClock::CFakeClock(uint64_t steadyMs, int64_t wallSeconds) : m_steadyMs(steadyMs), m_wallMs(wallSeconds * 1000) {}

void CFakeClock::Advance(uint64_t ms)
{
    m_steadyMs += ms;
    m_wallMs += static_cast<int64_t>(ms);
}

namespace {
// Never destroyed: destructors of other globals (a library's unload) may
// still read the time.
IClock& SystemClock()
{
    // Built in static storage and never destroyed (no heap block either, so
    // an unloaded library leaves nothing behind).
    alignas(CSystemClock) static unsigned char storage[sizeof(CSystemClock)];
    static IClock* clock = new (storage) CSystemClock;
    return *clock;
}
std::atomic<IClock*> g_clock{nullptr};
} // namespace

void SetClock(IClock* clock)
{
    g_clock.store(clock);
}

IClock& GetClock()
{
    // Loaded once, so the pointer tested is the one used even if SetClock runs in between.
    IClock* clock = g_clock.load();
    return clock ? *clock : SystemClock();
}

DWORD ClockWaitMs(DWORD ms)
{
    // With a clock installed even INFINITE becomes 100 ms, so callers must check their condition
    // again after the wait.
    return g_clock.load() ? std::min(ms, kInstalledClockLookMs) : ms;
}

DWORD GetTickCount()
{
    // The cast keeps the low 32 bits: 4294967301 ms reads as 5.
    return static_cast<DWORD>(GetClock().SteadyMs());
}

uint64_t GetTickCount64()
{
    return GetClock().SteadyMs();
}

int64_t GetTime64()
{
    return GetClock().WallSeconds();
}

void GetLocalTime(SYSTEMTIME* out)
{
    IClock& clock = GetClock();
    time_t t = static_cast<time_t>(clock.WallSeconds());
    tm local{};
    localtime_r(&t, &local);
    SystemTimeFromTm(local, out);
    out->wMilliseconds = static_cast<WORD>(clock.WallMillis());
}

void SystemTimeFromTm(const tm& local, SYSTEMTIME* out)
{
    // A tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out->wYear = static_cast<WORD>(local.tm_year + 1900);
    out->wMonth = static_cast<WORD>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out->wDay = static_cast<WORD>(local.tm_mday);
    out->wHour = static_cast<WORD>(local.tm_hour);
    out->wMinute = static_cast<WORD>(local.tm_min);
    out->wSecond = static_cast<WORD>(local.tm_sec);
}

DWORD GetElapsedTicks(DWORD start)
{
    DWORD now = GetTickCount();
    return now >= start ? now - start : (0xFFFFFFFFu - start) + now;
}

bool IsTickElapsed(DWORD start, DWORD ms)
{
    return GetElapsedTicks(start) >= ms;
}

DWORD GetElapsedSeconds(DWORD start)
{
    return GetElapsedTicks(start) / 1000;
}

bool IsTickElapsedAt(DWORD now, DWORD start, DWORD ms)
{
    // A start above now passes whatever ms is: start 0xFFFFFF00 with now 0x10 is elapsed.
    return now < start || now - start >= ms;
}
