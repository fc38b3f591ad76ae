#include "client/model/CDevTreeBuild.h"

#include "base/Utf16.h"
#include "client/core/CUIConfig.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

CDevTreeBuild::CDevTreeBuild(IDevTreeView* tree, bool showChannels, bool expand, GroupsByParent groupsByParent,
                             DevicesByGroup devicesByGroup, OnlineQuery online, ChannelImage channelImage)
    : m_tree(tree), m_showChannels(showChannels), m_expand(expand), m_groupsByParent(std::move(groupsByParent)),
      m_devicesByGroup(std::move(devicesByGroup)), m_online(std::move(online)), m_channelImage(channelImage)
{
}

DevTreeItem CDevTreeBuild::InsertDeviceItem(DevTreeItem parent, CVDvsDevice* device)
{
    std::string text = device->GetName();
    if (theUIConfig.UI_StatisticControl_DevNetFlowStatistic != 0)
        text += device->GetNetFlowText();
    DevTreeItem item = m_tree->InsertItem(
        parent, text, device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline, device->GetId());
    if (!m_showChannels)
        return item;
    if (device->GetChannelCount() > 0 && m_tree->DefersChildren()) {
        m_tree->DeferChildren(item);
        return item;
    }
    InsertChannelItems(m_tree, item, device, m_channelImage);
    return item;
}

void CDevTreeBuild::InsertChannelItems(IDevTreeView* tree, DevTreeItem item, CVDvsDevice* device,
                                       ChannelImage channelImage)
{
    for (int c = 0; c < device->GetChannelCount(); ++c)
        tree->InsertItem(item, device->GetChannelName(c), channelImage(device->GetId(), c), c);
}

void CDevTreeBuild::InsertChildren(DevTreeItem parent, int parentId)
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
    const auto groups = m_groupsByParent.find(parentId);
    const auto devices = m_devicesByGroup.find(parentId);
    children.reserve((groups != m_groupsByParent.end() ? groups->second.size() : 0) +
                     (devices != m_devicesByGroup.end() ? devices->second.size() : 0));
    if (groups != m_groupsByParent.end()) {
        for (CVDevGroup* group : groups->second)
            children.push_back(
                {{nullptr, 0, group->GetId(), false, {}, {}, std::string(group->GetNameRaw())}, group, nullptr});
    }
    if (devices != m_devicesByGroup.end()) {
        for (CVDvsDevice* device : devices->second) {
            Child child{{nullptr, 1, device->GetId(), false, {}, {}, {}}, nullptr, device};
            child.key.online = m_online(device);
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
                m_tree->InsertItem(parent, devtree::GroupItemText(group->GetName()), devimg::kGroup, group->GetId());
            InsertChildren(child.key.item, group->GetId());
            if (m_expand)
                m_tree->Expand(child.key.item);
        } else {
            child.key.item = InsertDeviceItem(parent, child.device);
        }
    }
    if (m_tree->KeepsSortPlaces()) {
        std::vector<devtree::SortKey> keys;
        keys.reserve(children.size());
        for (const uint32_t at : order)
            keys.push_back(std::move(children[at].key));
        std::vector<int> ranks;
        devtree::RankSortedKeys(keys, &ranks);
        for (size_t i = 0; i < keys.size(); ++i)
            m_tree->SetSortPlace(keys[i].item, {keys[i].kind, ranks[i], keys[i].online});
    }
    if (m_expand)
        m_tree->Expand(parent);
}
