// A periodic timer of the user-interface thread that fires on the beat: at
// whole multiples of its period on the monotonic clock that Qt's timers
// run on. The windows' polls of one period (or of multiples of it) then
// wake the thread together, once, instead of each at a phase of its own.
//
// A QTimer otherwise: stop(), isActive() and the timeout signal as usual;
// a handler that stops the timer stops it.
//
// The thread of its parent only.
#pragma once

#include <QTimer>

class CBeatTimer : public QTimer {
public:
    explicit CBeatTimer(QObject* parent = nullptr);

    // Fires every periodMs, on the multiples of periodMs.
    void StartOnBeat(int periodMs);
    int BeatPeriod() const { return m_periodMs; }

    // Milliseconds from now to the next whole multiple of periodMs on the
    // monotonic clock: 1 to periodMs.
    static int MsToBeat(int periodMs);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_periodMs = 0;
};
