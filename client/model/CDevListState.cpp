/*
 * Answers look-ups by id, devices through the hash index and groups straight from their map, so a
 * device newly put in the map is found only once RebuildIdnoIndex has run.
 */
#include "client/model/CDevListState.h"

#include <mutex>

namespace {

using ListLock = std::lock_guard<CMutexLock>;

} // namespace

CVDvsDevice* CDevListState::FindDevice(int deviceId)
{
    ListLock lock(m_lock);
    auto it = m_deviceIndex.find(deviceId);
    return it == m_deviceIndex.end() ? nullptr : it->second;
}

CVDevGroup* CDevListState::FindGroup(int groupId)
{
    ListLock lock(m_lock);
    auto it = m_groups.find(groupId);
    return it == m_groups.end() ? nullptr : it->second.get();
}

void CDevListState::RebuildIdnoIndex()
{
    // The indexes hold plain pointers to objects the map owns; this count makes the status batch
    // drop those it remembers before using one.
    ++m_numbersMoved;
    m_idnoIndex.clear();
    m_idnoIndex.reserve(m_devices.size());
    m_deviceIndex.clear();
    m_deviceIndex.reserve(m_devices.size());
    m_inIdOrder.clear();
    m_inIdOrder.reserve(m_devices.size());
    m_inIdOrderValid = true;
    // Ascending ids: the first holder of a number wins, as a walk finds it.
    for (auto& [id, device] : m_devices) {
        m_idnoIndex.emplace(std::string(device->GetIdnoRaw()), device.get());
        m_deviceIndex.emplace(id, device.get());
        m_inIdOrder.push_back(device.get());
    }
}

// Takes no lock itself: the caller holds m_lock while it reads the returned vector.
const std::vector<CVDvsDevice*>& CDevListState::InIdOrder()
{
    if (!m_inIdOrderValid) {
        m_inIdOrder.clear();
        for (auto& [id, device] : m_devices)
            m_inIdOrder.push_back(device.get());
        m_inIdOrderValid = true;
    }
    return m_inIdOrder;
}
