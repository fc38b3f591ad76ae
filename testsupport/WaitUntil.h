// Waits for a condition that another thread brings about, with a generous
// deadline, in place of a fixed sleep; for code without an event loop
// (testsupport/EventLoopWait.h turns one).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// True once done() holds, false after ms milliseconds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
