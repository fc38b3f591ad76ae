/*
 * Turns the raw records of the subscription library into typed callbacks and keeps the library's
 * device set current. The constructor registers Forward with the object itself, and Forward leads
 * to the virtual OnSubscribeData, which copies the callback pair under the lock and calls out
 * after releasing it. A device set is one flat block of 36-byte entries, built whole by SetDevices
 * or edited in place by AddDevice and DelDevice, and passed on through HandOver. Short alarm and
 * running rows are completed in a zeroed record first, while transparent payloads pass unchanged.
 */
#include "serverclient/src/CSubscribeBase.h"

#include "base/CodePage.h"
#include "common/CAutoLock.h"
#include "platform/abonix/AbonixSubscribe.h"
#include "protocol/AlarmRows.h"
#include "protocol/StatusPackets.h"
#include "serverclient/src/CIDirLogin.h"

#include <algorithm>
#include <cstring>

namespace {
// The forwarding function the subscription library calls.
void Forward(uintptr_t value1, uintptr_t value2, uintptr_t value3, void* object)
{
    // The constructor hands over its this pointer as a CSubscribeBase, so the cast back must name
    // that same type and not a derived one.
    static_cast<CSubscribeBase*>(object)->OnSubscribeData(value1, value2, value3);
}
constexpr size_t kEntryBytes = 36;
} // namespace

CSubscribeBase::CSubscribeBase(int kind)
{
    ABX_CreateSubscribe(&m_handle, kind);
    const LoginServerInfo server = CurrentLoginServer();
    ABX_SetServer(m_handle, server.address.c_str(), server.port);
    ABX_SetDataFunction(m_handle, this, Forward);
}

CSubscribeBase::~CSubscribeBase()
{
    // The derived destructors have already stopped the subscription. At this point OnSubscribeData
    // is pure again, so no record could be delivered any more.
    ABX_StopSubscribe(m_handle);
    ABX_DestroySubscribe(m_handle);
}

void CSubscribeBase::InsertEntry(std::vector<uint8_t>* entries, size_t index, const char* idNo)
{
    // id-no[32] (at most 31 bytes), u32 0
    const auto at =
        entries->insert(entries->begin() + static_cast<std::ptrdiff_t>(index * kEntryBytes), kEntryBytes, 0);
    // The entry is already zeroed, so copying at most 31 bytes leaves a terminator, and a null
    // id-no leaves an empty one.
    if (idNo)
        memcpy(&*at, idNo, strnlen(idNo, 31));
}

void CSubscribeBase::HandOver(const std::vector<uint8_t>& entries, int count)
{
    if (count <= 0)
        ABX_SetDevices(m_handle, nullptr, 0);
    else
        ABX_SetDevices(m_handle, entries.data(), count);
}

void CSubscribeBase::SetDevices(const char* idNos, int count)
{
    std::vector<uint8_t> entries;
    // A null list counts as an empty set, so it clears the devices whatever count says.
    const int n = (idNos && count > 0) ? count : 0;
    // One block for the whole set (100,000 entries are 3.6 MB; grown entry
    // by entry it moved to a larger block seventeen times).
    entries.reserve(size_t(n) * kEntryBytes);
    // Input and output strides differ: the third id-no is read from byte 64 and its entry starts
    // at byte 72.
    for (int i = 0; i < n; ++i)
        InsertEntry(&entries, size_t(i), idNos + size_t(i) * 32);
    HandOver(entries, n);
}

int CSubscribeBase::Start()
{
    // The login server may have changed since the subscription was made.
    const LoginServerInfo server = CurrentLoginServer();
    ABX_SetServer(m_handle, server.address.c_str(), server.port);
    return ABX_StartSubscribe(m_handle);
}

int CSubscribeBase::Stop()
{
    return ABX_StopSubscribe(m_handle);
}

// ---- Alarms -----------------------------------------------------------------

void CIVAVehiAlarm::SetCallback(void* user, AlarmInfoCallback function)
{
    CAutoLock lock(&m_lock);
    m_user = user;
    m_function = function;
}

void CIVAVehiAlarm::OnSubscribeData(uintptr_t row, uintptr_t length, uintptr_t)
{
    // Locked by hand rather than for the whole scope, so that the callback may itself call
    // SetCallback without meeting a held lock.
    m_lock.Lock();
    void* user = m_user;
    AlarmInfoCallback function = m_function;
    m_lock.Unlock();
    if (!function || !row)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(row);
    if (length >= kAlarmInfoBytes) {
        // As received: a type-128 record keeps its block behind it.
        function(reinterpret_cast<const _IDNAlarmInfo*>(bytes), static_cast<int>(length), user);
        return;
    }
    _IDNAlarmInfo record{};
    // The length is below kAlarmInfoBytes here, so the plain copy stays inside the record.
    if (!WidenPushedAlarmRow(bytes, length, reinterpret_cast<uint8_t*>(&record)))
        memcpy(&record, bytes, length); // a shorter row: zero-filled to 236
    // The record is a local, so the pointer is good only until the callback returns. The length
    // reported is that of the full record, not of the row received.
    function(&record, static_cast<int>(sizeof(record)), user);
}

// ---- Running data -------------------------------------------------------------

void CIVRVehiRun::SetCallback(void* user, RunningCallback function)
{
    CAutoLock lock(&m_lock);
    m_user = user;
    m_function = function;
}

void CIVRVehiRun::OnSubscribeData(uintptr_t record, uintptr_t length, uintptr_t)
{
    m_lock.Lock();
    void* user = m_user;
    RunningCallback function = m_function;
    m_lock.Unlock();
    if (!function || !record)
        return;
    // This callback is given no length, so it must be able to read a full record; a shorter one is
    // therefore completed below.
    if (length >= kVehicleRunningBytes) {
        function(reinterpret_cast<const _IDNVehicleRunning*>(record), user);
        return;
    }
    _IDNVehicleRunning widened{};
    memcpy(&widened, reinterpret_cast<const void*>(record), length);
    function(&widened, user);
}

int CIVRVehiRun::AddDevice(int deviceId, const char* idNo)
{
    // Held through HandOver as well, so that changes from several threads reach the library in the
    // order in which they were made.
    CAutoLock lock(&m_lock);
    const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), deviceId);
    // A known device keeps its old id-no; to change it, delete the device first.
    if (at != m_ids.end() && *at == deviceId)
        return 1;
    // The entries stay in the ids' order, so the set handed over is the
    // one block kept here: adding a thousand vehicles one by one copies a
    // block each time, and builds none.
    const size_t index = static_cast<size_t>(at - m_ids.begin());
    m_ids.insert(at, deviceId);
    InsertEntry(&m_entries, index, idNo);
    HandOver(m_entries, static_cast<int>(m_ids.size()));
    return 0;
}

int CIVRVehiRun::DelDevice(int deviceId)
{
    CAutoLock lock(&m_lock);
    const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), deviceId);
    if (at == m_ids.end() || *at != deviceId)
        return 1;
    // Worked out before the id is erased, because erasing invalidates the iterator. With ids 3, 5,
    // 9, removing 5 gives index 1 and takes out bytes 36 to 71.
    const auto from = m_entries.begin() + static_cast<std::ptrdiff_t>(size_t(at - m_ids.begin()) * kEntryBytes);
    m_entries.erase(from, from + static_cast<std::ptrdiff_t>(kEntryBytes));
    m_ids.erase(at);
    HandOver(m_entries, static_cast<int>(m_ids.size()));
    return 0;
}

// ---- Transparent data -----------------------------------------------------------

void CIVRVehiTransparent::SetCallback(void* user, TransparentCallback function)
{
    CAutoLock lock(&m_lock);
    m_user = user;
    m_function = function;
}

void CIVRVehiTransparent::OnSubscribeData(uintptr_t data, uintptr_t length, uintptr_t)
{
    m_lock.Lock();
    void* user = m_user;
    TransparentCallback function = m_function;
    m_lock.Unlock();
    // Unlike the alarm and running classes, this one does not filter a zero data value; the
    // callback gets it as it came.
    if (function)
        function(data, length, user);
}
