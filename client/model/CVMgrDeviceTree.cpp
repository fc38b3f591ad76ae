// Tree building, tree order and tree item helpers of the device model.
#include "base/Utf16.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"

#include <algorithm>
#include <cstdio>

namespace {

using Lock = std::lock_guard<CMutexLock>;

// Holder of the one callback that tells whether a channel is playing. SetChannelPlayingQuery fills
// it and GetChannelImage calls it. Being a function-local static, it is constructed on first use,
// so it can be reached during static initialisation too; until it is set it is an empty function.
std::function<bool(int, int)>& PlayingQuery()
{
    static std::function<bool(int, int)> query;
    return query;
}

// Device images lie in two ranges, with the channel images 7 to 13 of IsChannelItem between them.
// An item's kind is read from its image alone, so a new image number has to fall in the range of
// its kind.
bool IsDeviceImage(int image)
{
    return (image >= 2 && image <= 6) || (image >= 14 && image <= 18);
}

// Group names longer than a tree item holds are cut to 259 characters.
std::string CutToItemText(const std::string& utf8)
{
    // The limit counts UTF-16 units, not bytes: a name of 200 Chinese characters is 600 bytes of
    // UTF-8 but 200 units and comes back unchanged, while 300 ASCII letters are cut to 259.
    std::u16string wide = Utf8ToUtf16(utf8);
    if (wide.size() <= 259)
        return utf8;
    wide.resize(259);
    return Utf16ToUtf8(wide);
}

// What a child of a group or of the root is sorted by.
struct SortKey {
    // The item the key stands for. It takes no part in the comparison, but carries the sorted
    // order back to the tree.
    DevTreeItem item;
    int kind; // 0 group, 1 device, 2 anything else
    int id;
    bool online;
    // A device's name: its stored bytes when they are ASCII (the usual
    // case, compared as they are, without a copy), else in UTF-16.
    std::string_view asciiName;
    std::u16string deviceName;
    std::string groupName; // legacy bytes, compared unsigned
};

bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The order of the two names' UTF-16 code units, an ASCII name taken
// unit by unit as its UTF-16 form would be.
int CompareNames(const SortKey& a, const SortKey& b)
{
    // An empty deviceName marks a key whose name, if it has one, is in asciiName. With two such
    // keys the bytes can be compared directly, since ASCII bytes order as their UTF-16 units do.
    if (a.deviceName.empty() && b.deviceName.empty()) {
        const int c = a.asciiName.compare(b.asciiName);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const size_t aSize = a.deviceName.empty() ? a.asciiName.size() : a.deviceName.size();
    const size_t bSize = b.deviceName.empty() ? b.asciiName.size() : b.deviceName.size();
    auto unit = [](const SortKey& key, size_t i) {
        return key.deviceName.empty() ? static_cast<char16_t>(static_cast<unsigned char>(key.asciiName[i]))
                                      : key.deviceName[i];
    };
    // Reached when at least one name is in UTF-16. For "Bus" against "Büs" the first units agree,
    // then 0x75 is below 0xFC, so "Bus" comes first.
    for (size_t i = 0; i < aSize && i < bSize; ++i) {
        const char16_t x = unit(a, i), y = unit(b, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return aSize < bSize ? -1 : (aSize > bSize ? 1 : 0);
}

// Three-way tree order: negative a first, positive b first, 0 equal. Every
// case is a consistent order, so a stable sort keeps equal items (and all
// items under an unknown sort setting) in insertion order.
int CompareKeys(const SortKey& a, const SortKey& b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    // The online state outranks the sort setting: online device 7 named "B" stands before offline
    // device 3 named "A", whether names or ids are the order.
    if (a.kind == 1) {
        if (a.online != b.online)
            return a.online ? -1 : 1;
        switch (theUIConfig.UI_DevTreeControl_TreeDeviceSortType) {
        case 0:
            return CompareNames(a, b);
        case 1:
            // The ids are compared rather than subtracted, since the difference of two ints far
            // apart can overflow.
            return a.id < b.id ? -1 : (a.id == b.id ? 0 : 1);
        default:
            return 0;
        }
    }
    if (a.kind == 0) {
        switch (theUIConfig.UI_DevTreeControl_TreeGroupSortType) {
        case 0: {
            // std::string compares char_traits<char>, which orders as
            // unsigned char.
            int c = a.groupName.compare(b.groupName);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case 1:
            return a.id < b.id ? -1 : (a.id == b.id ? 0 : 1);
        default:
            return 0;
        }
    }
    return 0;
}

} // namespace

void CVMgrDevice::SetChannelPlayingQuery(std::function<bool(int, int)> query)
{
    PlayingQuery() = std::move(query);
}

// Picks a channel's image from the playing callback and the recorder's state. While a channel is
// recorded, playing is tested first, so a recorded channel that also plays shows
// kChannelPlayingRecorded even if its stream is down or its writing fails. Next a stopped stream
// hides the write state. With no recorder object the channel counts as not recorded.
int CVMgrDevice::GetChannelImage(int deviceId, int channel)
{
    // The callback is tested before it is called, because calling an empty std::function throws.
    bool playing = PlayingQuery() && PlayingQuery()(deviceId, channel);
    CVideoRecord* records = CVideoRecord::GetInstance();
    bool recorded = records && records->IsRecording(deviceId, channel, 0);
    if (recorded) {
        if (playing)
            return devimg::kChannelPlayingRecorded;
        if (!records->IsStreamRunning(deviceId, channel, 0))
            return devimg::kChannelStreamDown;
        return records->IsWriteOk(deviceId, channel, 0) ? devimg::kChannelRecording : devimg::kChannelWriteFailed;
    }
    return playing ? devimg::kChannelPlaying : devimg::kChannelIdle;
}

// An item is a device when its normal and selected images are the same and in the device ranges.
// Code that changes a device's image must therefore set both alike, as UpdateTreeDevice does, or
// the item is no longer found or counted.
bool CVMgrDevice::IsDeviceItem(const IDevTreeView* tree, DevTreeItem item)
{
    if (!tree || !item)
        return false;
    int image = tree->GetItemImage(item);
    return image == tree->GetItemSelectedImage(item) && IsDeviceImage(image);
}

bool CVMgrDevice::IsGroupItem(const IDevTreeView* tree, DevTreeItem item)
{
    return tree && item && tree->GetItemImage(item) == devimg::kGroup &&
           tree->GetItemSelectedImage(item) == devimg::kGroup;
}

bool CVMgrDevice::IsChannelItem(const IDevTreeView* tree, DevTreeItem item)
{
    if (!tree || !item)
        return false;
    int image = tree->GetItemImage(item);
    return image == tree->GetItemSelectedImage(item) && image >= 7 && image <= 13;
}

// Sorts the direct children of one parent and leaves deeper levels alone. It gathers a key per
// child, sorts the keys stably, and hands the tree the new item order if it differs. Equal
// children keep their present places. The tree must not be null.
void CVMgrDevice::SortChildren(IDevTreeView* tree, DevTreeItem parent)
{
    std::vector<SortKey> keys;
    CVMgrDevice* live = GetInstance();
    // The names are read from the records in place: the model stays as it
    // is until the order is made.
    Lock lock(m_lock);
    for (DevTreeItem child = tree->GetChildItem(parent); child; child = tree->GetNextSiblingItem(child)) {
        // Kind 2 and offline are the starting values; an item that is neither group nor device
        // keeps kind 2 and ends up after both.
        SortKey key{child, 2, static_cast<int>(tree->GetItemData(child)), false, {}, {}, {}};
        if (IsGroupItem(tree, child)) {
            key.kind = 0;
            // A group or device the model does not hold keeps an empty name and so sorts ahead of
            // the named ones when names decide.
            if (CVDevGroup* group = FindGroup(key.id))
                key.groupName = std::string(group->GetNameRaw());
        } else if (IsDeviceItem(tree, child)) {
            key.kind = 1;
            // The live model orders every tree, private copies included; a
            // device it no longer knows counts as offline.
            CVDvsDevice* device = FindDevice(key.id);
            CVDvsDevice* liveDevice = live == this ? device : (live ? live->FindDevice(key.id) : nullptr);
            key.online = liveDevice && liveDevice->GetOnline() != 0;
            if (device) {
                const std::string_view raw = rec::RawText(&device->GetInfo(), rec::kDevName);
                if (IsAscii(raw))
                    key.asciiName = raw; // as GetName gives it
                else
                    key.deviceName = Utf8ToUtf16(device->GetName());
            }
        }
        keys.push_back(std::move(key));
    }
    if (keys.size() < 2)
        return;
    // The order before and after is compared so that a parent already in order is not touched in
    // the tree.
    std::vector<DevTreeItem> before;
    for (const SortKey& k : keys)
        before.push_back(k.item);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SortKey& a, const SortKey& b) { return CompareKeys(a, b) < 0; });
    std::vector<DevTreeItem> after;
    for (const SortKey& k : keys)
        after.push_back(k.item);
    if (after != before)
        tree->ReorderChildren(parent, after);
}

// Adds one device with its name, the traffic text if configured, and its online image. The item's
// data is the device id, by which FindDeviceItem, SortChildren and FillChannelItems get back to
// the device.
void CVMgrDevice::InsertDeviceItem(IDevTreeView* tree, DevTreeItem parent, CVDvsDevice* device, bool showChannels)
{
    std::string text = device->GetName();
    if (theUIConfig.UI_StatisticControl_DevNetFlowStatistic != 0)
        text += device->GetNetFlowText();
    DevTreeItem item = tree->InsertItem(
        parent, text, device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline, device->GetId());
    if (!showChannels)
        return;
    // A tree that can defer is told that the item has children, and FillChannelItems supplies them
    // later. A device without channels is not marked, and the loop below then adds nothing for it.
    if (device->GetChannelCount() > 0 && tree->DefersChildren()) {
        tree->DeferChildren(item);
        return;
    }
    InsertChannelItems(tree, item, device);
}

void CVMgrDevice::InsertChannelItems(IDevTreeView* tree, DevTreeItem item, CVDvsDevice* device)
{
    // The item data is the channel's number counted from 0, which UpdateTreeDevice reads back to
    // refresh the image.
    for (int c = 0; c < device->GetChannelCount(); ++c)
        tree->InsertItem(item, device->GetChannelName(c), GetChannelImage(device->GetId(), c), c);
}

// Supplies the channels that InsertDeviceItem deferred. It appends without removing children
// already there, so it is meant for an item not yet filled. If the model no longer has the device,
// nothing is added.
void CVMgrDevice::FillChannelItems(IDevTreeView* tree, DevTreeItem deviceItem)
{
    if (!tree || !deviceItem)
        return;
    Lock lock(m_lock);
    if (CVDvsDevice* device = FindDevice(static_cast<int>(tree->GetItemData(deviceItem))))
        InsertChannelItems(tree, deviceItem, device);
}

// Inserts the groups and devices below parentId, going down into each group before the next one.
// It sorts the children of each group it inserts but not those of the parent it was given; that is
// left to the caller, which is why BuildTree sorts the root itself.
void CVMgrDevice::InsertChildren(IDevTreeView* tree, DevTreeItem parent, int parentId, bool showChannels,
                                 const std::map<int, std::vector<CVDevGroup*>>& groupsByParent,
                                 const std::map<int, std::vector<CVDvsDevice*>>& devicesByGroup, bool expand)
{
    if (auto groups = groupsByParent.find(parentId); groups != groupsByParent.end()) {
        for (CVDevGroup* group : groups->second) {
            DevTreeItem item =
                tree->InsertItem(parent, CutToItemText(group->GetName()), devimg::kGroup, group->GetId());
            InsertChildren(tree, item, group->GetId(), showChannels, groupsByParent, devicesByGroup, expand);
            // Sorting has to wait until the recursive call has inserted all children of the group.
            SortChildren(tree, item);
            if (expand)
                tree->Expand(item);
        }
    }
    if (auto devices = devicesByGroup.find(parentId); devices != devicesByGroup.end()) {
        for (CVDvsDevice* device : devices->second)
            InsertDeviceItem(tree, parent, device, showChannels);
    }
    if (expand)
        tree->Expand(parent);
}

void CVMgrDevice::BuildTree(IDevTreeView* tree, const std::string& rootText, bool showChannels)
{
    if (!tree)
        return;
    // Held for the whole build, since the two maps below keep plain pointers to the model's groups
    // and devices.
    Lock lock(m_lock);
    tree->DeleteAllItems();
    tree->BeginBuild();
    DevTreeItem root = tree->InsertItem(nullptr, rootText, devimg::kRoot, 0);

    // Children by parent, each list in ascending id. A group is reached
    // only from -1 through known parents, so a parent cycle is never
    // entered and its groups are not shown.
    std::map<int, std::vector<CVDevGroup*>> groupsByParent;
    for (auto& [id, group] : m_groups) {
        // A group that names itself as parent is left out. With groups 1 (parent -1), 2 (parent 1)
        // and 3 (parent 9, not in the list), the tree shows 1 with 2 below it; 3 is filed under 9,
        // which is never asked for, so neither it nor its devices appear.
        if (group->GetId() == id && group->GetParentId() != id)
            groupsByParent[group->GetParentId()].push_back(group.get());
    }
    std::map<int, std::vector<CVDvsDevice*>> devicesByGroup;
    for (auto& [id, device] : m_devices)
        devicesByGroup[device->GetGroupId()].push_back(device.get());

    // A list with a single group is opened whatever the setting says.
    bool expand = theUIConfig.UI_DevTreeControl_Expand != 0 || m_groups.size() == 1;
    InsertChildren(tree, root, -1, showChannels, groupsByParent, devicesByGroup, expand);
    SortChildren(tree, root);
    tree->Expand(root);
    tree->SelectItem(root);
    tree->EndBuild();
}

// Depth-first search in display order, with a stack of places to resume instead of recursion.
// Device items are not entered, so a channel number in an item's data is never taken for a device
// id.
DevTreeItem CVMgrDevice::FindDeviceItem(IDevTreeView* tree, int deviceId)
{
    if (!tree || !tree->GetRootItem())
        return nullptr;
    std::vector<DevTreeItem> stack;
    for (DevTreeItem item = tree->GetChildItem(tree->GetRootItem()); item;) {
        if (IsDeviceItem(tree, item)) {
            if (tree->GetItemData(item) == deviceId)
                return item;
        } else if (DevTreeItem child = tree->GetChildItem(item)) {
            // The sibling may be null when a group is the last of its level; the loop below pops
            // such entries until it finds an item or the stack is empty, which ends the search.
            stack.push_back(tree->GetNextSiblingItem(item));
            item = child;
            continue;
        }
        item = tree->GetNextSiblingItem(item);
        while (!item && !stack.empty()) {
            item = stack.back();
            stack.pop_back();
        }
    }
    return nullptr;
}

DevTreeItem CVMgrDevice::FindGroupItem(IDevTreeView* tree, int groupId)
{
    if (!tree || !tree->GetRootItem())
        return nullptr;
    std::vector<DevTreeItem> stack;
    for (DevTreeItem item = tree->GetChildItem(tree->GetRootItem()); item;) {
        // The image is tested along with the id, because groups, devices and channels number their
        // item data independently: group 5 and device 5 can both be in the tree.
        if (IsGroupItem(tree, item) && tree->GetItemData(item) == groupId)
            return item;
        if (DevTreeItem child = tree->GetChildItem(item)) {
            stack.push_back(tree->GetNextSiblingItem(item));
            item = child;
            continue;
        }
        item = tree->GetNextSiblingItem(item);
        while (!item && !stack.empty()) {
            item = stack.back();
            stack.pop_back();
        }
    }
    return nullptr;
}

// Brings one device's item and its existing channel items up to date in their images; the texts
// stay. A device not in the tree is ignored.
void CVMgrDevice::UpdateTreeDevice(CVDvsDevice* device, IDevTreeView* tree, int noResort)
{
    if (!device || !tree)
        return;
    DevTreeItem item = FindDeviceItem(tree, device->GetId());
    if (!item)
        return;
    int image = device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline;
    tree->SetItemImage(item, image, image);
    for (DevTreeItem channel = tree->GetChildItem(item); channel; channel = tree->GetNextSiblingItem(channel)) {
        int c = static_cast<int>(tree->GetItemData(channel));
        int channelImage = GetChannelImage(device->GetId(), c);
        tree->SetItemImage(channel, channelImage, channelImage);
    }
    // Online devices sort first, so a changed state can move the item among its siblings. With
    // noResort set it stays where it is until someone sorts that parent.
    if (!noResort)
        SortChildren(tree, tree->GetParentItem(item));
}

namespace {

struct Counts {
    int online = 0;
    int total = 0;
};

// Counts the devices below an item at any depth and rewrites the labels of groups and the root on
// the way back up. A group with two devices, one online, and a subgroup at (1/3) becomes (2/5).
// UpdateGroupCounts holds the model lock around the whole walk.
Counts CountBelow(CVMgrDevice* manager, IDevTreeView* tree, DevTreeItem item)
{
    Counts counts;
    for (DevTreeItem child = tree->GetChildItem(item); child; child = tree->GetNextSiblingItem(child)) {
        if (CVMgrDevice::IsDeviceItem(tree, child)) {
            ++counts.total;
            CVDvsDevice* device = manager->FindDevice(static_cast<int>(tree->GetItemData(child)));
            // A device in the tree that the model does not hold counts in the total but not as
            // online.
            counts.online += device && device->GetOnline() != 0 ? 1 : 0;
        } else if (CVMgrDevice::IsGroupItem(tree, child)) {
            Counts sub = CountBelow(manager, tree, child);
            counts.online += sub.online;
            counts.total += sub.total;
        }
    }
    if (item == tree->GetRootItem() || CVMgrDevice::IsGroupItem(tree, item)) {
        std::string text = tree->GetItemText(item);
        // Drops the counts of the previous run, so "North(3/5)" becomes "North(4/5)" and not
        // "North(3/5)(4/5)". On the first run find returns npos and substr keeps the whole text.
        text = text.substr(0, text.find('('));
        // Room for two ints of up to 11 characters each, three signs and the terminating zero: 26
        // bytes at most.
        char suffix[32];
        snprintf(suffix, sizeof suffix, "(%d/%d)", counts.online, counts.total);
        tree->SetItemText(item, text + suffix);
    }
    return counts;
}

} // namespace

void CVMgrDevice::UpdateGroupCounts(IDevTreeView* tree)
{
    if (!tree || !tree->GetRootItem())
        return;
    Lock lock(m_lock);
    CountBelow(this, tree, tree->GetRootItem());
}
