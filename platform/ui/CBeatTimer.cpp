#include "platform/ui/CBeatTimer.h"

#include <QTimerEvent>

#include <algorithm>
#include <chrono>

// A coarse timer (Qt's default): Qt puts its expiry on a whole millisecond
// boundary of the second's fraction (multiples of 100, 50, 25 preferred)
// within a twentieth of its interval, so timers aimed at one beat expire
// at the same instant and fire in one turn of the loop.
CBeatTimer::CBeatTimer(QObject* parent) : QTimer(parent) {}

int CBeatTimer::MsToBeat(int periodMs)
{
    periodMs = std::max(1, periodMs);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return periodMs - static_cast<int>(now % periodMs);
}

void CBeatTimer::StartOnBeat(int periodMs)
{
    m_periodMs = std::max(1, periodMs);
    setSingleShot(false);
    start(MsToBeat(m_periodMs));
}

void CBeatTimer::timerEvent(QTimerEvent* event)
{
    const bool ours = event->timerId() == timerId();
    QTimer::timerEvent(event);
    // Still running after its handlers: the next beat, from now (a late
    // tick skips the beats it missed).
    if (ours && m_periodMs > 0 && isActive())
        start(MsToBeat(m_periodMs));
}
