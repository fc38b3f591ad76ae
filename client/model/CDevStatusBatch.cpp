/*
 * Stores each status record in the device its identity number names, trying the device remembered
 * for that place first and the index second, under one hold of the list's lock.
 */
#include "client/model/CDevStatusBatch.h"

#include "client/core/records/DeviceRecords.h"
#include "client/model/CDevListState.h"
#include "client/model/CVDvsDevice.h"

#include <algorithm>
#include <mutex>
#include <string_view>

void CDevStatusBatch::Apply(const _IDNVehicleRunning* records, int count, std::vector<Result>* out, size_t first)
{
    out->clear();
    if (!records || count <= 0)
        return;
    out->reserve(static_cast<size_t>(count));
    std::lock_guard<CMutexLock> lock(m_list.m_lock);
    const bool lastValidOnly = m_settings.lastValidPosition;
    // Must come before the prefetch below, which already calls through the remembered pointers.
    if (m_placesAt != m_list.m_numbersMoved) {
        m_places.clear();
        m_placesAt = m_list.m_numbersMoved;
    }
    // Grows only, so a later slice keeps the earlier ones' places: first 200 with count 100 needs
    // 300.
    if (m_places.size() < first + static_cast<size_t>(count))
        m_places.resize(first + static_cast<size_t>(count), nullptr);
    // The devices of a large fleet are read from memory: each is asked for
    // a few records before its turn.
    constexpr int kAhead = 6;
    // Of 10 records, 0 to 5 are asked for here, 6 to 9 in the main loop's turns 0 to 3.
    for (int i = 0; i < std::min(count, kAhead); ++i)
        if (const CVDvsDevice* ahead = m_places[first + static_cast<size_t>(i)])
            ahead->PrefetchLiveState();
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count)
            if (const CVDvsDevice* ahead = m_places[first + static_cast<size_t>(i + kAhead)])
                ahead->PrefetchLiveState();
        const std::string_view raw = rec::RawText(records[i].idNo, 0, rec::kTextBytes);
        CVDvsDevice*& device = m_places[first + static_cast<size_t>(i)];
        // An unknown number leaves null in its place, so the next batch looks it up again.
        if (!device || device->GetIdnoRaw() != raw) {
            auto it = m_list.m_idnoIndex.find(raw);
            device = it == m_list.m_idnoIndex.end() ? nullptr : it->second;
        }
        int stored = device ? device->ApplyStatus(records[i], true, lastValidOnly) : 0;
        out->push_back({device, stored});
    }
}
