// The machine's own floor for the benchmarks that time the user-interface
// thread. On a virtual machine, or one shared with other work, the host can
// stop the guest's processors for tens of milliseconds and no thread of any
// program runs then. CMachineFloor is a thread at real-time priority (when
// the process may ask for it) that only sleeps 5 ms at a time and keeps its
// longest gap: nothing in this process can hold it back, so its gaps are
// the machine's. Compare the user-interface thread's gaps with them.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>

inline double BenchNowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double BenchThreadCpuMs()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

class CMachineFloor {
public:
    CMachineFloor()
    {
        m_thread = std::thread([this] {
            sched_param param{};
            param.sched_priority = 1;
            m_realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            double last = BenchNowMs();
            double lastCpu = BenchThreadCpuMs();
            while (!m_stop) {
                timespec pause{0, 5000000};
                nanosleep(&pause, nullptr);
                const double now = BenchNowMs();
                const double cpu = BenchThreadCpuMs();
                m_longest = std::max(m_longest.load(), now - last);
                m_longestInPeriod = std::max(m_longestInPeriod.load(), now - last);
                m_longestCpu = std::max(m_longestCpu.load(), cpu - lastCpu);
                if (now - last > 20)
                    ++m_over20;
                last = now;
                lastCpu = cpu;
            }
        });
    }
    ~CMachineFloor() { Stop(); }
    CMachineFloor(const CMachineFloor&) = delete;
    CMachineFloor& operator=(const CMachineFloor&) = delete;

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool RealTime() const { return m_realTime; }
    double LongestGap() const { return m_longest; }
    // The longest gap since the last call (a period's figure).
    double TakeLongestInPeriod() { return m_longestInPeriod.exchange(0); }
    int GapsOver20() const { return m_over20; }
    // The most processor time the thread was charged for one turn of its
    // loop (a few microseconds of work): what the host's stalls add to
    // the processor times measured on this machine.
    double LongestTurnCpu() const { return m_longestCpu; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_realTime{false};
    std::atomic<double> m_longest{0};
    std::atomic<double> m_longestInPeriod{0};
    std::atomic<int> m_over20{0};
    std::atomic<double> m_longestCpu{0};
};
