// Lays a device tree out from the device model's groups and devices
// (CDevTreePlan), and makes a view's items from such a plan. Each parent's
// children are put in tree order in the plan, from the groups and devices
// in hand, so no item is looked up by id and no parent is reordered
// afterwards. The devices are read once, in the model's order, and what
// the tree shows of each is kept in the plan, so the walk in tree order
// reads the plan, not the devices again (at 100,000 vehicles each record
// read is a cache miss). The group table is the server's: the walks over
// its depth are loops over stacks of their own, not recursions.
#pragma once

#include "client/model/CDevGroupTree.h"
#include "client/model/CDevTreePlan.h"
#include "client/model/DevModelSettings.h"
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
    // Whether a device counts as online in the tree's order (the live
    // model's state, which orders private copies too).
    using OnlineQuery = std::function<bool(CVDvsDevice* device)>;
    // The image of a device's channel item.
    using ChannelImage = int (*)(int deviceId, int channel);

    // The groups the tree shows (each children list in ascending id), the
    // devices in ascending id, the model's settings (the order, whether
    // rows show traffic); the model's lock is held by the caller while the
    // plan's device pointers are used.
    CDevTreeBuild(const CDevGroupTree& groups, const std::vector<CVDvsDevice*>& devices, OnlineQuery online,
                  const CDevModelSettings& settings);
    // The plan of the tree: the root, below it the groups whose parent is -1
    // and the devices of group -1 and of every group not shown, and below
    // each shown group its own (with a flat group tree: every device below
    // the root, no group).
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
    // A child of a parent the walk is in, in tree order: a group, or the
    // index of a device's facts.
    struct Placed {
        CVDevGroup* group;
        uint32_t device;
        DevTreeSortPlace place;
    };
    // A parent the walk is in: its row, its children and the next of them.
    struct Open {
        uint32_t row;
        std::vector<Placed> children;
        size_t at;
    };
    void ReadDevices(CDevTreePlan* plan);
    // The devices of the groups not shown are put with the root's.
    void ShowUnplacedBelowRoot(CDevTreePlan* plan);
    // The rows below the root, depth first.
    void PlanRows(CDevTreePlan* plan);
    // Opens a parent: its children in tree order, with their sort places
    // (a parent of devices alone gets its rows at once, and is not kept
    // open).
    void OpenParent(CDevTreePlan* plan, int parentId, uint32_t row);
    // A device's row (device: the index of its facts) after the last.
    void AddDeviceRow(CDevTreePlan* plan, uint32_t device, const DevTreeSortPlace& place);

    const CDevGroupTree& m_groups;
    const CDevGroupTree::ByParent& m_groupsByParent;
    const bool m_flat;
    const std::vector<CVDvsDevice*>& m_devices;
    OnlineQuery m_online;
    const CDevModelSettings& m_settings;
    // The names not in ASCII, in UTF-16, by the index of their facts.
    std::unordered_map<uint32_t, std::u16string> m_wideNames;
    std::vector<Open> m_open;
};
