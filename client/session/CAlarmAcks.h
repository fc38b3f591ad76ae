// The acknowledgement bookkeeping of the alarm list: which pending alarm
// records the list holds (by the key of their row), which of them have an
// acknowledgement on its way, and the records whose row left the list
// while their reply was still due (kept until that one reply, so the reply
// never finds another record at the same address). Sends through the
// sender it is given (by default VADERID_MCAckAlarmInfo).
//
// User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

struct _IDNAlarmInfo;

class CAlarmAcks {
public:
    // 0 when sent.
    using Sender = std::function<int(const _IDNAlarmInfo*)>;

    CAlarmAcks();
    ~CAlarmAcks();
    CAlarmAcks(const CAlarmAcks&) = delete;
    CAlarmAcks& operator=(const CAlarmAcks&) = delete;

    void SetSender(Sender sender) { m_sender = std::move(sender); }

    // A pending record of the list, under its row's key (never 0).
    void Track(const _IDNAlarmInfo* record, int key);
    // The record was confirmed: it is no longer pending (its owner frees it).
    void Untrack(const void* record);
    // The record's row left the list (row limit, clear): the record is
    // freed now, or kept until its reply when one is due.
    void RowLeft(std::unique_ptr<_IDNAlarmInfo> record);

    // The key of a pending record; 0 when the list holds none there.
    int KeyOf(const void* record) const;
    bool IsInFlight(const void* record) const;
    // Sends the acknowledgement of a pending record: -1 when it is not
    // (or no longer) pending, 0 when sent or already on its way (never
    // sent twice while its reply is due), else the sender's error.
    int Send(const _IDNAlarmInfo* record);

    // What a reply (or a removal) names.
    struct Reply {
        bool orphan = false; // a record whose row had left: now freed
        int key = 0;         // the pending record's key (its reply no longer due)
    };
    Reply OnReply(const void* record);

    // Records kept past their row.
    size_t OrphanCount() const { return m_orphans.size(); }

private:
    Sender m_sender;
    std::unordered_map<const void*, int> m_keyOfRecord;
    std::unordered_set<const void*> m_inFlight;
    std::unordered_map<const void*, std::unique_ptr<_IDNAlarmInfo>> m_orphans;
};
