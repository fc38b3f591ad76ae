// The groups a device tree shows from a group table as a server may send
// it (cycles, unknown parents, a group that is its own parent or has the
// root's id, chains deeper than a tree shows, more groups than it shows):
// the plan's rows, what the build leaves out (the devices of a group left
// out stay in the tree, below the root) and what it refuses, the tree a
// view gets from the plan, and a group's family in such tables.
#include "client/model/CDevGroupTree.h"
#include "client/model/CDevTreePlan.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/MemTreeView.h"
#include "client/model/tests/TestRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Table {
    std::vector<std::pair<int, int>> groups;  // id, parent
    std::vector<std::pair<int, int>> devices; // id, group
};

void Fill(CVMgrDevice* model, const Table& table)
{
    model->ClearAll();
    for (const auto& [id, parent] : table.groups)
        model->AddGroup(MakeGroup(id, "g" + std::to_string(id), parent));
    for (const auto& [id, group] : table.devices)
        model->AddDevice(MakeDevice(id, "d" + std::to_string(id), std::to_string(id), group));
}

// The plan's rows as nested text: "g1(g2(d100)) d101" below the root.
std::string Shape(const CDevTreePlan& plan)
{
    const std::vector<CDevTreePlan::Row>& rows = plan.Rows();
    std::string out;
    std::vector<uint32_t> ends{rows.empty() ? 0 : rows[0].next};
    for (uint32_t at = 1; at < rows.size(); ++at) {
        while (at >= ends.back()) {
            ends.pop_back();
            out += ")";
        }
        if (!out.empty() && out.back() != '(')
            out += " ";
        const CDevTreePlan::Row& row = rows[at];
        out += (row.kind == CDevTreePlan::kGroupRow ? "g" : "d") + std::to_string(row.id);
        if (row.kind == CDevTreePlan::kGroupRow && row.next > at + 1) {
            out += "(";
            ends.push_back(row.next);
        }
    }
    while (ends.size() > 1) {
        ends.pop_back();
        out += ")";
    }
    return out;
}

// A chain of groups 1..n, each the parent of the next, the device 1 in the
// last.
Table Chain(int n)
{
    Table table;
    for (int id = 1; id <= n; ++id)
        table.groups.emplace_back(id, id - 1 == 0 ? -1 : id - 1);
    table.devices = {{1, n}, {2, -1}};
    return table;
}

class GroupTreeTest : public ::testing::Test {
protected:
    void TearDown() override { CVMgrDevice::ReleaseInstance(); }
    CVMgrDevice m_model;
    CDevTreePlan m_plan;
};

TEST_F(GroupTreeTest, GroupsOutsideTheTreeAreLeftOutAndCounted)
{
    struct Case {
        const char* what;
        Table table;
        std::string shape;
        size_t leftOut;
    };
    const Case cases[] = {
        {"a cycle through the root's id", {{{1, -1}, {2, 1}, {-1, 2}}, {{100, 2}, {101, -1}}}, "g1(g2(d100)) d101", 1},
        {"the root's id, its own parent", {{{-1, -1}, {1, -1}}, {{100, -1}}}, "g1 d100", 1},
        {"a cycle apart from the root", {{{1, -1}, {5, 6}, {6, 5}}, {{100, 5}, {101, 1}}}, "g1(d101) d100", 2},
        {"an unknown parent", {{{1, -1}, {7, 42}, {8, 7}}, {{100, 8}}}, "g1 d100", 2},
        {"its own parent", {{{1, -1}, {3, 3}}, {{100, 3}}}, "g1 d100", 1},
        {"a cycle below a shown group", {{{1, -1}, {2, 1}, {3, 4}, {4, 3}}, {}}, "g1(g2)", 2},
        {"every group shown", {{{2, -1}, {1, 2}, {3, 1}}, {{100, 3}}}, "g2(g1(g3(d100)))", 0},
        {"a cycle of ordinary ids",
         {{{1, -1}, {2, 5}, {3, 2}, {4, 3}, {5, 4}},
          {{101, 1}, {102, 1}, {103, 1}, {104, 1}, {105, 1}, {106, 2}, {107, 3}, {108, 4}, {109, 5}, {110, 2}}},
         "g1(d101 d102 d103 d104 d105) d106 d107 d108 d109 d110",
         4},
        {"a group the table does not have", {{{1, -1}}, {{100, 9}, {101, 1}}}, "g1(d101) d100", 0},
    };
    for (const Case& c : cases) {
        Fill(&m_model, c.table);
        m_model.MakeTreePlan(&m_plan, "root");
        EXPECT_EQ(Shape(m_plan), c.shape) << c.what;
        const CDevGroupTree::Facts facts = m_model.GroupTreeFacts();
        EXPECT_EQ(facts.leftOut, c.leftOut) << c.what;
        EXPECT_EQ(facts.refusal, CDevGroupTree::kNotRefused) << c.what;
        EXPECT_EQ(facts.groups, c.table.groups.size()) << c.what;
        // The view's tree is the plan's, the root's item data 0; every
        // device has its item, and the root counts the fleet.
        CMemTreeView tree;
        m_model.BuildTree(&tree, "root", false);
        ASSERT_NE(tree.GetRootItem(), nullptr) << c.what;
        EXPECT_EQ(tree.GetItemData(tree.GetRootItem()), 0) << c.what;
        for (const auto& [id, group] : c.table.devices)
            EXPECT_NE(m_model.FindDeviceItem(&tree, id), nullptr) << c.what << ": device " << id;
        m_model.UpdateGroupCounts(&tree);
        EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "root(0/" + std::to_string(c.table.devices.size()) + ")")
            << c.what;
    }
}

// A chain as deep as a tree shows is shown whole, in the plan and in the
// view; one level more, or a chain of 100,000, is refused: every device
// below the root, no group, and the facts say why.
TEST_F(GroupTreeTest, ChainsDeeperThanATreeShowsAreRefusedWhole)
{
    Fill(&m_model, Chain(CDevGroupTree::kMaxDepth));
    m_model.MakeTreePlan(&m_plan, "root");
    EXPECT_EQ(m_plan.Rows().size(), static_cast<size_t>(CDevGroupTree::kMaxDepth) + 3);
    EXPECT_EQ(m_model.GroupTreeFacts().refusal, CDevGroupTree::kNotRefused);
    CMemTreeView tree;
    m_model.BuildTree(&tree, "root", true);
    int depth = 0;
    DevTreeItem item = tree.GetRootItem();
    for (DevTreeItem child = tree.GetChildItem(item); child && CVMgrDevice::IsGroupItem(&tree, child);
         child = tree.GetChildItem(child)) {
        ++depth;
        item = child;
    }
    EXPECT_EQ(depth, CDevGroupTree::kMaxDepth);
    ASSERT_NE(tree.GetChildItem(item), nullptr);
    EXPECT_EQ(tree.GetItemData(tree.GetChildItem(item)), 1) << "the device at the bottom";

    for (const int n : {CDevGroupTree::kMaxDepth + 1, 100000}) {
        Fill(&m_model, Chain(n));
        m_model.MakeTreePlan(&m_plan, "root");
        EXPECT_EQ(Shape(m_plan), "d1 d2") << n;
        const CDevGroupTree::Facts facts = m_model.GroupTreeFacts();
        EXPECT_EQ(facts.refusal, CDevGroupTree::kTooDeep) << n;
        EXPECT_EQ(facts.groups, static_cast<size_t>(n));
        CMemTreeView flat;
        m_model.BuildTree(&flat, "root", false);
        EXPECT_EQ(flat.ChildTexts(flat.GetRootItem()).size(), 2u) << n;
    }
}

TEST_F(GroupTreeTest, MoreGroupsThanATreeShowsAreRefusedWhole)
{
    for (const size_t n : {CDevGroupTree::kMaxGroups, CDevGroupTree::kMaxGroups + 1}) {
        Table table;
        for (size_t id = 1; id <= n; ++id)
            table.groups.emplace_back(static_cast<int>(id), -1);
        table.devices = {{1, 1}, {2, -1}};
        Fill(&m_model, table);
        m_model.MakeTreePlan(&m_plan, "root");
        const CDevGroupTree::Facts facts = m_model.GroupTreeFacts();
        EXPECT_EQ(facts.groups, n);
        if (n == CDevGroupTree::kMaxGroups) {
            EXPECT_EQ(facts.refusal, CDevGroupTree::kNotRefused);
            EXPECT_EQ(m_plan.Rows().size(), n + 3);
        } else {
            EXPECT_EQ(facts.refusal, CDevGroupTree::kTooManyGroups);
            EXPECT_EQ(Shape(m_plan), "d1 d2");
        }
    }
}

// A merge keeps the first groups of a table longer than a tree shows, in
// id order (the table is refused whole, so the rest need not be held), by
// either road of a downloaded list.
TEST_F(GroupTreeTest, AMergeKeepsOneGroupMoreThanATreeShows)
{
    const auto table = [] {
        CVMgrDevice::GroupInfoMap groups;
        for (int id = 1; id <= static_cast<int>(CDevGroupTree::kMaxGroups) + 50; ++id)
            groups.emplace(id, MakeGroup(id, "g", -1));
        return groups;
    };
    for (const bool taking : {false, true}) {
        CVMgrDevice model;
        CVMgrDevice::DeviceInfoMap devices = {{1, MakeDevice(1, "d1", "1", 7)}};
        CVMgrDevice::GroupInfoMap groups = table();
        if (taking)
            model.MergeTaking(devices, groups);
        else
            model.Merge(devices, groups);
        EXPECT_EQ(model.GetGroupCount(), CVMgrDevice::kGroupsKept) << taking;
        EXPECT_NE(model.FindGroup(1), nullptr) << taking;
        EXPECT_EQ(model.FindGroup(static_cast<int>(CVMgrDevice::kGroupsKept) + 1), nullptr) << taking;
        model.MakeTreePlan(&m_plan, "root");
        EXPECT_EQ(model.GroupTreeFacts().refusal, CDevGroupTree::kTooManyGroups) << taking;
        EXPECT_EQ(Shape(m_plan), "d1") << taking;
    }
}

// A group's family in a chain of 100,000 (a walk per level of the table
// before) and in a cycle through the root's id.
TEST_F(GroupTreeTest, AGroupsFamilyIsFoundInAnyTable)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    Fill(model, Chain(100000));
    _tagDeviceGroup record{};
    CVMgrDevice::GroupInfoMap ancestors, descendants;
    ASSERT_EQ(model->GetGroupWithChildren(1, &record, &ancestors, &descendants), 1);
    EXPECT_EQ(descendants.size(), 99999u);
    EXPECT_TRUE(ancestors.empty());
    ancestors.clear();
    descendants.clear();
    ASSERT_EQ(model->GetGroupWithChildren(100000, &record, &ancestors, &descendants), 1);
    EXPECT_EQ(ancestors.size(), 99999u);
    EXPECT_TRUE(descendants.empty());

    Fill(model, {{{1, -1}, {2, 1}, {-1, 2}}, {}});
    ancestors.clear();
    descendants.clear();
    ASSERT_EQ(model->GetGroupWithChildren(1, &record, &ancestors, &descendants), 1);
    EXPECT_EQ(descendants.size(), 2u) << "2 and -1, each once";
    EXPECT_EQ(ancestors.size(), 3u) << "-1, 2 and 1 itself, the cycle's end";
}

} // namespace
