/*
 * Keeps the rows in two containers that must agree: m_order gives the sequence of device ids, and
 * m_rows owns each row under its id. Insert and Erase change both before they tell the view, so
 * the view can already read the new state. Indexes shift with these changes, while ids stay good.
 */
#include "client/session/CMonitorRows.h"

#include "client/model/CVMgrDevice.h"
#include "client/services/IEventPaneHost.h"

#include <algorithm>
#include <set>

CVDvsDevice* CMonitorRows::FindById(int id) const
{
    return id > 0 ? m_model.devices.FindDevice(id) : nullptr;
}

// The map lookup turns away unknown ids before the linear search. With the order 7, 3, 9, id 3
// gives 1 and id 5 gives -1.
int CMonitorRows::IndexOf(int deviceId) const
{
    if (m_rows.find(deviceId) == m_rows.end())
        return -1;
    auto it = std::find(m_order.begin(), m_order.end(), deviceId);
    return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
}

int CMonitorRows::DeviceIdAt(int index) const
{
    const MonitorRow* row = Row(index);
    return row ? row->deviceId : 0;
}

bool CMonitorRows::IsChecked(int index) const
{
    const MonitorRow* row = Row(index);
    return row && row->checked;
}

// Counts markers, not ticks, since a row can be ticked without a marker when there is no map.
int CMonitorRows::CountOnMap() const
{
    int n = 0;
    for (const auto& [id, row] : m_rows)
        if (row->marker)
            ++n;
    return n;
}

// The row must not be null and its id must be new to the list, as both containers are keyed on it.
// Inserting 9 at index 1 of 7, 3 gives 7, 9, 3.
void CMonitorRows::Insert(int index, std::unique_ptr<MonitorRow> row)
{
    const int deviceId = row->deviceId;
    m_order.insert(m_order.begin() + index, deviceId);
    const MonitorRow& inserted = *(m_rows[deviceId] = std::move(row));
    if (m_view)
        m_view->MonitorRowInserted(index, inserted);
}

void CMonitorRows::Erase(int index)
{
    const MonitorRow* row = Row(index);
    if (!row)
        return;
    // Copied first, because erasing from m_rows destroys the row it is read from.
    const int deviceId = row->deviceId;
    m_order.erase(m_order.begin() + index);
    m_rows.erase(deviceId);
    if (m_view)
        m_view->MonitorRowRemoved(index);
}

// Accepts only a permutation of the present ids, else the order stays as it was. For 7, 3, 9 the
// list 9, 7, 3 is taken; 9, 9, 3 fails as a duplicate and 9, 7, 4 as an unknown id. The view is
// not told.
void CMonitorRows::Reorder(const std::vector<int>& deviceIds)
{
    if (deviceIds.size() != m_order.size())
        return;
    const std::set<int> ids(deviceIds.begin(), deviceIds.end());
    if (ids.size() != deviceIds.size())
        return;
    for (int id : deviceIds)
        if (m_rows.find(id) == m_rows.end())
            return;
    m_order = deviceIds;
}

void CMonitorRows::SetChecked(int index, bool checked)
{
    MonitorRow* row = Row(index);
    if (!row)
        return;
    row->checked = checked;
    if (m_view)
        m_view->MonitorRowChecked(index, checked);
}

// The tip is not stored in the row, so without a view it is dropped.
void CMonitorRows::SetMapTip(int index, const std::string& tip)
{
    if (m_view && Row(index))
        m_view->MonitorRowMapTip(index, tip);
}

void CMonitorRows::SetAddress(int index, const std::string& address)
{
    MonitorRow* row = Row(index);
    if (!row)
        return;
    row->cells.address = address;
    if (m_view)
        m_view->MonitorCellsChanged(index, *row, MonitorCells::kAddress);
}

bool CMonitorRows::UpdateStatusText(CVDvsDevice* device)
{
    const int index = device ? IndexOf(device->GetId()) : -1;
    MonitorRow* row = Row(index);
    // A null device gives index -1 and so no row, which makes this one test cover both cases.
    if (!row)
        return false;
    row->cells.vehicle = device->GetName();
    if (m_view)
        m_view->MonitorCellsChanged(index, *row, MonitorCells::kVehicle);
    return true;
}

void CMonitorRows::CellsChanged(int index, const MonitorRow& row, unsigned cells)
{
    if (m_view)
        m_view->MonitorCellsChanged(index, row, cells);
}

void CMonitorRows::DeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status)
{
    if (m_host)
        m_host->ShowDeviceImage(device, status);
}
