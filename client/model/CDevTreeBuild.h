// Builds a device tree view's items from the device model's groups and
// devices: each parent's children put in tree order before they are
// inserted, from the groups and devices in hand, so no item is looked up by
// id and no parent is reordered afterwards.
#pragma once

#include "client/model/DevTreeItems.h"

#include <functional>
#include <map>
#include <vector>

class CVDevGroup;
class CVDvsDevice;

class CDevTreeBuild {
public:
    using GroupsByParent = std::map<int, std::vector<CVDevGroup*>>;
    using DevicesByGroup = std::map<int, std::vector<CVDvsDevice*>>;
    // Whether a device counts as online in the tree's order (the live
    // model's state, which orders private copies too).
    using OnlineQuery = std::function<bool(CVDvsDevice* device)>;
    // The image of a device's channel item.
    using ChannelImage = int (*)(int deviceId, int channel);

    // The children lists are each in ascending id; the model's lock is held
    // by the caller for the build's whole life.
    CDevTreeBuild(IDevTreeView* tree, bool showChannels, bool expand, GroupsByParent groupsByParent,
                  DevicesByGroup devicesByGroup, OnlineQuery online, ChannelImage channelImage);

    // Inserts the groups and devices whose parent is parentId under parent,
    // and everything below them.
    void InsertChildren(DevTreeItem parent, int parentId);
    // The channel items of a device item, as the device has them now.
    static void InsertChannelItems(IDevTreeView* tree, DevTreeItem item, CVDvsDevice* device,
                                   ChannelImage channelImage);

private:
    DevTreeItem InsertDeviceItem(DevTreeItem parent, CVDvsDevice* device);

    IDevTreeView* m_tree;
    bool m_showChannels;
    bool m_expand;
    GroupsByParent m_groupsByParent;
    DevicesByGroup m_devicesByGroup;
    OnlineQuery m_online;
    ChannelImage m_channelImage;
};
