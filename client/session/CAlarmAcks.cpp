/*
 * Follows each alarm record by its address from Track through Send to OnReply, while Untrack or
 * RowLeft ends its time in the list. A record is in flight from a successful send until its reply,
 * and one that loses its row in between is owned here.
 */
#include "client/session/CAlarmAcks.h"

#include "serverclient/include/VaderId.h"

CAlarmAcks::CAlarmAcks()
    : m_sender([](const _IDNAlarmInfo* record) {
          return VADERID_MCAckAlarmInfo(nullptr, 0, record, nullptr, nullptr, nullptr);
      })
{
}

// Records whose reply never came are freed with the bookkeeping.
CAlarmAcks::~CAlarmAcks() = default;

void CAlarmAcks::Track(const _IDNAlarmInfo* record, int key)
{
    m_keyOfRecord[record] = key;
    // A new record can get the address of a freed one; a leftover mark would make Send return 0
    // without sending.
    m_inFlight.erase(record);
}

void CAlarmAcks::Untrack(const void* record)
{
    m_keyOfRecord.erase(record);
    m_inFlight.erase(record);
}

void CAlarmAcks::RowLeft(std::unique_ptr<_IDNAlarmInfo> record)
{
    const void* address = record.get();
    m_keyOfRecord.erase(address);
    // The erase count tells whether a reply is due; if none is, the record is freed on return.
    if (m_inFlight.erase(address) > 0)
        m_orphans[address] = std::move(record);
}

int CAlarmAcks::KeyOf(const void* record) const
{
    auto it = m_keyOfRecord.find(record);
    return it == m_keyOfRecord.end() ? 0 : it->second;
}

bool CAlarmAcks::IsInFlight(const void* record) const
{
    return m_orphans.count(record) > 0 || m_inFlight.count(record) > 0;
}

int CAlarmAcks::Send(const _IDNAlarmInfo* record)
{
    if (m_keyOfRecord.count(record) == 0)
        return -1;
    if (m_inFlight.count(record) > 0)
        return 0;
    const int result = m_sender ? m_sender(record) : -1;
    // A failed send leaves no mark, so the same record can be sent again.
    if (result == 0)
        m_inFlight.insert(record);
    return result;
}

CAlarmAcks::Reply CAlarmAcks::OnReply(const void* record)
{
    Reply reply;
    auto orphan = m_orphans.find(record);
    if (orphan != m_orphans.end()) {
        m_orphans.erase(orphan);
        reply.orphan = true;
        return reply;
    }
    // The mark goes but the key stays, so after an error reply the row is still pending and can be
    // acknowledged again.
    m_inFlight.erase(record);
    reply.key = KeyOf(record);
    return reply;
}
