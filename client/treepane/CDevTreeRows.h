// The device tree pane's rows as the device states leave them: a device
// item's image, channels and text, its place in its group's order and its
// group's "(online/total)" count. The order bookkeeping is the view model
// CDevTreeOrder (client/devtree); these rows are the tree it keeps in order
// (IDevTreeOrderView), over the tree widget, its view, the index of its
// device items and the group counts, which they own.
//
// User-interface thread only, as the tree.
#pragma once

#include "client/devtree/CDevItemIndex.h"
#include "client/devtree/CDevTreeOrder.h"
#include "client/devtree/IDevTreeOrderView.h"
#include "client/treepane/CDevGroupCounts.h"
#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <string>

struct CMainServices;
class CQtDevTreeView;
class CVDvsDevice;
class CVMgrDevice;
class QTreeWidget;
class QTreeWidgetItem;

class CDevTreeRows final : public IDevTreeOrderView {
public:
    // tree, view, index, devices and services outlive the rows.
    CDevTreeRows(QTreeWidget* tree, CQtDevTreeView* view, CDevItemIndex* index, CVMgrDevice* devices,
                 const CMainServices* services);
    CDevTreeRows(const CDevTreeRows&) = delete;
    CDevTreeRows& operator=(const CDevTreeRows&) = delete;

    CDevTreeOrder& Order() { return m_order; }
    CDevGroupCounts& Counts() { return m_counts; }

    // The text of a device's item: its name, with its network flow where
    // the statistics show it.
    std::string DeviceItemText(CVDvsDevice* device) const;
    void UpdateDeviceText(int deviceId);
    int GetDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status);
    void UpdateDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status);
    // The device's item and channels show its state; its parent is re-sorted
    // (at the end of a status batch, once per parent) and the group counts
    // follow.
    void RefreshDevice(CVDvsDevice* device, int changeFlag, int noResort);
    // A device went online or offline, alone (the order and the counts
    // follow on the frame's end with the others) or in a status batch: its
    // item takes the image of its new state at once (not the plain online
    // or offline image first), so that it changes once.
    void ShowOnlineChange(CVDvsDevice* device, const _IDNGpsStatus* status);
    // RefreshDevice with the device item's image given.
    void RefreshDeviceAs(CVDvsDevice* device, int image, int noResort, bool withChannels = true);
    // The group counts made again (CDevGroupCounts::Update), the groups
    // waiting for their sort kept by their items over a count of all (which
    // makes the device items' index anew in the same walk).
    // fromPlan: the tree was built in place in this event (counted from the
    // view's plan).
    void UpdateGroupCounts(bool all = true, bool fromPlan = false);

    // ---- IDevTreeOrderView ----------------------------------------------------
    uint64_t Generation() const override;
    uint64_t PlaceEdits() const override;
    DevTreeItem DeviceParent(int deviceId) override;
    // Puts the children of a parent in tree order after online changes:
    // by the places the items keep, or by the model when one has none.
    void SortParent(DevTreeItem parent) override;
    void BeginReorders() override;
    void EndReorders() override;
    void Repaint() override;
    uint64_t CountsGeneration() const override { return m_counts.Generation(); }
    DevTreeItem CountedGroupItem(int group) override { return m_counts.At(group).item; }
    bool MarkGroupForSort(int group) override { return m_counts.MarkForSort(group); }
    DevTreeItem TakeGroupForSort(int group) override;
    bool GroupKeptInOrder(int group, uint64_t placeEdits) override { return m_counts.KeptInOrder(group, placeEdits); }
    void GroupSorted(int group, uint64_t placeEdits) override { m_counts.At(group).sortedAt = placeEdits; }
    void ShowChangedCounts() override;

private:
    QTreeWidget* m_tree;
    CQtDevTreeView* m_view;
    CDevItemIndex* m_index;
    CVMgrDevice* m_devices;
    const CMainServices* m_services; // never null
    // The "(online/total)" of the root and every group, kept up to date by
    // the online changes the pane is told of.
    CDevGroupCounts m_counts;
    CDevTreeOrder m_order{*this};
};
