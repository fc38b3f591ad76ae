/*
 * Fills a list with device rows and turns a drag from the device tree into such rows. A drop is
 * first asked of OnDragOverDevice; OnDropDevice then reads kind and id and calls the virtual
 * AddDevices, where a list dialog can hand the pair to CDeviceRows. There each id goes through
 * AddDevice, which keeps m_ids in step with the rows, so a duplicate is refused without a search
 * of the list.
 */
#include "client/device/CDeviceRows.h"

#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/DevDragData.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTreeWidget>

bool CDeviceRows::AddDevice(int deviceId)
{
    if (m_ids.count(deviceId))
        return false;
    CVDvsDevice* device = m_live.FindDevice(deviceId);
    if (!device || (m_keep && !m_keep(*device)))
        return false;
    // The row is made after the last refusal: until addTopLevelItem hands it to the list nothing
    // owns it, and a return in between would leak it.
    auto* row = new QTreeWidgetItem;
    row->setText(0, QString::fromStdString(device->GetName()));
    const int image = device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline;
    row->setIcon(0, DeviceTreeIcons().value(image));
    row->setData(0, Qt::UserRole, deviceId);
    m_list->addTopLevelItem(row);
    m_ids.insert(deviceId);
    return true;
}

int CDeviceRows::AddDevices(int kind, int id)
{
    // Qt stacks override cursors, so this one needs its restore below; an early return added in
    // between would leave the wait cursor up and the list without updates.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<int> ids = CollectDevices(&m_live, kind, id);
    int added = 0;
    // Many rows at once: the list lays itself out once at the end.
    m_list->setUpdatesEnabled(false);
    for (int deviceId : ids)
        added += AddDevice(deviceId) ? 1 : 0;
    m_list->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    return added;
}

int CDeviceRows::RowCount() const
{
    return m_list->topLevelItemCount();
}

int CDeviceRows::DeviceOfRow(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void CDeviceRows::RemoveRow(int row)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        // The id is read from the item, so this comes before the delete. An id left in m_ids would
        // make AddDevice refuse that device from then on.
        m_ids.erase(item->data(0, Qt::UserRole).toInt());
        delete item;
    }
}

void CDeviceRows::Clear()
{
    m_list->clear();
    m_ids.clear();
}

// ---- Drop ---------------------------------------------------------------------

CDeviceDropDialog::CDeviceDropDialog(QWidget* parent) : QDialog(parent)
{
    setAcceptDrops(true);
}

bool CDeviceDropDialog::ReadDevNode(const QMimeData* data, int* kind, int* id)
{
    if (!data || !data->hasFormat(kDevNodeDragFormat))
        return false;
    const QByteArray bytes = data->data(kDevNodeDragFormat);
    _tagDevDragData node{};
    if (!ParseDevDragData(bytes.constData(), static_cast<size_t>(bytes.size()), &node))
        return false;
    *kind = node.kind;
    *id = node.id;
    return true;
}

int CDeviceDropDialog::OnDropDevice(const QMimeData* data)
{
    int kind = 0, id = 0;
    // ReadDevNode writes its outputs only on success.
    if (!ReadDevNode(data, &kind, &id))
        kind = id = 0;
    AddDevices(kind, id);
    return 1;
}

int CDeviceDropDialog::OnDragOverDevice(const QMimeData* data)
{
    int kind = 0, id = 0;
    return ReadDevNode(data, &kind, &id) ? 1 : 0;
}

void CDeviceDropDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (OnDragOverDevice(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDeviceDropDialog::dragMoveEvent(QDragMoveEvent* event)
{
    if (OnDragOverDevice(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDeviceDropDialog::dropEvent(QDropEvent* event)
{
    if (OnDragOverDevice(event->mimeData()))
        OnDropDevice(event->mimeData());
    event->acceptProposedAction();
}
