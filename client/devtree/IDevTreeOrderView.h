// What the device tree's order bookkeeping (CDevTreeOrder) asks of the tree
// it keeps in order: the view's generations and edits, a parent's sort,
// the group counts' marks, a repaint. The device tree pane's rows
// (CDevTreeRows) implement it over the tree widget.
//
// Threads: user-interface thread only, as the tree.
#pragma once

#include "client/model/CDevCtrl.h"

#include <cstdint>

class IDevTreeOrderView {
public:
    virtual ~IDevTreeOrderView() = default;

    // ---- The tree -----------------------------------------------------------
    // Counts the times the items were deleted: an item kept from one value
    // is an item of the tree while the value stays.
    virtual uint64_t Generation() const = 0;
    // Counts the edits that may leave a parent's children out of the order
    // their places give (CQtDevTreeView::PlaceEdits).
    virtual uint64_t PlaceEdits() const = 0;
    // The parent of the device's item; null when the tree has no item of
    // the device or the item is top-level.
    virtual DevTreeItem DeviceParent(int deviceId) = 0;
    // Puts the children of a parent in tree order.
    virtual void SortParent(DevTreeItem parent) = 0;
    // A run of sorts: what the operator sees is taken once and put back once.
    virtual void BeginReorders() = 0;
    virtual void EndReorders() = 0;
    // The tree repainted whole (images changed the view did not hear of).
    virtual void Repaint() = 0;

    // ---- The group counts (an index of a counted group) -------------------
    // The view's generation the groups were counted in.
    virtual uint64_t CountsGeneration() const = 0;
    virtual DevTreeItem CountedGroupItem(int group) = 0;
    // The group waits for its sort from now on: true when it did not yet.
    virtual bool MarkGroupForSort(int group) = 0;
    // The group no longer waits; its item.
    virtual DevTreeItem TakeGroupForSort(int group) = 0;
    // The group, taken for its sort, needs none (CDevGroupCounts::KeptInOrder).
    virtual bool GroupKeptInOrder(int group, uint64_t placeEdits) = 0;
    // The group's sort left it in order at placeEdits.
    virtual void GroupSorted(int group, uint64_t placeEdits) = 0;
    // The counts the online changes moved are shown, when any moved.
    virtual void ShowChangedCounts() = 0;
};
