// Lays a device tree out from the device model's groups and devices
// (CDevTreePlan), and makes a view's items from such a plan. Each parent's
// children are put in tree order in the plan, from the groups and devices
// in hand, so no item is looked up by id and no parent is reordered
// afterwards. The devices are read once, in the model's order, and what
// the tree shows of each is kept in the plan, so the walk in tree order
// reads the plan, not the devices again (at 100,000 vehicles each record
// read is a cache miss).
#pragma once

#include "client/model/CDevTreePlan.h"
#include "client/model/DevTreeItems.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CVDevGroup;
class CVDvsDevice;

class CDevTreeBuild {
public:
    using GroupsByParent = std::map<int, std::vector<CVDevGroup*>>;
    // Whether a device counts as online in the tree's order (the live
    // model's state, which orders private copies too).
    using OnlineQuery = std::function<bool(CVDvsDevice* device)>;
    // The image of a device's channel item.
    using ChannelImage = int (*)(int deviceId, int channel);

    // The children lists of groupsByParent are each in ascending id, the
    // devices too; the model's lock is held by the caller while the plan's
    // device pointers are used.
    CDevTreeBuild(const GroupsByParent& groupsByParent, const std::vector<CVDvsDevice*>& devices, OnlineQuery online);
    // The plan of the tree: the root, below it the groups whose parent is -1
    // and the devices of group -1, and below each group its own.
    void MakePlan(CDevTreePlan* plan, const std::string& rootText, bool expand);

    // Makes the items of a plan in tree (after DeleteAllItems and
    // BeginBuild): the root, and every row below it, with the channel items
    // of each device when showChannels (deferred when the view defers
    // them), the sort places when the view keeps them and the groups opened
    // when the plan says so.
    static void Insert(IDevTreeView* tree, const CDevTreePlan& plan, bool showChannels, ChannelImage channelImage);
    // The channel items of a device item, as the device has them now.
    static void InsertChannelItems(IDevTreeView* tree, DevTreeItem item, CVDvsDevice* device,
                                   ChannelImage channelImage);

private:
    void ReadDevices(CDevTreePlan* plan);
    void PlanChildren(CDevTreePlan* plan, int parentId);
    static void InsertChildren(IDevTreeView* tree, const CDevTreePlan& plan, uint32_t parentRow, DevTreeItem parent,
                               bool showChannels, ChannelImage channelImage);

    const GroupsByParent& m_groupsByParent;
    const std::vector<CVDvsDevice*>& m_devices;
    OnlineQuery m_online;
    // The names not in ASCII, in UTF-16, by the index of their facts.
    std::unordered_map<uint32_t, std::u16string> m_wideNames;
};
