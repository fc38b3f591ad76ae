// The event pane's alarm list as a model: the rows of the alarms shown,
// newest first, each under a key of its own (never 0, never reused while
// the row lives), numbered by the count of alarms since the last clear.
// A new alarm of a shielded type stays its caller's; one at the row limit
// (setting alarmlist_show_rowcount_max, 200 when out of 0..1000, 0: no
// limit) pushes the bottom rows out first. A row is pending until its
// alarm is confirmed; a confirmed row stays (confirmed) or leaves (setting
// alarmlist_confirm_delete_item). The acknowledgement bookkeeping is the
// list's CAlarmAcks. Each pending record is also on its device's list of
// pending alarms. A row's address, when the list shows addresses, is
// looked up off the user-interface thread and handed to the view.
//
// The view (IAlarmListView, optional) shows the rows in the list's order;
// a view that sorts its rows hands the new order back (Reorder).
//
// Ownership: a record handed to Add (returning true) is the list's until
// its row is confirmed or leaves (then CAlarmAcks keeps it while a reply
// is due). Rows keep device ids, never device pointers.
//
// User-interface thread only.
#pragma once

#include "client/model/CAddressWorker.h"
#include "client/model/CClientModel.h"
#include "client/session/CAlarmAcks.h"
#include "client/session/EventRowTexts.h"
#include "client/session/SessionSettings.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class CVDvsDevice;
struct _IDNAlarmInfo;

class CAlarmList;

// What the alarm list tells the window that shows it. Indexes are the
// list's row order.
class IAlarmListView {
public:
    virtual ~IAlarmListView() = default;
    // A row went in at the top (index 0).
    virtual void AlarmRowInserted(int key, int number, int deviceId, const AlarmRowTexts& texts) = 0;
    virtual void AlarmRowRemoved(int index) = 0;
    // The row's alarm was confirmed; the row stays unless the list then
    // removes it.
    virtual void AlarmRowConfirmed(int index) = 0;
    // A pending row's address arrived.
    virtual void AlarmRowAddress(int index, const std::string& address) = 0;
    // The device's pending alarms changed: an alarm came (confirmed false)
    // or was confirmed.
    virtual void DeviceAlarmsChanged(CVDvsDevice* /*device*/, bool /*confirmed*/) {}
    // An acknowledgement's reply reported an error: the alarm stays pending.
    virtual void AlarmAckFailed(int errorCode) = 0;
    // Whether any alarm may still be pending changed after a reply.
    virtual void AlarmPendingChanged() = 0;
    // A change of the rows begins (adding: the record of a new alarm that
    // goes in; null: a reply or a clear) and ends (cleared: every row went);
    // the calls above come between them. Never nested.
    virtual void AlarmRowsChanging(const _IDNAlarmInfo* /*adding*/) {}
    virtual void AlarmRowsChanged(bool /*cleared*/) {}
};

class CAlarmList {
public:
    // The most address requests that wait for the source (the largest row
    // limit).
    static constexpr int kAddressQueueBound = 1000;
    static constexpr DWORD kWebAskIntervalMs = 100;

    struct Row {
        int key = 0;
        int deviceId = 0;                      // 0: a device the model does not know
        std::unique_ptr<_IDNAlarmInfo> record; // null once confirmed
        bool Pending() const { return record != nullptr; }
    };

    explicit CAlarmList(const CClientModel& model);
    ~CAlarmList();
    CAlarmList(const CAlarmList&) = delete;
    CAlarmList& operator=(const CAlarmList&) = delete;

    void SetView(IAlarmListView* view) { m_view = view; }
    // Whether the rows show addresses (looked up as rows arrive).
    void SetAddressesShown(bool shown) { m_addresses = shown; }
    CAlarmAcks& Acks() { return m_acks; }
    const CAlarmAcks& Acks() const { return m_acks; }

    // The settings the rows follow: the row limit, whether a confirmed row
    // leaves, the address source and the row texts. An address source
    // already in use is kept.
    void SetSettings(const CSessionSettings& settings) { m_settings = settings; }
    const CSessionSettings& Settings() const { return m_settings; }
    // The row limit of the settings (0: none).
    int RowLimit() const;

    // Takes a 236-byte record on the heap over: false (the caller keeps
    // it) for a shielded type or a null record.
    bool Add(_IDNAlarmInfo* record);
    // Every row out (records freed or kept for their reply), the count
    // restarts, address lookups waiting are dropped.
    void Clear();

    int Count() const { return static_cast<int>(m_rows.size()); }
    const Row& At(int index) const { return *m_rows[static_cast<size_t>(index)]; }
    // The row of a key, -1 when none (pendingOnly: a pending row only).
    int IndexOfKey(int key, bool pendingOnly = false) const;
    // The alarms counted since the last clear (the newest row's number).
    int Counter() const { return m_counter; }
    bool HasPending() const;
    // The first pending record in row order, null when none.
    const _IDNAlarmInfo* FirstPending() const;
    // The pending record of a key, null when none.
    const _IDNAlarmInfo* PendingRecord(int key) const;

    // The operator's acknowledgement of a row's alarm: sent unless its
    // reply is due; -1 when the key names no pending alarm.
    int SendAck(const _IDNAlarmInfo* record) { return m_acks.Send(record); }
    int AckKey(int key);
    // The reply to an acknowledgement (or the server's removal, error 0):
    // only error 0 confirms; any other keeps the alarm pending and tells
    // the view.
    void OnAckReply(const void* record, int errorCode);

    // A driving-school message record (type 112) of the device: its block
    // becomes the device's last; true when it makes a new message row (sub
    // value 1, not a repeat of the last one).
    static bool TakeMessage(CVDvsDevice& device, const _IDNAlarmInfo& record);

    // The view sorted its rows: keys in their new order (a permutation of
    // the rows' keys; anything else changes nothing).
    void Reorder(const std::vector<int>& keys);

private:
    CVDvsDevice* FindById(int id) const;
    void RemoveRow(int index);
    void ConfirmRow(int index);
    void RequestAddress(int key, const std::string& longitude, const std::string& latitude);

    CClientModel m_model;
    CSessionSettings m_settings;
    IAlarmListView* m_view = nullptr;
    bool m_addresses = false;
    CAlarmAcks m_acks;
    std::vector<std::unique_ptr<Row>> m_rows; // newest first
    int m_counter = 0;
    int m_nextKey = 1;
    QObject m_context; // the address answers' receiver, gone with the list
    // The rows' address lookups, in row order off this thread; set up at
    // the first one. Declared last: it stops before the rows go.
    CAddressWorker m_addressWorker;
};
