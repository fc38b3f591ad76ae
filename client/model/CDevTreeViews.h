// The views the device model drives: the tree and list views registered
// with it (built anew, or told of a device's change), the trees it builds
// from its groups and devices (the plan of a tree, its groups), a parent's
// children sorted in tree order, the groups' "(online/total)" counts, the
// channel items a view deferred, and the channel images every tree shows.
//
// Threads and locking: user-interface thread only (the views are widgets'
// models). What is read of the model is read under its lock (CVMgrDevice);
// the views registered are used without it.
#pragma once

#include "client/model/CDevCtrl.h"
#include "client/model/CDevGroupTree.h"
#include "client/model/CDevListState.h"
#include "client/model/CDevTreePlan.h"
#include "client/model/DevModelSettings.h"
#include "client/model/DevTreeItems.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVDvsDevice;
class CVMgrDevice;
class IChannelRecordState;

class CDevTreeViews {
public:
    // model: the device model the views show, list: its list, settings:
    // its settings, read under the list's lock (all outlive the views);
    // live: the live model's list, which orders every tree, private copies
    // included (null: none).
    CDevTreeViews(CVMgrDevice& model, CDevListState& list, CDevListState* (*live)(), const CDevModelSettings& settings)
        : m_model(model), m_list(list), m_live(live), m_settings(settings)
    {
    }
    CDevTreeViews(const CDevTreeViews&) = delete;
    CDevTreeViews& operator=(const CDevTreeViews&) = delete;

    // ---- Views ------------------------------------------------------------
    void RegisterTree(IDevTreeView* tree, const std::string& rootText, bool showChannels, void* owner);
    void RegisterList(IDevListView* list, void* owner);
    void Unregister(const void* control);
    void RebuildViews();
    // Every view but the one of this control.
    void RebuildViewsExcept(const void* control);
    void UpdateViews(CVDvsDevice* device, int changeFlag, int noResort);

    // ---- Trees ------------------------------------------------------------
    void BuildTree(IDevTreeView* tree, const std::string& rootText, bool showChannels);
    // What such a build makes of the groups and devices as they are now
    // (a view that shows the plan's rows already sets only what differs).
    void MakeTreePlan(CDevTreePlan* plan, const std::string& rootText);
    // The groups such a build shows, as the groups are now (a tree that is
    // updated in place shows the same).
    void MakeGroupTree(CDevGroupTree* groups);
    // What the last of those found of the group table: its size, the groups
    // it left out, whether it refused the table.
    CDevGroupTree::Facts GroupTreeFacts();
    void UpdateTreeDevice(CVDvsDevice* device, IDevTreeView* tree, int noResort);
    // Inserts the channel items of a device item whose channels the view
    // deferred: those of the device its data names, as they are now.
    void FillChannelItems(IDevTreeView* tree, DevTreeItem deviceItem);
    // Sorts the children of parent in tree order (stable). Children already
    // in order are left as they are, without a sort. A view that keeps sort
    // places is told each child's.
    void SortChildren(IDevTreeView* tree, DevTreeItem parent);
    // For the root and every group item: "(online/total)" of the device
    // items below it at any depth, after the item's text up to its first
    // "(". One pass over the tree.
    void UpdateGroupCounts(IDevTreeView* tree);

    // The image of channel c of device d: local recording state (stream
    // value 0, from the record state set) and whether a preview cell plays it.
    static int GetChannelImage(int deviceId, int channel);
    // Set by the preview pane: whether a cell decodes (device, channel,
    // stream 0). Unset: nothing plays.
    static void SetChannelPlayingQuery(std::function<bool(int deviceId, int channel)> query);
    // Set by the recordings registry while it lives: what the images show of
    // local recordings (not owned). Unset: nothing records.
    static void SetChannelRecordState(const IChannelRecordState* records);

private:
    CVMgrDevice& m_model;
    CDevListState& m_list;
    CDevListState* (*m_live)();
    const CDevModelSettings& m_settings;
    std::vector<std::unique_ptr<CDevCtrl>> m_views;
    // What the last group tree made found of the group table (under the
    // model lock).
    CDevGroupTree::Facts m_groupTreeFacts;
    // The sort keys of SortChildren, kept so that sorting a thousand groups
    // of a status batch allocates them once (under the model lock).
    std::vector<devtree::SortKey> m_sortKeys;
    std::vector<int> m_sortRanks;
};
