// The Qt item-widget views driven by the device model.
#include "client/devtree/CDevItemIndex.h"
#include "client/devtree/CQtDevListView.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(QtViewsTest, TreeAndListFollowTheModel)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    model->AddGroup(MakeGroup(10, "g", -1));
    model->AddDevice(MakeDevice(1, "b", "1", 10, 1, 2));
    model->AddDevice(MakeDevice(2, "a", "2", 10, 1));

    QTreeWidget treeWidget, listWidget;
    CQtDevTreeView tree(&treeWidget);
    CQtDevListView list(&listWidget);
    list.AddRow("a", 2, 2);
    list.AddRow("gone", 99, 2);
    list.AddRow("b", 1, 2);
    int owner = 0;
    model->RegisterTree(&tree, "All", true, &owner);
    model->RegisterList(&list, &owner);
    model->RebuildViews();

    ASSERT_EQ(treeWidget.topLevelItemCount(), 1);
    QTreeWidgetItem* group = treeWidget.topLevelItem(0)->child(0);
    EXPECT_EQ(group->text(0), "g");
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(group->child(0)->text(0), "a");
    EXPECT_EQ(group->child(1)->childCount(), 2) << "channels of b";
    EXPECT_EQ(list.GetRowCount(), 2) << "the row of an unknown device goes";

    CVDvsDevice* a = model->FindDevice(2);
    a->SetOnline(0);
    model->UpdateViews(a, 0, 0);
    EXPECT_EQ(group->child(0)->text(0), "b") << "offline sorts last";
    EXPECT_EQ(group->child(1)->data(0, CQtDevTreeView::kImageRole).toInt(), devimg::kDeviceOffline);
    EXPECT_EQ(list.GetRowImage(0), devimg::kDeviceOffline);
    model->UpdateGroupCounts(&tree);
    EXPECT_EQ(treeWidget.topLevelItem(0)->text(0), "All(1/2)");
    EXPECT_EQ(model->FindDeviceItem(&tree, 1), group->child(0));

    model->Unregister(static_cast<IDevTreeView*>(&tree));
    model->Unregister(static_cast<IDevListView*>(&list));
    CVMgrDevice::ReleaseInstance();
}

// A build puts the tree together out of the widget's sight; what the
// widget then shows is what the build asked for: the order of a large
// group, the opened items, the current item, and the item roles.
TEST(QtViewsTest, ABuiltTreeShowsItsOrderExpansionAndSelection)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    CDevModelSettings settings;
    settings.groupsExpanded = true;
    model->SetSettings(settings);
    model->ClearAll();
    model->AddGroup(MakeGroup(10, "g", -1));
    model->AddGroup(MakeGroup(20, "h", 10));
    constexpr int kDevices = 300;
    for (int d = 0; d < kDevices; ++d) {
        // Ids ascending, names descending, every third one offline.
        char name[16];
        std::snprintf(name, sizeof(name), "bus %03d", kDevices - d);
        model->AddDevice(MakeDevice(100 + d, name, std::to_string(100 + d), d % 2 ? 10 : 20, d % 3 ? 1 : 0, 2));
    }
    QTreeWidget treeWidget;
    CQtDevTreeView tree(&treeWidget);
    int owner = 0;
    model->RegisterTree(&tree, "All", true, &owner);
    for (int build = 0; build < 2; ++build) {
        model->RebuildViews();
        ASSERT_EQ(treeWidget.topLevelItemCount(), 1);
        QTreeWidgetItem* root = treeWidget.topLevelItem(0);
        EXPECT_EQ(treeWidget.currentItem(), root);
        EXPECT_TRUE(root->isExpanded());
        ASSERT_EQ(root->childCount(), 1);
        QTreeWidgetItem* g = root->child(0);
        EXPECT_TRUE(g->isExpanded());
        ASSERT_EQ(g->childCount(), 1 + kDevices / 2);
        QTreeWidgetItem* h = g->child(0);
        EXPECT_EQ(h->text(0), "h");
        EXPECT_TRUE(h->isExpanded());
        // Online first, then by name; every item found by walking its siblings.
        for (QTreeWidgetItem* group : {g, h}) {
            const int first = group == g ? 1 : 0;
            for (int i = first + 1; i < group->childCount(); ++i) {
                CVDvsDevice* a = model->FindDevice(static_cast<int>(tree.GetItemData(group->child(i - 1))));
                CVDvsDevice* b = model->FindDevice(static_cast<int>(tree.GetItemData(group->child(i))));
                ASSERT_TRUE(a && b);
                EXPECT_TRUE(a->GetOnline() > b->GetOnline() ||
                            (a->GetOnline() == b->GetOnline() && a->GetName() < b->GetName()))
                    << a->GetName() << " before " << b->GetName();
            }
        }
        for (int d = 0; d < kDevices; d += 37) {
            DevTreeItem item = model->FindDeviceItem(&tree, 100 + d);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(tree.GetItemData(item), 100 + d);
        }
    }

    // The roles read and write what the view keeps.
    QTreeWidgetItem* device = static_cast<QTreeWidgetItem*>(model->FindDeviceItem(&tree, 101));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->data(0, CQtDevTreeView::kDataRole).toLongLong(), 101);
    EXPECT_EQ(device->data(0, CQtDevTreeView::kImageRole).toInt(), devimg::kDeviceOnline);
    EXPECT_EQ(device->data(0, CQtDevTreeView::kSelectedImageRole).toInt(), devimg::kDeviceOnline);
    int heard = 0;
    QObject::connect(&treeWidget, &QTreeWidget::itemChanged, [&](QTreeWidgetItem*, int) { ++heard; });
    tree.SetItemImage(device, devimg::kDeviceOnline, devimg::kDeviceOnline);
    EXPECT_EQ(heard, 0) << "the same image again changes nothing";
    tree.SetItemImage(device, devimg::kDeviceOffline, devimg::kDeviceOffline);
    EXPECT_GT(heard, 0);
    EXPECT_EQ(device->data(0, CQtDevTreeView::kImageRole).toInt(), devimg::kDeviceOffline);
    device->setData(0, CQtDevTreeView::kSelectedImageRole, 5);
    EXPECT_EQ(tree.GetItemSelectedImage(device), 5);
    EXPECT_FALSE(CVMgrDevice::IsDeviceItem(&tree, device)) << "image and selected image differ";

    model->Unregister(static_cast<IDevTreeView*>(&tree));
    CVMgrDevice::ReleaseInstance();
}

// What an item and those below it show, one line each: the text, the
// image and data roles, the icon, the selection, the expand button and a
// tool tip.
std::string Shown(const QTreeWidget& widget, QTreeWidgetItem* item, int depth = 0)
{
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += item->text(0).toStdString() + " image " +
            std::to_string(item->data(0, CQtDevTreeView::kImageRole).toInt()) + "/" +
            std::to_string(item->data(0, CQtDevTreeView::kSelectedImageRole).toInt()) + " data " +
            std::to_string(item->data(0, CQtDevTreeView::kDataRole).toLongLong()) + " icon " +
            std::to_string(item->icon(0).isNull() ? 0 : item->icon(0).pixmap(16).toImage().pixel(8, 8)) +
            (item->isSelected() ? " selected" : "") + (item->isExpanded() ? " open" : "") +
            (widget.currentItem() == item ? " current" : "") +
            (item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator ? " button" : "") +
            (item->toolTip(0).isEmpty() ? "" : " tip") + "\n";
    for (int i = 0; i < item->childCount(); ++i)
        line += Shown(widget, item->child(i), depth + 1);
    return line;
}

void AddFleet(CVMgrDevice* model, int round)
{
    model->AddGroup(MakeGroup(10, "g", -1));
    if (round == 0)
        model->AddGroup(MakeGroup(20, "h", 10));
    else
        model->AddGroup(MakeGroup(30, "k", -1)); // h gone, k new
    for (int d = 1; d <= 40; ++d) {
        if (round == 1 && d == 4)
            continue; // gone
        const std::string name = round == 1 && d == 2 ? "renamed" : "bus " + std::to_string(d);
        int group = d % 2 ? 10 : (round == 0 ? 20 : 30);
        if (round == 1 && d == 3)
            group = 30;                                     // moved
        const int channels = round == 1 && d == 11 ? 0 : 2; // no channels now: no expand button
        model->AddDevice(MakeDevice(d, name, std::to_string(d), group, d % 3 ? 1 : 0, channels));
    }
    if (round == 1)
        model->AddDevice(MakeDevice(20, "g", "20", 10, 1, 2)); // the id of a gone group, as a device
}

// A rebuild takes the items of unchanged groups and devices back instead of
// allocating them anew; what the tree shows after it is what a tree built
// fresh from the new list shows: renamed, moved, gone and new devices and
// groups, the selection and opened items forgotten, channels waiting again,
// and an item that was given a role of its own not taken back with it.
TEST(QtViewsTest, ARebuildShowsWhatAFreshTreeShowsWhateverItTakesBack)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    AddFleet(model, 0);
    QTreeWidget reusedWidget, freshWidget;
    CQtDevTreeView reused(&reusedWidget);
    reused.SetImages(DeviceTreeIcons());
    reused.SetChildFiller([&](DevTreeItem item) { model->FillChannelItems(&reused, item); });
    int owner = 0;
    model->RegisterTree(&reused, "All", true, &owner);
    model->RebuildViews();

    auto* kept = static_cast<QTreeWidgetItem*>(model->FindDeviceItem(&reused, 5));
    auto* opened = static_cast<QTreeWidgetItem*>(model->FindDeviceItem(&reused, 7));
    auto* tipped = static_cast<QTreeWidgetItem*>(model->FindDeviceItem(&reused, 9));
    ASSERT_TRUE(kept && opened && tipped);
    reused.BuildChildren(opened);
    ASSERT_EQ(opened->childCount(), 2);
    opened->setExpanded(true);
    reusedWidget.setCurrentItem(kept);
    ASSERT_TRUE(kept->isSelected());
    tipped->setToolTip(0, "own role");

    model->ClearAll();
    AddFleet(model, 1);
    model->RebuildViews();
    EXPECT_EQ(model->FindDeviceItem(&reused, 5), kept) << "an unchanged device's item is taken back";
    EXPECT_NE(model->FindDeviceItem(&reused, 9), nullptr);

    CQtDevTreeView fresh(&freshWidget);
    fresh.SetImages(DeviceTreeIcons());
    fresh.SetChildFiller([&](DevTreeItem item) { model->FillChannelItems(&fresh, item); });
    model->RegisterTree(&fresh, "All", true, &owner);
    model->BuildTree(&fresh, "All", true);
    ASSERT_EQ(reusedWidget.topLevelItemCount(), 1);
    ASSERT_EQ(freshWidget.topLevelItemCount(), 1);
    const std::string shown = Shown(reusedWidget, reusedWidget.topLevelItem(0));
    EXPECT_EQ(shown, Shown(freshWidget, freshWidget.topLevelItem(0)));
    EXPECT_NE(shown.find("renamed"), std::string::npos);
    EXPECT_EQ(shown.find("tip"), std::string::npos);
    EXPECT_EQ(reusedWidget.selectedItems().size(), 1);

    // Opening a device taken back fills its channels as on a new item.
    auto* again = static_cast<QTreeWidgetItem*>(model->FindDeviceItem(&reused, 7));
    ASSERT_NE(again, nullptr);
    reused.BuildChildren(again);
    EXPECT_EQ(again->childCount(), 2);

    model->Unregister(static_cast<IDevTreeView*>(&reused));
    model->Unregister(static_cast<IDevTreeView*>(&fresh));
    CVMgrDevice::ReleaseInstance();
}

// A rebuild walks the old tree's items in its order and takes each back
// where the new tree needs it; where the list changed, it finds the item
// by kind and id and walks on from there. Whatever changed (nothing, a
// rename that moves a device, the first or last device gone, a device
// added first, a device moved to another group, online flags that reorder
// a group), the tree shows what a fresh one shows and every device still
// in the list keeps its item.
TEST(QtViewsTest, ARebuildTakesEveryUnchangedItemBackWhereverTheListChanged)
{
    using Fleet = std::vector<_tagDeviceInfo>;
    const auto find = [](Fleet& fleet, int id) -> _tagDeviceInfo& {
        return *std::find_if(fleet.begin(), fleet.end(), [id](const _tagDeviceInfo& d) { return d.deviceId == id; });
    };
    const auto drop = [](Fleet& fleet, int id) {
        fleet.erase(
            std::remove_if(fleet.begin(), fleet.end(), [id](const _tagDeviceInfo& d) { return d.deviceId == id; }),
            fleet.end());
    };
    struct Change {
        const char* what;
        std::function<void(Fleet&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](Fleet&) {}},
        {"a rename to the end", [&](Fleet& f) { std::snprintf(find(f, 3).name, sizeof(_tagDeviceInfo::name), "zz"); }},
        {"a rename to the front",
         [&](Fleet& f) { std::snprintf(find(f, 17).name, sizeof(_tagDeviceInfo::name), "a"); }},
        {"the first gone", [&](Fleet& f) { drop(f, 1); }},
        {"the last gone", [&](Fleet& f) { drop(f, 30); }},
        {"one added first", [](Fleet& f) { f.push_back(MakeDevice(99, "a new", "99", 10, 1)); }},
        {"two added last",
         [](Fleet& f) {
             f.push_back(MakeDevice(98, "zz new", "98", 11, 0));
             f.push_back(MakeDevice(97, "zz newer", "97", 11, 0));
         }},
        {"one moved", [&](Fleet& f) { find(f, 6).groupId = 11; }},
        {"online flags",
         [](Fleet& f) {
             for (_tagDeviceInfo& d : f)
                 d.online = d.deviceId % 4 == 1 ? !d.online : d.online;
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        Fleet fleet;
        for (int d = 1; d <= 30; ++d)
            fleet.push_back(
                MakeDevice(d, "bus " + std::to_string(100 + d), std::to_string(d), 10 + d % 3, d % 5 ? 1 : 0));
        const auto load = [&] {
            model->ClearAll();
            model->AddGroup(MakeGroup(10, "g", -1));
            model->AddGroup(MakeGroup(11, "h", -1));
            model->AddGroup(MakeGroup(12, "inner", 10));
            for (const _tagDeviceInfo& info : fleet)
                model->AddDevice(info);
        };
        load();
        QTreeWidget reusedWidget, freshWidget;
        CQtDevTreeView reused(&reusedWidget);
        reused.SetImages(DeviceTreeIcons());
        model->BuildTree(&reused, "All", false);
        std::map<int, DevTreeItem> before;
        for (int d = 1; d <= 30; ++d)
            before[d] = model->FindDeviceItem(&reused, d);

        change.apply(fleet);
        load();
        model->BuildTree(&reused, "All", false);
        CQtDevTreeView fresh(&freshWidget);
        fresh.SetImages(DeviceTreeIcons());
        model->BuildTree(&fresh, "All", false);
        EXPECT_EQ(Shown(reusedWidget, reusedWidget.topLevelItem(0)), Shown(freshWidget, freshWidget.topLevelItem(0)));
        for (const auto& [id, item] : before) {
            if (model->FindDevice(id)) {
                EXPECT_EQ(model->FindDeviceItem(&reused, id), item) << "device " << id;
            }
        }
        CVMgrDevice::ReleaseInstance();
    }
}

// The tree's index finds every device's item, whether the ids lie close
// together (a slot per id) or far apart (a hashed map), and nothing for an
// id the tree does not show; a rebuild forgets what it found before.
TEST(QtViewsTest, TheItemIndexFindsEveryDeviceOfTheTree)
{
    struct Case {
        const char* what;
        std::vector<int> ids;
        std::vector<int> missing;
    };
    const std::vector<Case> cases = {
        {"close ids", {5, 6, 8}, {4, 7, 9, 0, -1}},
        {"far apart", {3, 1500000, 900000000}, {4, 0, 900000001}},
        {"one device", {42}, {41, 43}},
    };
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    for (const Case& c : cases) {
        model->ClearAll();
        model->AddGroup(MakeGroup(10, "g", -1));
        for (int id : c.ids)
            model->AddDevice(MakeDevice(id, std::to_string(id), std::to_string(id), 10, 1, 2));
        QTreeWidget treeWidget;
        CQtDevTreeView tree(&treeWidget);
        int owner = 0;
        model->RegisterTree(&tree, "All", true, &owner);
        model->RebuildViews();
        CDevItemIndex index;
        index.Rebuild(treeWidget, tree);
        for (int id : c.ids) {
            QTreeWidgetItem* item = index.Find(id);
            ASSERT_NE(item, nullptr) << c.what << " " << id;
            EXPECT_EQ(item, model->FindDeviceItem(&tree, id)) << c.what << " " << id;
        }
        for (int id : c.missing)
            EXPECT_EQ(index.Find(id), nullptr) << c.what << " " << id;
        model->Unregister(static_cast<IDevTreeView*>(&tree));
        index.Clear();
        EXPECT_EQ(index.Find(c.ids.front()), nullptr) << c.what;
    }
}

// The index made by its owner's walk (the pane's count of the groups): each
// slot keeps the item, group and online flag the walk gave it, the first
// item of an id keeps the slot, and until the walk ends nothing is found.
TEST(QtViewsTest, TheItemIndexMadeByAWalkKeepsEachSlotAsTheWalkGaveIt)
{
    struct Added {
        int id;
        int item; // of the items below
        int group;
        bool online;
    };
    struct Case {
        const char* what;
        std::vector<Added> added;
        std::vector<Added> found; // item -1: none
    };
    const std::vector<Case> cases = {
        {"close ids",
         {{7, 0, 2, true}, {5, 1, 0, false}, {6, 2, 1, true}},
         {{5, 1, 0, false}, {6, 2, 1, true}, {7, 0, 2, true}, {8, -1, -1, false}}},
        {"far apart",
         {{3, 0, 0, true}, {900000000, 1, 4, false}},
         {{3, 0, 0, true}, {900000000, 1, 4, false}, {4, -1, -1, false}}},
        {"an id twice: the first keeps it",
         {{9, 1, 3, false}, {9, 2, 0, true}, {10, 0, 1, true}},
         {{9, 1, 3, false}, {10, 0, 1, true}}},
        {"far apart, an id twice",
         {{1, 0, 1, true}, {2000000000, 2, 2, false}, {1, 1, 5, false}},
         {{1, 0, 1, true}, {2000000000, 2, 2, false}}},
    };
    QTreeWidgetItem items[3];
    for (const Case& c : cases) {
        CDevItemIndex index;
        index.Add(77, &items[0], 0, true); // dropped by the rebuild's start
        index.BeginRebuild();
        for (const Added& a : c.added)
            index.Add(a.id, &items[a.item], a.group, a.online);
        EXPECT_EQ(index.Find(c.added.front().id), nullptr) << c.what << ": the walk has not ended";
        index.EndRebuild();
        EXPECT_EQ(index.Find(77), nullptr) << c.what;
        for (const Added& f : c.found) {
            CDevItemIndex::Slot* slot = index.FindSlot(f.id);
            if (f.item < 0) {
                EXPECT_EQ(slot, nullptr) << c.what << " " << f.id;
                continue;
            }
            ASSERT_NE(slot, nullptr) << c.what << " " << f.id;
            EXPECT_EQ(slot->item, &items[f.item]) << c.what << " " << f.id;
            EXPECT_EQ(slot->group, f.group) << c.what << " " << f.id;
            EXPECT_EQ(slot->online, f.online) << c.what << " " << f.id;
        }
    }
}

// The tree as ids in order, depth first: "g" a group's, "d" a device's.
std::string OrderOf(const CQtDevTreeView& view, QTreeWidgetItem* item)
{
    std::string out;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        const bool group = CVMgrDevice::IsGroupItem(&view, child);
        out += (group ? "g" : "d") + std::to_string(view.GetItemData(child)) + " ";
        if (group)
            out += "[ " + OrderOf(view, child) + "] ";
    }
    return out;
}

// The root and the group items, parents first.
std::vector<QTreeWidgetItem*> Parents(const CQtDevTreeView& view, QTreeWidgetItem* root)
{
    std::vector<QTreeWidgetItem*> parents{root};
    for (size_t at = 0; at < parents.size(); ++at)
        for (int i = 0; i < parents[at]->childCount(); ++i)
            if (CVMgrDevice::IsGroupItem(&view, parents[at]->child(i)))
                parents.push_back(parents[at]->child(i));
    return parents;
}

// Online changes sorted by the places the items keep (no device read) give
// the order the model's full sort gives the same children, under every sort
// setting: names equal, differing in case only, not ASCII; groups among the
// devices; one change, a few, or most of the devices at once.
TEST(QtViewsTest, OnlineChangesSortedByPlacesAsTheModelsFullSortSortsThem)
{
    struct Case {
        int deviceSort;
        int groupSort;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {0, 1}, {7, 9}};
    const char* names[] = {"b", "B",     "a2x",    "a1z",   "A",       "b", "\xE5\x95\x8A",
                           "a", "Bus 1", "Bus 10", "Bus 2", "\xB0\xA1"};
    constexpr int kDevices = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceSort << "/" << c.groupSort);
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        CDevModelSettings settings;
        settings.treeSort = {c.deviceSort, c.groupSort};
        model->SetSettings(settings);
        model->ClearAll();
        model->AddGroup(MakeGroup(10, "g", -1));
        model->AddGroup(MakeGroup(11, "\xE5\x95\x8A", -1));
        model->AddGroup(MakeGroup(12, "inner", 10)); // a group among group 10's devices
        std::mt19937 random(static_cast<unsigned>(c.deviceSort * 31 + c.groupSort));
        for (int d = 1; d <= kDevices; ++d) {
            const int group = d % 4 == 0 ? -1 : 9 + d % 4;
            model->AddDevice(MakeDevice(d, names[d % 12], std::to_string(d), group, random() % 2));
        }
        QTreeWidget placedWidget;
        QTreeWidget sortedWidget;
        CQtDevTreeView placed(&placedWidget);
        CQtDevTreeView sorted(&sortedWidget);
        model->BuildTree(&placed, "All", false);
        model->BuildTree(&sorted, "All", false);
        ASSERT_EQ(OrderOf(placed, placedWidget.topLevelItem(0)), OrderOf(sorted, sortedWidget.topLevelItem(0)));
        for (int round = 0; round < 120; ++round) {
            SCOPED_TRACE(round);
            const int changes = round % 10 == 9 ? kDevices : 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < changes; ++k) {
                const int id = 1 + static_cast<int>(random() % kDevices);
                CVDvsDevice* device = model->FindDevice(id);
                device->SetOnline(device->GetOnline() ? 0 : 1);
                placed.SetItemOnline(model->FindDeviceItem(&placed, id), device->GetOnline() != 0);
            }
            int moved = 0;
            for (QTreeWidgetItem* parent : Parents(placed, placedWidget.topLevelItem(0))) {
                const int result = placed.SortByPlaces(parent);
                ASSERT_GE(result, 0) << "every child placed";
                moved += result;
            }
            const std::string before = OrderOf(sorted, sortedWidget.topLevelItem(0));
            for (QTreeWidgetItem* parent : Parents(sorted, sortedWidget.topLevelItem(0)))
                model->SortChildren(&sorted, parent);
            const std::string after = OrderOf(sorted, sortedWidget.topLevelItem(0));
            EXPECT_EQ(OrderOf(placed, placedWidget.topLevelItem(0)), after);
            EXPECT_EQ(moved != 0, before != after) << "sorted only where the order broke";
        }
        // A renamed item has no place until the model sorts its parent again.
        auto* renamed = static_cast<QTreeWidgetItem*>(model->FindDeviceItem(&placed, 1));
        placed.ForgetSortPlace(renamed);
        EXPECT_EQ(placed.SortByPlaces(renamed->parent()), -1);
        model->SortChildren(&placed, renamed->parent());
        EXPECT_EQ(placed.SortByPlaces(renamed->parent()), 0);
    }
    CVMgrDevice::ReleaseInstance();
}

// A batch's end reorders many groups in one run: the rows take the same
// order as when each group is reordered alone, and what the operator sees
// stays (the current and selected item, the opened groups, the scroll
// position), with a selection and without one.
TEST(QtViewsTest, AReorderRunKeepsWhatTheOperatorSeesAsSingleReordersDo)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    for (const bool withSelection : {true, false}) {
        SCOPED_TRACE(withSelection ? "a vehicle selected" : "nothing selected");
        model->ClearAll();
        constexpr int kGroups = 30, kDevices = 600;
        for (int g = 0; g < kGroups; ++g)
            model->AddGroup(MakeGroup(100 + g, "g" + std::to_string(g), -1));
        std::mt19937 random(7);
        for (int d = 1; d <= kDevices; ++d)
            model->AddDevice(
                MakeDevice(d, "bus " + std::to_string(d), std::to_string(d), 100 + d % kGroups, random() % 2));
        QTreeWidget runWidget, singleWidget;
        CQtDevTreeView run(&runWidget), single(&singleWidget);
        for (QTreeWidget* widget : {&runWidget, &singleWidget}) {
            widget->resize(300, 400);
            widget->show();
        }
        model->BuildTree(&run, "All", false);
        model->BuildTree(&single, "All", false);
        QTreeWidgetItem* root = runWidget.topLevelItem(0);
        root->setExpanded(true);
        for (int g = 0; g < root->childCount(); ++g)
            root->child(g)->setExpanded(g % 2 == 0);
        auto* chosen = static_cast<QTreeWidgetItem*>(model->FindDeviceItem(&run, 77));
        ASSERT_NE(chosen, nullptr);
        if (withSelection) {
            runWidget.setCurrentItem(chosen);
            chosen->setSelected(true);
        } else {
            runWidget.clearSelection();
        }
        runWidget.verticalScrollBar()->setValue(runWidget.verticalScrollBar()->maximum() / 2);
        const int scroll = runWidget.verticalScrollBar()->value();
        QTreeWidgetItem* const current = runWidget.currentItem();
        std::vector<std::pair<QTreeWidgetItem*, bool>> groups;
        for (int g = 0; g < root->childCount(); ++g)
            groups.emplace_back(root->child(g), root->child(g)->isExpanded());
        ASSERT_GT(scroll, 0);

        for (int d = 1; d <= kDevices; d += 3) {
            CVDvsDevice* device = model->FindDevice(d);
            device->SetOnline(device->GetOnline() ? 0 : 1);
            run.SetItemOnline(model->FindDeviceItem(&run, d), device->GetOnline() != 0);
            single.SetItemOnline(model->FindDeviceItem(&single, d), device->GetOnline() != 0);
        }
        int moved = 0;
        run.BeginReorders();
        run.BeginReorders(); // pairs nest
        for (QTreeWidgetItem* parent : Parents(run, root))
            moved += run.SortByPlaces(parent);
        run.EndReorders();
        EXPECT_EQ(runWidget.verticalScrollBar()->value(), scroll) << "nothing put back before the outer end";
        run.EndReorders();
        for (QTreeWidgetItem* parent : Parents(single, singleWidget.topLevelItem(0)))
            single.SortByPlaces(parent);
        ASSERT_GT(moved, 1) << "several groups reordered";

        EXPECT_EQ(OrderOf(run, root), OrderOf(single, singleWidget.topLevelItem(0)));
        EXPECT_EQ(runWidget.verticalScrollBar()->value(), scroll);
        for (const auto& [group, expanded] : groups)
            EXPECT_EQ(group->isExpanded(), expanded) << group->text(0).toStdString();
        EXPECT_EQ(runWidget.currentItem(), current);
        if (withSelection) {
            EXPECT_EQ(runWidget.selectedItems(), QList<QTreeWidgetItem*>{chosen});
        } else {
            EXPECT_TRUE(runWidget.selectedItems().isEmpty());
        }
    }
    CVMgrDevice::ReleaseInstance();
}

} // namespace
