/*
 * Reads a tree view's rows by image number and orders the children of a parent. The predicates
 * decide what a row is, and the two finders run them over one shared depth-first walk, matching
 * the row's data against an id. For sorting, CompareKeys puts online devices ahead and leaves the
 * rest to CompareKeysApartFromOnline; RankSortedKeys then takes keys already sorted by the first
 * and numbers them by the second. Nothing is kept between calls.
 */
#include "client/model/DevTreeItems.h"

#include "base/Utf16.h"
#include "client/model/IChannelRecordState.h"

#include <vector>

namespace devtree {

namespace {

// The gap from 7 to 13 belongs to IsChannelItem, so no row can count as both a device and a
// channel.
bool IsDeviceImage(int image)
{
    return (image >= 2 && image <= 6) || (image >= 14 && image <= 18);
}

} // namespace

bool IsDeviceItem(const IDevTreeView* tree, DevTreeItem item)
{
    if (!tree || !item)
        return false;
    // Both images must agree: a row showing 2 normally and 3 when selected is no device, although
    // each number alone would pass.
    int image = tree->GetItemImage(item);
    return image == tree->GetItemSelectedImage(item) && IsDeviceImage(image);
}

bool IsGroupItem(const IDevTreeView* tree, DevTreeItem item)
{
    return tree && item && tree->GetItemImage(item) == devimg::kGroup &&
           tree->GetItemSelectedImage(item) == devimg::kGroup;
}

bool IsChannelItem(const IDevTreeView* tree, DevTreeItem item)
{
    if (!tree || !item)
        return false;
    int image = tree->GetItemImage(item);
    return image == tree->GetItemSelectedImage(item) && image >= 7 && image <= 13;
}

namespace {

// The first item below the root, in depth-first order, that matches; the
// children of an item are walked unless descend says no.
template <typename Match, typename Descend>
DevTreeItem FindItem(const IDevTreeView* tree, Match match, Descend descend)
{
    if (!tree || !tree->GetRootItem())
        return nullptr;
    std::vector<DevTreeItem> stack;
    // The walk starts at the root's first child, so the root itself is not offered to match.
    for (DevTreeItem item = tree->GetChildItem(tree->GetRootItem()); item;) {
        if (match(item))
            return item;
        if (DevTreeItem child = descend(item) ? tree->GetChildItem(item) : nullptr) {
            // The sibling is saved before going down, because the walk has no other way back up.
            // It may be null when the parent is the last of its level; the loop below pops past
            // such entries. With G1 (D1, D2) and G2, entering G1 saves G2, which is resumed after
            // D2.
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

} // namespace

DevTreeItem FindDeviceItem(const IDevTreeView* tree, int deviceId)
{
    // A device's channels are not walked: they hold no device.
    return FindItem(
        tree, [&](DevTreeItem item) { return IsDeviceItem(tree, item) && tree->GetItemData(item) == deviceId; },
        [&](DevTreeItem item) { return !IsDeviceItem(tree, item); });
}

// Every item is entered, so a group nested in another is found too; an id that is absent costs a
// walk of the whole tree.
DevTreeItem FindGroupItem(const IDevTreeView* tree, int groupId)
{
    return FindItem(
        tree, [&](DevTreeItem item) { return IsGroupItem(tree, item) && tree->GetItemData(item) == groupId; },
        [](DevTreeItem) { return true; });
}

int ChannelImage(const IChannelRecordState* records, bool playing, int deviceId, int channel)
{
    // Null records make this false, which keeps the calls in the branch below from using a null
    // pointer.
    bool recorded = records && records->IsRecording(deviceId, channel, 0);
    if (recorded) {
        // Playing outranks the recording's health: a played channel whose stream is down gets
        // image 13, not 10. Unplayed, it gets 10 whatever the write state.
        if (playing)
            return devimg::kChannelPlayingRecorded;
        if (!records->IsStreamRunning(deviceId, channel, 0))
            return devimg::kChannelStreamDown;
        return records->IsWriteOk(deviceId, channel, 0) ? devimg::kChannelRecording : devimg::kChannelWriteFailed;
    }
    return playing ? devimg::kChannelPlaying : devimg::kChannelIdle;
}

std::string GroupItemText(const std::string& utf8)
{
    // The limit counts UTF-16 units, not bytes: 100 Chinese characters take 300 bytes in UTF-8 but
    // 100 units, and stay whole.
    std::u16string wide = Utf8ToUtf16(utf8);
    if (wide.size() <= 259)
        return utf8;
    wide.resize(259);
    return Utf16ToUtf8(wide);
}

bool IsAsciiName(std::string_view text)
{
    // The cast matters where char is signed, since such bytes would be negative there and pass the
    // test. An empty text counts as ASCII.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

namespace {

// The order of the two names' UTF-16 code units, an ASCII name taken
// unit by unit as its UTF-16 form would be.
int CompareNames(const SortKey& a, const SortKey& b)
{
    // An empty deviceName means that the name is in asciiName. ASCII bytes order as their UTF-16
    // units do, so two such names need no conversion.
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
    for (size_t i = 0; i < aSize && i < bSize; ++i) {
        const char16_t x = unit(a, i), y = unit(b, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // All shared units are equal here, so the shorter name goes first: "Bus" before "Bus1".
    return aSize < bSize ? -1 : (aSize > bSize ? 1 : 0);
}

} // namespace

int CompareKeys(const SortKey& a, const SortKey& b, DevTreeSortOrder order)
{
    // This holds under any sort setting: online "Z" precedes offline "A", and even an unknown
    // setting keeps the two runs apart, which RankSortedKeys relies on.
    if (a.kind == 1 && b.kind == 1 && a.online != b.online)
        return a.online ? -1 : 1;
    return CompareKeysApartFromOnline(a, b, order);
}

int CompareKeysApartFromOnline(const SortKey& a, const SortKey& b, DevTreeSortOrder order)
{
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1) {
        switch (order.devices) {
        case 0:
            return CompareNames(a, b);
        case 1:
            // Compared rather than subtracted, as a difference of two ints can overflow.
            return a.id < b.id ? -1 : (a.id == b.id ? 0 : 1);
        default:
            return 0;
        }
    }
    if (a.kind == 0) {
        switch (order.groups) {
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

// Example by name: online B, online D, offline A, offline B merge to A, B, B, D, giving ranks 1,
// 2, 0, 1 in the order of keys.
void RankSortedKeys(const std::vector<SortKey>& keys, DevTreeSortOrder sortOrder, std::vector<int>* ranks)
{
    const size_t n = keys.size();
    // Results are written by index below, so the vector needs its full size first; earlier
    // contents are dropped.
    ranks->assign(n, 0);
    // Tree order: the groups, the online devices, the offline devices, the
    // rest; the two runs of devices are merged into one.
    size_t online = 0;
    // The three names are start indexes, not counts: online is the first online device, offline
    // the first offline one, rest the first key after the devices. An empty run makes two of them
    // equal.
    while (online < n && keys[online].kind < 1)
        ++online;
    size_t offline = online;
    while (offline < n && keys[offline].kind == 1 && keys[offline].online)
        ++offline;
    size_t rest = offline;
    while (rest < n && keys[rest].kind == 1)
        ++rest;
    std::vector<size_t> order;
    order.reserve(n);
    for (size_t i = 0; i < online; ++i)
        order.push_back(i);
    size_t a = online;
    size_t b = offline;
    while (a < offline || b < rest) {
        // Equal names: the online device first, as a stable merge does.
        if (b == rest || (a < offline && CompareKeysApartFromOnline(keys[b], keys[a], sortOrder) >= 0))
            order.push_back(a++);
        else
            order.push_back(b++);
    }
    for (size_t i = rest; i < n; ++i)
        order.push_back(i);
    int rank = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && CompareKeysApartFromOnline(keys[order[i - 1]], keys[order[i]], sortOrder) != 0)
            ++rank;
        (*ranks)[order[i]] = rank;
    }
}

} // namespace devtree
