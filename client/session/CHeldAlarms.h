// The alarm records that come while the client logs in again, and those
// that come after them until they are handled. The alarm channel stays open
// through a lost link, so its records wait for the new device list; then
// they are handed on in their order, a slice of a few milliseconds per turn
// of the event loop. A re-login of a few seconds at 100,000 vehicles holds
// hundreds of records: handled in one event they held the window over
// 100 ms. A record that comes while some still wait queues behind them, so
// every record is handed on once, in the order it came.
//
// The same slices carry a burst outside a re-login: the online records of
// thousands of vehicles that change state in the same second reach the
// window as one run of posted events, which no timer or paint interrupts.
// Records handed on as they come (HandOn) take at most a slice of each turn
// of the event loop; those beyond it wait for the next slices.
//
// User-interface thread only.
#pragma once

#include "serverclient/include/VaderId.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

class CHeldAlarms {
public:
    using Handler = std::function<void(std::unique_ptr<_IDNAlarmInfo>)>;
    // A slice hands records on until this time is spent (one at the least).
    static constexpr int kSliceMs = 8;

    // handler takes each record handed on; limit bounds the records held
    // while logging in again (those beyond it are dropped).
    CHeldAlarms(Handler handler, size_t limit);
    CHeldAlarms(const CHeldAlarms&) = delete;
    CHeldAlarms& operator=(const CHeldAlarms&) = delete;

    // Records from now on are held.
    void Hold();
    // Logged in again: the held records are handed on from the next turn of
    // the event loop, in slices.
    void Release();
    // The operator left: every record waiting is dropped.
    void Drop();
    // Keeps a record that came while holding, or while records still wait
    // (true); false when nothing waits and the caller hands it on itself.
    bool Take(std::unique_ptr<_IDNAlarmInfo>& record);
    // A record as it comes from the event loop: handed on now while this
    // turn of the loop has handed records on for less than a slice and
    // none wait; else it waits behind them for the next slices.
    void HandOn(std::unique_ptr<_IDNAlarmInfo> record);

    bool IsHolding() const { return m_holding; }
    size_t Waiting() const { return m_records.size(); }
    // Hands on one slice now (what the next turn would do).
    void HandSlice();

private:
    void ScheduleSlice();

    Handler m_handler;
    size_t m_limit;
    std::deque<std::unique_ptr<_IDNAlarmInfo>> m_records;
    bool m_holding = false;
    bool m_handing = false;   // a slice runs (a handler may turn the event loop)
    bool m_scheduled = false; // the next slice is due
    QObject m_context;        // the slices' timers end with it
    // Since the first record HandOn handed on in this turn of the event
    // loop (invalid: none yet).
    QElapsedTimer m_turn;
};
