// The device tree pane's group counts: "(online/total)" behind the root text
// and every group's own name, counted over the device items below each at
// any depth. A count of all walks the tree once, makes the index of the
// device items anew in that walk (each slot with the group it is counted
// in), and keeps, per group, the counts of the device items directly below
// it; the online changes the pane is told of
// then move the kept counts, so a status batch adds up the groups
// (thousands), not every device item of the tree (100,000).
//
// User-interface thread only, as the tree.
#pragma once

#include "client/devtree/CDevItemIndex.h"
#include "client/model/CVMgrDevice.h"

#include <cstdint>
#include <functional>
#include <vector>

class CQtDevTreeView;
class QTreeWidget;
class QTreeWidgetItem;

class CDevGroupCounts {
public:
    // The root and every group item, parents before their groups, with the
    // device items directly below each counted, and the counts it shows.
    struct Group {
        QTreeWidgetItem* item;
        int parent; // index, -1: a top-level item
        int online;
        int total;
        int shownOnline;
        int shownTotal;
        bool dirty; // waiting for its sort (the pane's)
        // The pane's: online when the group was marked for its sort (before
        // the change that marked it), and the view's PlaceEdits when its
        // last sort left it in order (~0: not since it was counted).
        int onlineBefore = 0;
        uint64_t sortedAt = ~uint64_t{0};
    };

    // tree, view, devices and index outlive the counts.
    CDevGroupCounts(QTreeWidget* tree, CQtDevTreeView* view, CVMgrDevice* devices, CDevItemIndex* index)
        : m_tree(tree), m_view(view), m_devices(devices), m_index(index)
    {
    }

    // The view's generation the groups were counted in (valid while it
    // stays; none yet: ~0).
    uint64_t Generation() const { return m_generation; }
    // A group of the last count of all (an index of a slot's group).
    Group& At(int index) { return m_groups[static_cast<size_t>(index)]; }
    int GroupCount() const { return static_cast<int>(m_groups.size()); }
    // The device of this slot is now online or offline: its group's count
    // follows.
    void CountOnline(CDevItemIndex::Slot& slot, bool online);
    // The group waits for its sort from now on: true when it did not yet
    // (its online count is kept as it was before the change that marks it).
    bool MarkForSort(int index)
    {
        Group& group = At(index);
        if (group.dirty)
            return false;
        group.dirty = true;
        group.onlineBefore = group.online;
        return true;
    }
    // The group, marked for its sort, needs none: it was in order at its
    // last sort (placeEdits: the view's PlaceEdits now) and its device items
    // were all online or all offline before the changes and are so after
    // them, so that their places all moved alike (the online flag ranks
    // above the name) and a walk over them finds them in order (a depot's
    // vehicles going offline together, a fleet's first batch after a start).
    bool KeptInOrder(int index, uint64_t placeEdits)
    {
        const Group& group = At(index);
        const auto alike = [&group](int online) { return online == 0 || online == group.total; };
        return group.sortedAt == placeEdits && alike(group.onlineBefore) && alike(group.online);
    }
    // Whether counts changed since it was last asked (and clears it).
    bool TakeDirty()
    {
        const bool dirty = m_dirty;
        m_dirty = false;
        return dirty;
    }
    // all: every count made again from the device items; else the counts
    // as the online changes since the last count left them (all made again
    // when the tree was built anew since). beforeCountAll runs before a
    // count of all drops the groups (their indices). fromPlan: the count of
    // all is made from the rows of the view's build in place of this event
    // (CQtDevTreeView::ShownPlan), which the tree shows, not by a walk of
    // its items.
    void Update(bool all, const std::function<void()>& beforeCountAll = {}, bool fromPlan = false);

private:
    void CountAll();
    void CountPlanned();
    void Show();

    QTreeWidget* m_tree;
    CQtDevTreeView* m_view;
    CVMgrDevice* m_devices;
    CDevItemIndex* m_index;
    std::vector<Group> m_groups;
    uint64_t m_generation = ~uint64_t{0};
    bool m_dirty = false;
    bool m_countAll = false; // a change the kept counts cannot follow
    // The online ids the counts are made from, kept for its memory.
    COnlineIds m_onlineIds;
    std::vector<std::pair<int, uint32_t>> m_open; // CountPlanned's, the same
};
