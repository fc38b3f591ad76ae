// How often this process's threads woke, from /proc: a test starts the
// workers of the code under test, takes the threads that are new, and
// checks that they stay asleep while nothing is asked of them. A thread
// that wakes goes back to sleep of its own accord: its count of voluntary
// switches is its wakes (a switch forced on a running thread is not one).
#pragma once

#include "testsupport/WaitUntil.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

// The ids of this process's threads.
inline std::set<std::string> ThreadIds()
{
    std::set<std::string> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        ids.insert(entry.path().filename().string());
    return ids;
}

// How often a thread of this process went to sleep; -1 when it is gone.
inline long ThreadSwitches(const std::string& tid)
{
    std::ifstream status("/proc/self/task/" + tid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// The switch counts of the threads started since `before`.
inline std::map<std::string, long> NewThreadSwitches(const std::set<std::string>& before)
{
    std::map<std::string, long> counts;
    for (const std::string& tid : ThreadIds())
        if (!before.count(tid))
            counts[tid] = ThreadSwitches(tid);
    return counts;
}

// Waits until the threads counts() gives (id -> switches) have settled
// (each has gone to sleep, and none woke for 100 ms), then watches them for
// up to ms milliseconds: the threads that woke in that time and how often,
// empty when none did.
inline std::map<std::string, long> WokenWithin(const std::function<std::map<std::string, long>()>& counts, int ms)
{
    std::map<std::string, long> last = counts();
    auto since = std::chrono::steady_clock::now();
    WaitUntil([&] {
        std::map<std::string, long> now = counts();
        bool asleep = now == last;
        for (const auto& [tid, switches] : now)
            asleep = asleep && switches >= 1;
        if (!asleep) {
            last = std::move(now);
            since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(100);
    });
    std::map<std::string, long> woken;
    WaitUntil(
        [&] {
            for (const auto& [tid, switches] : counts()) {
                const auto was = last.find(tid);
                if (was != last.end() && switches > was->second)
                    woken[tid] = switches - was->second;
            }
            return !woken.empty();
        },
        ms);
    return woken;
}

// The same for the threads started since `before`.
inline std::map<std::string, long> ThreadsWokenWithin(const std::set<std::string>& before, int ms)
{
    return WokenWithin([&before] { return NewThreadSwitches(before); }, ms);
}

// The same for one thread of this process, by its id (gettid()): how often
// it woke, 0 when it did not.
inline long ThreadWokenWithin(long tid, int ms)
{
    const std::string id = std::to_string(tid);
    const std::map<std::string, long> woken = WokenWithin(
        [&id] {
            return std::map<std::string, long>{{id, ThreadSwitches(id)}};
        },
        ms);
    return woken.empty() ? 0 : woken.begin()->second;
}
