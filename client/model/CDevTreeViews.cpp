/*
 * Keeps registered tree and list views in step with the device model, and builds, sorts and counts
 * device trees. A build lays out a plan from the groups and devices, and only then empties the
 * tree and inserts the plan's rows between BeginBuild and EndBuild. Later changes work on the
 * items already there: UpdateTreeDevice sets images and can pass the parent to SortChildren, while
 * UpdateGroupCounts rewrites texts. The order takes online state from the live model's list, and
 * channel images draw on two process-wide sources replaced through static setters.
 */
#include "client/model/CDevTreeViews.h"

#include "base/Utf16.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CDevTreeBuild.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

namespace {

// What the channel images of every tree (the live model's and the private
// copies') are drawn from; set by the preview pane and the recordings.
std::function<bool(int, int)> g_playingQuery;
const IChannelRecordState* g_recordState = nullptr;

using Lock = std::lock_guard<CMutexLock>;

} // namespace

void CDevTreeViews::RegisterTree(IDevTreeView* tree, const std::string& rootText, bool showChannels, void* owner)
{
    m_views.push_back(std::make_unique<CDevTreeCtrl>(tree, rootText, showChannels, owner));
}

void CDevTreeViews::RegisterList(IDevListView* list, void* owner)
{
    m_views.push_back(std::make_unique<CDevListCtrl>(list, owner));
}

void CDevTreeViews::Unregister(const void* control)
{
    // Matches by the control's address and drops the first view found; a control that was not
    // registered changes nothing.
    auto it = std::find_if(m_views.begin(), m_views.end(),
                           [&](const std::unique_ptr<CDevCtrl>& v) { return v->GetControl() == control; });
    if (it != m_views.end())
        m_views.erase(it);
}

void CDevTreeViews::RebuildViews()
{
    for (auto& view : m_views)
        view->Rebuild(&m_model);
}

void CDevTreeViews::RebuildViewsExcept(const void* control)
{
    for (auto& view : m_views)
        if (view->GetControl() != control)
            view->Rebuild(&m_model);
}

void CDevTreeViews::UpdateViews(CVDvsDevice* device, int changeFlag, int noResort)
{
    for (auto& view : m_views)
        view->UpdateDevice(&m_model, device, changeFlag, noResort);
}

// ---- Trees ----------------------------------------------------------------------

void CDevTreeViews::SetChannelPlayingQuery(std::function<bool(int, int)> query)
{
    g_playingQuery = std::move(query);
}

int CDevTreeViews::GetChannelImage(int deviceId, int channel)
{
    // The query is tested first because calling an empty std::function throws; without one, the
    // channel counts as not playing.
    const bool playing = g_playingQuery && g_playingQuery(deviceId, channel);
    return devtree::ChannelImage(g_recordState, playing, deviceId, channel);
}

void CDevTreeViews::SetChannelRecordState(const IChannelRecordState* records)
{
    g_recordState = records;
}

void CDevTreeViews::SortChildren(IDevTreeView* tree, DevTreeItem parent)
{
    CDevListState* live = m_live ? m_live() : nullptr;
    // The names are read from the records in place: the model stays as it
    // is until the order is made.
    Lock lock(m_list.m_lock);
    std::vector<devtree::SortKey>& keys = m_sortKeys;
    keys.clear();
    for (DevTreeItem child = tree->GetChildItem(parent); child; child = tree->GetNextSiblingItem(child)) {
        // Kind starts at 2, for an item that is neither group nor device; groups get 0 and devices
        // 1 below.
        devtree::SortKey key{child, 2, static_cast<int>(tree->GetItemData(child)), false, {}, {}, {}};
        if (devtree::IsGroupItem(tree, child)) {
            key.kind = 0;
            if (CVDevGroup* group = m_list.FindGroup(key.id))
                key.groupName = std::string(group->GetNameRaw());
        } else if (devtree::IsDeviceItem(tree, child)) {
            key.kind = 1;
            // The live model orders every tree, private copies included; a
            // device it no longer knows counts as offline.
            CVDvsDevice* device = m_list.FindDevice(key.id);
            // When this list is the live one, the device just found serves for both. A private
            // copy looks the same id up in the live list, so its own online state never affects
            // the order.
            CVDvsDevice* liveDevice = live == &m_list ? device : (live ? live->FindDevice(key.id) : nullptr);
            key.online = liveDevice && liveDevice->GetOnline() != 0;
            if (device) {
                const std::string_view raw = rec::RawText(&device->GetInfo(), rec::kDevName);
                if (devtree::IsAsciiName(raw))
                    key.asciiName = raw; // as GetName gives it
                else
                    key.deviceName = Utf8ToUtf16(device->GetName());
            }
        }
        keys.push_back(std::move(key));
    }
    const DevTreeSortOrder sortOrder = m_settings.treeSort;
    const auto before = [sortOrder](const devtree::SortKey& a, const devtree::SortKey& b) {
        return devtree::CompareKeys(a, b, sortOrder) < 0;
    };
    // Already in order (a status batch that moved no item in this parent):
    // a stable sort would leave every item where it is.
    if (keys.size() >= 2 && !std::is_sorted(keys.begin(), keys.end(), before)) {
        std::vector<DevTreeItem> order;
        order.reserve(keys.size());
        for (const devtree::SortKey& k : keys)
            order.push_back(k.item);
        const std::vector<DevTreeItem> unsorted = order;
        std::stable_sort(keys.begin(), keys.end(), before);
        // The view is handed the parent's complete child list, not just the moved items: children
        // B, A, C arrive as A, B, C.
        for (size_t i = 0; i < keys.size(); ++i)
            order[i] = keys[i].item;
        if (order != unsorted)
            tree->ReorderChildren(parent, order);
    }
    // Done even when nothing moved, since a child's online flag or rank can change while the order
    // stays the same. Ranks are matched to keys by index, so this has to follow the sort.
    if (tree->KeepsSortPlaces()) {
        devtree::RankSortedKeys(keys, sortOrder, &m_sortRanks);
        for (size_t i = 0; i < keys.size(); ++i)
            tree->SetSortPlace(keys[i].item, {keys[i].kind, m_sortRanks[i], keys[i].online});
    }
    // Emptied while the lock is still held, because names taken in place refer to the device
    // records. The vector keeps its capacity for the next parent.
    keys.clear();
}

void CDevTreeViews::UpdateTreeDevice(CVDvsDevice* device, IDevTreeView* tree, int noResort)
{
    if (!device || !tree)
        return;
    DevTreeItem item = devtree::FindDeviceItem(tree, device->GetId());
    if (!item)
        return;
    int image = device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline;
    tree->SetItemImage(item, image, image);
    for (DevTreeItem channel = tree->GetChildItem(item); channel; channel = tree->GetNextSiblingItem(channel)) {
        int c = static_cast<int>(tree->GetItemData(channel));
        int channelImage = GetChannelImage(device->GetId(), c);
        tree->SetItemImage(channel, channelImage, channelImage);
    }
    // With noResort set the item keeps its old position even if its online state changed, so the
    // caller has to run SortChildren on the parent for the order to be right.
    if (!noResort)
        SortChildren(tree, tree->GetParentItem(item));
}

namespace {

struct Counts {
    int online = 0;
    int total = 0;
};

// The counts of every group item below item (and of item), depth first
// with a stack of the open items: each item's text is written when its
// children are all counted.
void CountBelow(CDevListState* list, IDevTreeView* tree, DevTreeItem top)
{
    struct Open {
        DevTreeItem item;
        DevTreeItem next; // the next child to count
        Counts counts;
    };
    std::vector<Open> open{{top, tree->GetChildItem(top), {}}};
    while (!open.empty()) {
        Open& at = open.back();
        if (DevTreeItem child = at.next) {
            // Advanced before the child is handled, so that when a pushed group is finished, its
            // parent resumes at the sibling after it.
            at.next = tree->GetNextSiblingItem(child);
            if (devtree::IsDeviceItem(tree, child)) {
                ++at.counts.total;
                CVDvsDevice* device = list->FindDevice(static_cast<int>(tree->GetItemData(child)));
                // A device the list no longer knows still adds to the total, but never to the
                // online count.
                at.counts.online += device && device->GetOnline() != 0 ? 1 : 0;
            } else if (devtree::IsGroupItem(tree, child)) {
                open.push_back({child, tree->GetChildItem(child), {}}); // at is no longer valid
            }
            continue;
        }
        // Copied because pop_back destroys the entry that at refers to.
        const Open done = at;
        open.pop_back();
        if (!open.empty()) {
            // A finished group adds its sums to its parent: a parent with 1 of 2 devices online
            // and a subgroup with 2 of 3 ends at 3 of 5.
            open.back().counts.online += done.counts.online;
            open.back().counts.total += done.counts.total;
        }
        if (done.item == tree->GetRootItem() || devtree::IsGroupItem(tree, done.item)) {
            std::string text = tree->GetItemText(done.item);
            // Cuts off the count of an earlier pass so that counts don't pile up: "East(1/4)"
            // becomes "East", then "East(2/4)". Without a "(", find returns npos and substr keeps
            // the whole text.
            text = text.substr(0, text.find('('));
            // Two 32-bit counts of up to 10 digits each, three punctuation characters and the
            // terminator need 24 bytes at most.
            char suffix[32];
            snprintf(suffix, sizeof suffix, "(%d/%d)", done.counts.online, done.counts.total);
            tree->SetItemText(done.item, text + suffix);
        }
    }
}

} // namespace

void CDevTreeViews::UpdateGroupCounts(IDevTreeView* tree)
{
    if (!tree || !tree->GetRootItem())
        return;
    Lock lock(m_list.m_lock);
    CountBelow(&m_list, tree, tree->GetRootItem());
}

void CDevTreeViews::FillChannelItems(IDevTreeView* tree, DevTreeItem deviceItem)
{
    if (!tree || !deviceItem)
        return;
    Lock lock(m_list.m_lock);
    // The device is looked up again by id; if it has left the list, the item gets no channels.
    if (CVDvsDevice* device = m_list.FindDevice(static_cast<int>(tree->GetItemData(deviceItem))))
        CDevTreeBuild::InsertChannelItems(tree, deviceItem, device, &GetChannelImage);
}

void CDevTreeViews::BuildTree(IDevTreeView* tree, const std::string& rootText, bool showChannels)
{
    if (!tree)
        return;
    // Held from planning through insertion, because the plan's rows carry device pointers.
    // MakeTreePlan and MakeGroupTree take the same lock again inside this one, so it has to be
    // recursive.
    Lock lock(m_list.m_lock);
    CDevTreePlan plan;
    MakeTreePlan(&plan, rootText);
    tree->DeleteAllItems();
    tree->BeginBuild();
    CDevTreeBuild::Insert(tree, plan, showChannels, &GetChannelImage);
    tree->EndBuild();
}

void CDevTreeViews::MakeTreePlan(CDevTreePlan* plan, const std::string& rootText)
{
    Lock lock(m_list.m_lock);
    CDevGroupTree groups;
    MakeGroupTree(&groups);
    const bool expand = m_settings.groupsExpanded || m_list.m_groups.size() == 1;
    // The live model orders every tree, private copies included; a device
    // it does not know counts as offline.
    CDevListState* live = m_live ? m_live() : nullptr;
    const auto online = [this, live](CVDvsDevice* device) {
        CVDvsDevice* liveDevice = live == &m_list ? device : (live ? live->FindDevice(device->GetId()) : nullptr);
        return liveDevice && liveDevice->GetOnline() != 0;
    };
    // The builder keeps references to the local group tree and the settings, so it lives only for
    // this one statement.
    CDevTreeBuild(groups, m_list.InIdOrder(), online, m_settings).MakePlan(plan, rootText, expand);
}

void CDevTreeViews::MakeGroupTree(CDevGroupTree* groups)
{
    Lock lock(m_list.m_lock);
    groups->Make(m_list.m_groups);
    // Saved here because the group tree itself belongs to the caller; GroupTreeFacts answers from
    // this copy.
    m_groupTreeFacts = groups->GetFacts();
}

CDevGroupTree::Facts CDevTreeViews::GroupTreeFacts()
{
    Lock lock(m_list.m_lock);
    return m_groupTreeFacts;
}
