// The device model's tree build: the groups and devices of the list as the
// items of a tree view, each parent's children in tree order.
#include "base/Utf16.h"
#include "client/core/CUIConfig.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVMgrDevice.h"
#include "common/CAutoLock.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Lock = std::lock_guard<CMutexLock>;

} // namespace

DevTreeItem CVMgrDevice::InsertDeviceItem(IDevTreeView* tree, DevTreeItem parent, CVDvsDevice* device,
                                          bool showChannels)
{
    std::string text = device->GetName();
    if (theUIConfig.UI_StatisticControl_DevNetFlowStatistic != 0)
        text += device->GetNetFlowText();
    DevTreeItem item = tree->InsertItem(
        parent, text, device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline, device->GetId());
    if (!showChannels)
        return item;
    if (device->GetChannelCount() > 0 && tree->DefersChildren()) {
        tree->DeferChildren(item);
        return item;
    }
    InsertChannelItems(tree, item, device);
    return item;
}

void CVMgrDevice::InsertChannelItems(IDevTreeView* tree, DevTreeItem item, CVDvsDevice* device)
{
    for (int c = 0; c < device->GetChannelCount(); ++c)
        tree->InsertItem(item, device->GetChannelName(c), GetChannelImage(device->GetId(), c), c);
}

void CVMgrDevice::FillChannelItems(IDevTreeView* tree, DevTreeItem deviceItem)
{
    if (!tree || !deviceItem)
        return;
    Lock lock(m_lock);
    if (CVDvsDevice* device = FindDevice(static_cast<int>(tree->GetItemData(deviceItem))))
        InsertChannelItems(tree, deviceItem, device);
}

void CVMgrDevice::InsertChildren(IDevTreeView* tree, DevTreeItem parent, int parentId, bool showChannels,
                                 const std::map<int, std::vector<CVDevGroup*>>& groupsByParent,
                                 const std::map<int, std::vector<CVDvsDevice*>>& devicesByGroup, bool expand)
{
    // The children are put in tree order before they are inserted, from the
    // groups and devices in hand: no item is looked up by id and no parent is
    // reordered afterwards (a reorder of the root walks every item below
    // it). The keys are those SortChildren makes, in the order it met them
    // (groups, then devices, each in ascending id), so the stable sort gives
    // the order it would.
    struct Child {
        devtree::SortKey key;
        CVDevGroup* group;
        CVDvsDevice* device;
    };
    std::vector<Child> children;
    const auto groups = groupsByParent.find(parentId);
    const auto devices = devicesByGroup.find(parentId);
    children.reserve((groups != groupsByParent.end() ? groups->second.size() : 0) +
                     (devices != devicesByGroup.end() ? devices->second.size() : 0));
    if (groups != groupsByParent.end()) {
        for (CVDevGroup* group : groups->second)
            children.push_back(
                {{nullptr, 0, group->GetId(), false, {}, {}, std::string(group->GetNameRaw())}, group, nullptr});
    }
    if (devices != devicesByGroup.end()) {
        // The live model orders every tree, private copies included; a device
        // it does not know counts as offline.
        CVMgrDevice* live = GetInstance();
        for (CVDvsDevice* device : devices->second) {
            Child child{{nullptr, 1, device->GetId(), false, {}, {}, {}}, nullptr, device};
            CVDvsDevice* liveDevice = live == this ? device : (live ? live->FindDevice(device->GetId()) : nullptr);
            child.key.online = liveDevice && liveDevice->GetOnline() != 0;
            const std::string_view raw = rec::RawText(&device->GetInfo(), rec::kDevName);
            if (devtree::IsAsciiName(raw))
                child.key.asciiName = raw;
            else
                child.key.deviceName = Utf8ToUtf16(device->GetName());
            children.push_back(std::move(child));
        }
    }
    // Usually in order already (devices numbered in name order): then not
    // sorted; else their places are sorted, not the keys themselves.
    const auto before = [&children](uint32_t a, uint32_t b) {
        return devtree::CompareKeys(children[a].key, children[b].key) < 0;
    };
    std::vector<uint32_t> order(children.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    for (const uint32_t at : order) {
        Child& child = children[at];
        if (child.group) {
            CVDevGroup* group = child.group;
            child.key.item =
                tree->InsertItem(parent, devtree::GroupItemText(group->GetName()), devimg::kGroup, group->GetId());
            InsertChildren(tree, child.key.item, group->GetId(), showChannels, groupsByParent, devicesByGroup, expand);
            if (expand)
                tree->Expand(child.key.item);
        } else {
            child.key.item = InsertDeviceItem(tree, parent, child.device, showChannels);
        }
    }
    if (tree->KeepsSortPlaces()) {
        std::vector<devtree::SortKey> keys;
        keys.reserve(children.size());
        for (const uint32_t at : order)
            keys.push_back(std::move(children[at].key));
        std::vector<int> ranks;
        devtree::RankSortedKeys(keys, &ranks);
        for (size_t i = 0; i < keys.size(); ++i)
            tree->SetSortPlace(keys[i].item, {keys[i].kind, ranks[i], keys[i].online});
    }
    if (expand)
        tree->Expand(parent);
}

void CVMgrDevice::BuildTree(IDevTreeView* tree, const std::string& rootText, bool showChannels)
{
    if (!tree)
        return;
    Lock lock(m_lock);
    tree->DeleteAllItems();
    tree->BeginBuild();
    DevTreeItem root = tree->InsertItem(nullptr, rootText, devimg::kRoot, 0);

    // Children by parent, each list in ascending id. A group is reached
    // only from -1 through known parents, so a parent cycle is never
    // entered and its groups are not shown.
    std::map<int, std::vector<CVDevGroup*>> groupsByParent;
    for (auto& [id, group] : m_groups) {
        if (group->GetId() == id && group->GetParentId() != id)
            groupsByParent[group->GetParentId()].push_back(group.get());
    }
    std::map<int, std::vector<CVDvsDevice*>> devicesByGroup;
    for (CVDvsDevice* device : InIdOrder())
        devicesByGroup[device->GetGroupId()].push_back(device);

    bool expand = theUIConfig.UI_DevTreeControl_Expand != 0 || m_groups.size() == 1;
    InsertChildren(tree, root, -1, showChannels, groupsByParent, devicesByGroup, expand);
    tree->Expand(root);
    tree->SelectItem(root);
    tree->EndBuild();
}
