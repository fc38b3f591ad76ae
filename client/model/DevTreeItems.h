// The items of a device tree view as the device model lays them out: what
// an item is (told by its images: the root, a group, a device, a channel),
// finding a device's or a group's item, the image of a channel, the order
// of a parent's children and the text of a group item. Nothing here reads
// the device model; the model (CVMgrDevice) builds and updates its trees
// with these.
//
// User-interface thread only (the views are widgets' models).
#pragma once

#include "client/model/CDevCtrl.h"
#include "client/model/DevModelSettings.h"

#include <string>
#include <string_view>
#include <vector>

class IChannelRecordState;

// Images of the device tree strip (16 × 16, 19 images).
namespace devimg {
constexpr int kRoot = 0;
constexpr int kGroup = 1;
constexpr int kDeviceOnline = 2;
constexpr int kDeviceOffline = 3;
constexpr int kChannelIdle = 7;
constexpr int kChannelRecording = 9;
constexpr int kChannelStreamDown = 10;
constexpr int kChannelWriteFailed = 11;
constexpr int kChannelPlaying = 12;
constexpr int kChannelPlayingRecorded = 13;
} // namespace devimg

namespace devtree {

// An item is of a kind when its image and selected image agree and are of
// that kind; false for a null tree or item.
bool IsDeviceItem(const IDevTreeView* tree, DevTreeItem item);
bool IsGroupItem(const IDevTreeView* tree, DevTreeItem item);
bool IsChannelItem(const IDevTreeView* tree, DevTreeItem item);

// The first device (or group) item below the root, depth first, whose data
// is the id; null when none (or no root).
DevTreeItem FindDeviceItem(const IDevTreeView* tree, int deviceId);
DevTreeItem FindGroupItem(const IDevTreeView* tree, int groupId);

// The image of a channel: its stream-0 local recording as records tell
// (null: nothing records) and whether a preview cell plays it.
int ChannelImage(const IChannelRecordState* records, bool playing, int deviceId, int channel);

// A group name cut to the 259 characters a tree item holds.
std::string GroupItemText(const std::string& utf8);

// What a child of a group or of the root is sorted by.
struct SortKey {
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

// Three-way tree order under the sort order the model was handed: negative
// a first, positive b first, 0 equal. Every case is a consistent order, so a
// stable sort keeps equal items (and all items under an unknown sort
// setting) in insertion order.
int CompareKeys(const SortKey& a, const SortKey& b, DevTreeSortOrder order);
// The same with the online flags left out: 0 for two devices of one name
// (or id) whatever their flags.
int CompareKeysApartFromOnline(const SortKey& a, const SortKey& b, DevTreeSortOrder order);

// For keys in tree order (CompareKeys): the place of each in the order
// with the online flags left out (CompareKeysApartFromOnline), equal keys
// sharing a place; (*ranks)[i] is that of keys[i]. The online devices and
// the offline ones are each in that order already, so the two are merged:
// one comparison a key or two, no sort.
void RankSortedKeys(const std::vector<SortKey>& keys, DevTreeSortOrder sortOrder, std::vector<int>* ranks);

// True when every byte of the text is below 0x80.
bool IsAsciiName(std::string_view text);

} // namespace devtree
