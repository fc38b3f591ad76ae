// The event pane as a view (the lists of monitored vehicles, alarms, system
// events and messages at the bottom of the work area). The monitoring and
// alarm rows are the login's models (IMonitorListModel, IAlarmListModel),
// which the pane watches; what the pane keeps itself are the lines it only
// shows: the system events and the driving-school messages. Until there is
// a pane, one that shows nothing stands in (CMainServices).
//
// User-interface thread only.
#pragma once

struct _IDNAlarmInfo;
struct _tagEventInfo;
class QWidget;

class IEventPane {
public:
    virtual ~IEventPane() = default;

    // The pane's window, which the work area places at its bottom; null
    // while the pane has none.
    virtual QWidget* Window() { return nullptr; }

    // Takes a line of the event-line pool over, lists it and gives it back
    // to the pool. The caller does not touch it afterwards.
    virtual void AddSystemEvent(_tagEventInfo* line) = 0;
    // A type-112 record; the pane copies what it keeps.
    virtual void AddMessageRow(const _IDNAlarmInfo* record) = 0;
    // Every system event line back to its pool.
    virtual void ClearSystemEvents() {}
};
