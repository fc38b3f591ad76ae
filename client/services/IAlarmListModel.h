// What the roads and the windows ask of the login's alarm list (the rows
// of the alarms shown and their acknowledgements): the login session's
// event models implement it (client/session/CEventModels); until a session
// hands its own, a list that keeps nothing stands in (CMainServices).
//
// User-interface thread only.
#pragma once

struct _IDNAlarmInfo;

class IAlarmListModel {
public:
    virtual ~IAlarmListModel() = default;

    // Offers a 236-byte alarm record on the heap (allocated with new).
    // True when the list kept it (it then frees it); false when the caller
    // frees it.
    virtual bool AddAlarm(_IDNAlarmInfo* record) = 0;
    // Takes the alarm that an acknowledgement message names out of the list;
    // a record the list does not hold changes nothing.
    virtual void RemoveAlarm(const void* alarmRecord) = 0;
    // The reply to an acknowledgement the list sent: only error 0 confirms
    // the alarm; any other keeps it pending (and may be retried).
    virtual void OnAlarmAckReply(const void* alarmRecord, int errorCode)
    {
        if (errorCode == 0)
            RemoveAlarm(alarmRecord);
    }
    // Sends the acknowledgement of a record the list holds and keeps the
    // record until its reply; 0 when sent (or already on its way).
    virtual int SendAlarmAck(const _IDNAlarmInfo* /*record*/) { return -1; }
    // A number naming the pending alarm record for as long as it is pending
    // (never reused for another record at the same address); 0 when the
    // list holds no pending alarm there.
    virtual int PendingAlarmKey(const void* /*alarmRecord*/) const { return 0; }
    virtual bool HasPendingAlarms() = 0;
    // The first pending alarm record, null when none (the acknowledgement
    // command runs only with one).
    virtual const void* GetFirstAlarm() { return nullptr; }
    // Discards every alarm row (records freed), the counter restarts.
    virtual void ClearAlarmList() {}
};
