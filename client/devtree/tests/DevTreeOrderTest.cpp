// The device tree's order bookkeeping without a widget: a fake tree that
// records what it is asked.
#include "client/devtree/CDevTreeOrder.h"
#include "testsupport/EventLoopWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Items are the addresses of these.
int g_items[8];
DevTreeItem Item(int n)
{
    return &g_items[n];
}

class FakeTree : public IDevTreeOrderView {
public:
    uint64_t generation = 1;
    uint64_t placeEdits = 0;
    std::map<int, DevTreeItem> deviceParents;
    std::vector<DevTreeItem> sorted;
    std::vector<std::string> log;
    int repaints = 0;
    int countsShown = 0;
    // Counted groups: their items, marks, and whether a sort is needed.
    uint64_t countsGeneration = 1;
    std::vector<DevTreeItem> groupItems;
    std::vector<bool> marked;
    std::vector<bool> keptInOrder;
    std::vector<uint64_t> sortedAt;

    uint64_t Generation() const override { return generation; }
    uint64_t PlaceEdits() const override { return placeEdits; }
    DevTreeItem DeviceParent(int deviceId) override
    {
        auto it = deviceParents.find(deviceId);
        return it == deviceParents.end() ? nullptr : it->second;
    }
    void SortParent(DevTreeItem parent) override
    {
        sorted.push_back(parent);
        log.push_back("sort");
        ++placeEdits;
    }
    void BeginReorders() override { log.push_back("begin"); }
    void EndReorders() override { log.push_back("end"); }
    void Repaint() override { ++repaints; }
    uint64_t CountsGeneration() const override { return countsGeneration; }
    DevTreeItem CountedGroupItem(int group) override { return groupItems[static_cast<size_t>(group)]; }
    bool MarkGroupForSort(int group) override
    {
        if (marked[static_cast<size_t>(group)])
            return false;
        marked[static_cast<size_t>(group)] = true;
        return true;
    }
    DevTreeItem TakeGroupForSort(int group) override
    {
        marked[static_cast<size_t>(group)] = false;
        return groupItems[static_cast<size_t>(group)];
    }
    bool GroupKeptInOrder(int group, uint64_t) override { return keptInOrder[static_cast<size_t>(group)]; }
    void GroupSorted(int group, uint64_t edits) override { sortedAt[static_cast<size_t>(group)] = edits; }
    void ShowChangedCounts() override { ++countsShown; }

    void CountGroups(std::vector<DevTreeItem> items)
    {
        groupItems = std::move(items);
        marked.assign(groupItems.size(), false);
        keptInOrder.assign(groupItems.size(), false);
        sortedAt.assign(groupItems.size(), ~uint64_t{0});
    }
    size_t SortsOf(DevTreeItem parent) const
    {
        return static_cast<size_t>(std::count(sorted.begin(), sorted.end(), parent));
    }
};

} // namespace

// A status batch sorts each parent its devices moved in once, at its end,
// inside one run of reorders; the counts are shown once; the images
// changed meanwhile are repainted once.
TEST(DevTreeOrder, StatusBatchSortsEachParentOnceAtItsEnd)
{
    FakeTree tree;
    CDevTreeOrder order(tree);
    order.BeginStatusBatch();
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(order.QuietImageChange());
        order.DeviceMoved(10, Item(1), -1);
        order.DeviceMoved(11, Item(2), -1);
        order.DeviceMoved(12, Item(1), -1);
        order.DeviceMoved(13, nullptr, -1); // a top-level item: nothing to sort
    }
    EXPECT_TRUE(tree.sorted.empty());
    EXPECT_TRUE(order.InBatch());
    order.EndStatusBatch();
    EXPECT_FALSE(order.InBatch());
    EXPECT_FALSE(order.QuietImageChange());
    EXPECT_EQ(tree.SortsOf(Item(1)), 1u);
    EXPECT_EQ(tree.SortsOf(Item(2)), 1u);
    EXPECT_EQ(tree.sorted.size(), 2u);
    ASSERT_GE(tree.log.size(), 2u);
    EXPECT_EQ(tree.log.front(), "begin");
    EXPECT_EQ(tree.log.back(), "end");
    EXPECT_EQ(tree.countsShown, 1);
    EXPECT_EQ(tree.repaints, 1);
}

// A counted group is marked, not searched in a set: sorted at the end
// unless its counts tell it stayed in order; a parent marked both ways is
// sorted once. Its sort is remembered at the view's edits then.
TEST(DevTreeOrder, CountedGroupsSortedUnlessKeptInOrder)
{
    FakeTree tree;
    tree.CountGroups({Item(1), Item(2), Item(3)});
    tree.keptInOrder[1] = true;
    CDevTreeOrder order(tree);
    order.BeginBatch();
    order.DeviceMoved(10, Item(1), 0);
    order.DeviceMoved(11, Item(1), 0);
    order.DeviceMoved(12, Item(2), 1);
    order.DeviceMoved(13, Item(3), 2);
    order.MarkParentDirty(Item(3));    // marked as a parent too
    order.DeviceMoved(14, Item(4), 2); // group 2's item is not this parent
    EXPECT_TRUE(tree.marked[0] && tree.marked[1] && tree.marked[2]);
    order.EndBatch();
    EXPECT_FALSE(tree.marked[0] || tree.marked[1] || tree.marked[2]);
    EXPECT_EQ(tree.SortsOf(Item(1)), 1u);
    EXPECT_EQ(tree.SortsOf(Item(2)), 0u) << "kept in order";
    EXPECT_EQ(tree.SortsOf(Item(3)), 1u);
    EXPECT_EQ(tree.SortsOf(Item(4)), 1u);
    EXPECT_EQ(tree.sortedAt[0], 1u) << "the edits after its own sort";
    EXPECT_EQ(tree.sortedAt[1], ~uint64_t{0});
}

// A tree built anew before the batch ends sorted every group itself: the
// parents and groups marked before are items of the old tree, never sorted.
// A count of all keeps the groups waiting by their items.
TEST(DevTreeOrder, RebuildDropsOldParentsAndCountKeepsGroups)
{
    FakeTree tree;
    tree.CountGroups({Item(1), Item(2)});
    CDevTreeOrder order(tree);
    order.BeginBatch();
    order.DeviceMoved(10, Item(1), 0);
    order.DeviceMoved(11, Item(5), -1);
    ++tree.generation;
    order.EndBatch();
    EXPECT_TRUE(tree.sorted.empty());

    tree.countsGeneration = tree.generation;
    order.BeginBatch();
    order.DeviceMoved(12, Item(2), 1);
    order.KeepDirtyGroups(); // the counts are made again: group 1 goes
    tree.CountGroups({Item(6)});
    order.EndBatch();
    EXPECT_EQ(tree.sorted, std::vector<DevTreeItem>{Item(2)});

    order.BeginBatch();
    order.DeviceMoved(13, Item(6), 0);
    order.DropDirty();
    order.EndBatch();
    EXPECT_EQ(tree.sorted.size(), 1u) << "dropped: the caller sorts every group";
}

// Online changes one at a time are gathered over a frame: nothing is sorted
// before it ends; then the devices' parents are found as the tree is then.
// A status batch in the frame takes its changes along; a flush ends it now.
TEST(DevTreeOrder, FrameGathersOnlineChangesOneAtATime)
{
    FakeTree tree;
    tree.deviceParents = {{10, Item(1)}, {11, Item(2)}};
    CDevTreeOrder order(tree);
    order.DeferTreeOrder();
    order.DeviceMoved(10, Item(7), -1); // the parent is looked up when the frame ends
    order.DeferTreeOrder();
    order.DeviceMoved(11, Item(7), -1);
    EXPECT_TRUE(order.InBatch());
    EXPECT_TRUE(tree.sorted.empty());
    ASSERT_TRUE(WaitFor([&] { return !order.InBatch(); }));
    EXPECT_EQ(tree.SortsOf(Item(1)), 1u);
    EXPECT_EQ(tree.SortsOf(Item(2)), 1u);
    EXPECT_EQ(tree.SortsOf(Item(7)), 0u);

    tree.sorted.clear();
    order.DeferTreeOrder();
    order.DeviceMoved(10, Item(7), -1);
    order.BeginStatusBatch(); // takes the frame's place
    order.DeviceMoved(11, Item(2), -1);
    order.EndStatusBatch();
    EXPECT_FALSE(order.InBatch());
    EXPECT_EQ(tree.SortsOf(Item(1)), 1u);
    EXPECT_EQ(tree.SortsOf(Item(2)), 1u);

    tree.sorted.clear();
    order.DeferTreeOrder();
    order.DeviceMoved(11, Item(7), -1);
    order.FlushOrderFrame();
    EXPECT_FALSE(order.InBatch());
    EXPECT_EQ(tree.sorted, std::vector<DevTreeItem>{Item(2)});
}

// Between the slices of a batch the images changed so far are shown; the
// order waits for the batch's end.
TEST(DevTreeOrder, PausedBatchShowsImagesNotOrder)
{
    FakeTree tree;
    CDevTreeOrder order(tree);
    order.BeginStatusBatch();
    EXPECT_TRUE(order.QuietImageChange());
    order.DeviceMoved(10, Item(1), -1);
    order.PauseStatusBatch();
    EXPECT_EQ(tree.repaints, 1);
    EXPECT_FALSE(order.QuietImageChange());
    EXPECT_TRUE(tree.sorted.empty());
    order.ResumeStatusBatch();
    order.EndStatusBatch();
    EXPECT_EQ(tree.repaints, 1) << "nothing changed unseen since";
    EXPECT_EQ(tree.sorted, std::vector<DevTreeItem>{Item(1)});
}
