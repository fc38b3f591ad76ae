// A manual-reset event: once set it stays signalled, waking every waiter,
// until reset. Thread-safe.
#pragma once

#include "base/WinTypes.h"

#include <condition_variable>
#include <mutex>

class CManualEvent {
public:
    explicit CManualEvent(bool signalled = false) : m_signalled(signalled) {}
    CManualEvent(const CManualEvent&) = delete;
    CManualEvent& operator=(const CManualEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True when the event is signalled within ms milliseconds (INFINITE
    // waits without limit, 0 only tests).
    bool Wait(DWORD ms) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_signalled; // guarded by m_mutex
};
