// Waits for a condition with a generous deadline while this thread's Qt
// event loop turns (queued signals, timers, posted window messages), in
// place of a fixed sleep; and measures the loop's turns meanwhile.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

// True once done() holds, false after ms milliseconds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Counts the turns of this thread's event loop from its construction to
// Stop() and keeps the longest (a zero timer fires once a turn): shows that
// slow work meanwhile stays off this thread.
class CEventLoopTurns {
public:
    CEventLoopTurns()
    {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longestMs = std::max(m_longestMs, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
            ++m_turns;
        });
        m_since.start();
        m_tick.start();
    }
    void Stop() { m_tick.stop(); }
    int Turns() const { return m_turns; }
    double LongestMs() const { return m_longestMs; }

private:
    QElapsedTimer m_since;
    QTimer m_tick;
    double m_longestMs = 0;
    int m_turns = 0;
};
