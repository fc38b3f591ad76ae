/*
 * Downloads student records through the VADERID_DEV calls and answers look-ups by number from a
 * map. StartDownload opens a handle, registers OnStudentInfoCB with this object as user pointer
 * and raises the busy count; OnStudentRecord then fills the map until an end kind lowers the
 * count. While the count is not 0, readers get nothing. StopDownload closes the handle and empties
 * the map.
 */
#include "client/model/CMgrStudentInfo.h"

#include "common/CSingletonSlot.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

namespace {
CSingletonSlot<CMgrStudentInfo> g_instance;
} // namespace

CMgrStudentInfo::~CMgrStudentInfo()
{
    StopDownload();
}

CMgrStudentInfo* CMgrStudentInfo::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CMgrStudentInfo(); });
}

void CMgrStudentInfo::ReleaseInstance()
{
    g_instance.Release();
}

int CMgrStudentInfo::StartDownload()
{
    if (m_handle)
        return 1;
    CStudentInfoDownHandle handle;
    VADERID_DEVOpenStudentInfoDown(handle.Receive());
    if (!handle)
        return 1;
    VADERID_DEVRegStudentInfobDownCB(handle.Get(), this, &CMgrStudentInfo::OnStudentInfoCB);
    m_handle = std::move(handle);
    // Busy before the download thread can deliver its first record.
    int expected = 0;
    // Moves from 0 to 1 only, so one download counts once.
    m_busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    int result = VADERID_DEVStartStudentInfobDown(m_handle.Get());
    if (result != 0) {
        m_handle.Reset();
        DecrementBusy();
        return result;
    }
    return 0;
}

int CMgrStudentInfo::StopDownload()
{
    if (!m_handle)
        return 1;
    // Closed before the map is emptied, since an open download could still insert records.
    m_handle.Reset();
    m_students.clear();
    DecrementBusy();
    return 0;
}

// Stops at 0, because an end kind and a later StopDownload both call it for one download. A failed
// exchange reloads value, so the test runs again.
void CMgrStudentInfo::DecrementBusy()
{
    int value = m_busy.load(std::memory_order_relaxed);
    while (value > 0 && !m_busy.compare_exchange_weak(value, value - 1, std::memory_order_acq_rel)) {
    }
}

int CMgrStudentInfo::FindStudent(int number, _tagStudentInfo* out) const
{
    if (IsBusy())
        return 0;
    auto it = m_students.find(number);
    if (it == m_students.end())
        return 0;
    *out = it->second;
    return 1;
}

void CMgrStudentInfo::CopyTo(StudentMap* out) const
{
    if (!IsBusy())
        *out = m_students;
}

void CMgrStudentInfo::OnStudentInfoCB(int kind, const void* record, void* user)
{
    if (user)
        static_cast<CMgrStudentInfo*>(user)->OnStudentRecord(kind, record);
}

void CMgrStudentInfo::OnStudentRecord(int kind, const void* record)
{
    if (kind == 1 && record) {
        const auto* student = static_cast<const _tagStudentInfo*>(record);
        // The leading digits of the first text, bounded by its width.
        // (saturating instead of overflowing).
        int64_t number = 0;
        // "12ab" gives 12; a text without a leading digit gives 0.
        for (char c : rec::RawText(student, 0)) {
            if (c < '0' || c > '9')
                break;
            number = std::min<int64_t>(number * 10 + (c - '0'), INT32_MAX);
        }
        // emplace keeps the first record when a number comes twice.
        m_students.emplace(static_cast<int>(number), *student);
    } else if (kind == 2 || kind == 3) {
        DecrementBusy();
    }
}
