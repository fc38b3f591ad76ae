#include "client/session/CHeldAlarms.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>

CHeldAlarms::CHeldAlarms(Handler handler, size_t limit) : m_handler(std::move(handler)), m_limit(limit) {}

void CHeldAlarms::Hold()
{
    m_holding = true;
}

void CHeldAlarms::Release()
{
    m_holding = false;
    ScheduleSlice();
}

void CHeldAlarms::Drop()
{
    m_holding = false;
    m_records.clear();
}

bool CHeldAlarms::Take(std::unique_ptr<_IDNAlarmInfo>& record)
{
    if (!record)
        return false;
    if (m_holding) {
        if (m_records.size() < m_limit)
            m_records.push_back(std::move(record));
        else
            record.reset();
        return true;
    }
    if (m_records.empty())
        return false;
    m_records.push_back(std::move(record));
    ScheduleSlice();
    return true;
}

void CHeldAlarms::HandOn(std::unique_ptr<_IDNAlarmInfo> record)
{
    if (Take(record) || !record)
        return;
    if (!m_turn.isValid()) {
        // The turn ends when the events posted before this one were all
        // delivered: the timer's event comes behind them.
        m_turn.start();
        QTimer::singleShot(0, &m_context, [this] { m_turn.invalidate(); });
    } else if (m_turn.elapsed() >= kSliceMs) {
        m_records.push_back(std::move(record));
        ScheduleSlice();
        return;
    }
    m_handler(std::move(record));
}

void CHeldAlarms::ScheduleSlice()
{
    if (m_scheduled || m_records.empty())
        return;
    m_scheduled = true;
    QTimer::singleShot(0, &m_context, [this] {
        m_scheduled = false;
        HandSlice();
    });
}

void CHeldAlarms::HandSlice()
{
    // A handler that turns the event loop (a linkage's notice) leaves the
    // rest to this slice: records stay in their order.
    if (m_handing || m_holding || m_records.empty())
        return;
    m_handing = true;
    QElapsedTimer spent;
    spent.start();
    do {
        std::unique_ptr<_IDNAlarmInfo> record = std::move(m_records.front());
        m_records.pop_front();
        m_handler(std::move(record));
    } while (!m_records.empty() && !m_holding && spent.elapsed() < kSliceMs);
    m_handing = false;
    if (!m_holding)
        ScheduleSlice();
}
