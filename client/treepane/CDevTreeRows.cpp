#include "client/treepane/CDevTreeRows.h"

#include "client/core/CUIConfig.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/CMainServices.h"
#include "client/treepane/DeviceTreeImage.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <optional>

CDevTreeRows::CDevTreeRows(QTreeWidget* tree, CQtDevTreeView* view, CDevItemIndex* index, CVMgrDevice* devices,
                           const CMainServices* services)
    : m_tree(tree), m_view(view), m_index(index), m_devices(devices), m_services(services),
      m_counts(tree, view, devices, index)
{
}

std::string CDevTreeRows::DeviceItemText(CVDvsDevice* device) const
{
    std::string text = device->GetName();
    if (theUIConfig.UI_StatisticControl_DevNetFlowStatistic)
        text += device->GetNetFlowText();
    return text;
}

void CDevTreeRows::UpdateDeviceText(int deviceId)
{
    CVDvsDevice* device = m_devices->FindDevice(deviceId);
    QTreeWidgetItem* item = m_index->Find(deviceId);
    if (device && item)
        m_view->SetItemText(item, DeviceItemText(device));
}

int CDevTreeRows::GetDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status)
{
    DeviceImageInput in;
    in.online = device->GetOnline() != 0;
    in.inMaintenance = device->IsInMaintenance();
    in.offlineDamaged = device->IsOfflineDamaged();
    in.status = status;
    in.ackAlarm = theUIConfig.UI_StatisticControl_AckAlarm != 0;
    in.mapType = m_services->map->GetMapType();
    in.weiHuStatistic = theUIConfig.UI_StatisticControl_DevWeiHuStatistic != 0;
    in.damageStatistic = theUIConfig.UI_StatisticControl_DevDamageStatistic != 0;
    for (int i = 0; i < 7; ++i)
        in.classShown[i] = !theUIConfig.IsAlarmImageHidden(i);
    return GetDeviceTreeImage(in);
}

void CDevTreeRows::UpdateDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status)
{
    if (!device)
        return;
    QTreeWidgetItem* item = m_index->Find(device->GetId());
    if (!item)
        return;
    const int image = GetDeviceImage(device, status);
    if (image != m_view->GetItemImage(item))
        m_view->SetItemImage(item, image, image);
}

void CDevTreeRows::RefreshDevice(CVDvsDevice* device, int changeFlag, int noResort)
{
    (void)changeFlag;
    if (device)
        RefreshDeviceAs(device, device->GetOnline() ? 2 : 3, noResort);
}

void CDevTreeRows::ShowOnlineChange(CVDvsDevice* device, const _IDNGpsStatus* status)
{
    if (!m_order.InBatch())
        m_order.DeferTreeOrder();
    RefreshDeviceAs(device, GetDeviceImage(device, status), 0, false);
}

// The view is told only of the items whose image changes. A channel's image
// shows only its play and record state (the preview and the recordings
// refresh it when that changes), so a change of the device's own state
// leaves the channels out.
void CDevTreeRows::RefreshDeviceAs(CVDvsDevice* device, int image, int noResort, bool withChannels)
{
    CDevItemIndex::Slot* slot = m_index->FindSlot(device->GetId());
    QTreeWidgetItem* item = slot ? slot->item : nullptr;
    if (!item)
        return;
    {
        // Inside a batch the view is not told of each image (a row's height
        // never changes with its image): it repaints once at the end.
        std::optional<QSignalBlocker> quiet;
        if (m_order.QuietImageChange())
            quiet.emplace(m_tree->model());
        m_view->SetItemImage(item, image, image);
        for (int i = 0; withChannels && i < item->childCount(); ++i) {
            QTreeWidgetItem* channel = item->child(i);
            const int channelImage =
                CVMgrDevice::GetChannelImage(device->GetId(), static_cast<int>(m_view->GetItemData(channel)));
            m_view->SetItemImage(channel, channelImage, channelImage);
        }
    }
    // The item's place in its group's order and the group's count follow
    // the device's online flag (the parent is sorted at the batch's end).
    const bool online = device->GetOnline() != 0;
    m_view->SetItemOnline(item, online, !noResort);
    if (!noResort)
        m_order.DeviceMoved(*this, device->GetId(), item->parent(), slot->group);
    m_counts.CountOnline(*slot, online);
    if (!m_order.InBatch())
        m_order.EndBatch();
}

void CDevTreeRows::UpdateGroupCounts(bool all, bool fromPlan)
{
    m_counts.Update(
        all, [this] { m_order.KeepDirtyGroups(); }, fromPlan);
}

// ---- IDevTreeOrderView ------------------------------------------------------------

uint64_t CDevTreeRows::Generation() const
{
    return m_view->Generation();
}

uint64_t CDevTreeRows::PlaceEdits() const
{
    return m_view->PlaceEdits();
}

DevTreeItem CDevTreeRows::DeviceParent(int deviceId)
{
    QTreeWidgetItem* item = m_index->Find(deviceId);
    return item ? item->parent() : nullptr;
}

// Only a group whose order the online changes broke is sorted; the others
// are walked once, their items' places compared.
void CDevTreeRows::SortParent(DevTreeItem parent)
{
    if (m_view->SortByPlaces(parent) < 0)
        m_devices->SortChildren(m_view, parent);
}

void CDevTreeRows::BeginReorders()
{
    m_view->BeginReorders();
}

void CDevTreeRows::EndReorders()
{
    m_view->EndReorders();
}

void CDevTreeRows::Repaint()
{
    m_tree->viewport()->update();
}

DevTreeItem CDevTreeRows::TakeGroupForSort(int group)
{
    CDevGroupCounts::Group& counted = m_counts.At(group);
    counted.dirty = false;
    return counted.item;
}

void CDevTreeRows::ShowChangedCounts()
{
    if (m_counts.TakeDirty())
        UpdateGroupCounts(false);
}
