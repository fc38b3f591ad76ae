// The device tree pane after online changes on each of their roads (a
// status batch, changes one at a time over a frame, a re-login's list): the
// order and the counts it keeps from change to change are those a full
// sort of every group and a full count of the tree make.
#include "client/controls/CDGTreeCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"
#include "client/treepane/CDlgPaneDev.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kPaneDevices = 60;

class DevTreePaneOrderTest : public testing::Test {
protected:
    void SetUp() override
    {
        theUIConfig = CUIConfig();
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        // Two top groups, one inside the first and one inside that; devices
        // in every group and below the root, names repeating.
        model->AddGroup(::MakeGroup(1, "North", -1));
        model->AddGroup(::MakeGroup(2, "South", -1));
        model->AddGroup(::MakeGroup(3, "Depot", 1));
        model->AddGroup(::MakeGroup(4, "Night", 3));
        const char* names[] = {"Bus 7", "bus 7", "Bus 10", "Bus 2", "Bus 7", "\xB0\xA1", "A", "Bus 1"};
        std::mt19937 random(7);
        for (int d = 1; d <= kPaneDevices; ++d)
            model->AddDevice(::MakeDevice(d, names[d % 8], std::to_string(d), d % 5 == 0 ? -1 : d % 5, random() % 2));
        m_pane = std::make_unique<CDlgPaneDev>(nullptr, CClientModel::Process(), nullptr);
        m_pane->Init();
    }
    void TearDown() override
    {
        m_pane.reset();
        CVMgrDevice::GetInstance()->ClearAll();
    }

    CQtDevTreeView* View() const { return m_pane->TreeView(); }
    QTreeWidgetItem* Root() const { return m_pane->Tree()->topLevelItem(0); }
    // The root and every group item.
    std::vector<QTreeWidgetItem*> Parents() const
    {
        std::vector<QTreeWidgetItem*> parents{Root()};
        for (size_t at = 0; at < parents.size(); ++at)
            for (int i = 0; i < parents[at]->childCount(); ++i)
                if (CVMgrDevice::IsGroupItem(View(), parents[at]->child(i)))
                    parents.push_back(parents[at]->child(i));
        return parents;
    }
    // Every parent's children as ids, in order.
    std::vector<std::vector<intptr_t>> Order() const
    {
        std::vector<std::vector<intptr_t>> order;
        for (QTreeWidgetItem* parent : Parents()) {
            order.emplace_back();
            for (int i = 0; i < parent->childCount(); ++i)
                order.back().push_back(View()->GetItemData(parent->child(i)));
        }
        return order;
    }
    // The "(online/total)" of every parent as its text ends, and as a count
    // of the device items below it made now from the devices.
    void Count(QTreeWidgetItem* item, int* online, int* total) const
    {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (CVMgrDevice::IsDeviceItem(View(), child)) {
                ++*total;
                *online +=
                    CVMgrDevice::GetInstance()->FindDevice(static_cast<int>(View()->GetItemData(child)))->GetOnline() !=
                    0;
            } else if (CVMgrDevice::IsGroupItem(View(), child)) {
                Count(child, online, total);
            }
        }
    }
    std::vector<std::string> ShownCounts() const
    {
        std::vector<std::string> counts;
        for (QTreeWidgetItem* parent : Parents()) {
            const std::string text = parent->text(0).toStdString();
            counts.push_back(text.substr(std::min(text.rfind('('), text.size())));
        }
        return counts;
    }
    std::vector<std::string> FullCounts() const
    {
        std::vector<std::string> counts;
        for (QTreeWidgetItem* parent : Parents()) {
            int online = 0;
            int total = 0;
            Count(parent, &online, &total);
            counts.push_back("(" + std::to_string(online) + "/" + std::to_string(total) + ")");
        }
        return counts;
    }

    std::unique_ptr<CDlgPaneDev> m_pane;
};

TEST_F(DevTreePaneOrderTest, OrderAndCountsAfterOnlineChangesAreThoseOfAFullSortAndCount)
{
    enum class Road { Batch, Frame, List };
    struct Case {
        const char* what;
        Road road;
        int changes; // vehicles changing their flag each round
        int rounds;
    };
    const Case cases[] = {
        {"one vehicle in a status batch", Road::Batch, 1, 30},
        {"a few vehicles in a status batch", Road::Batch, 4, 30},
        {"every vehicle in a status batch", Road::Batch, kPaneDevices, 4},
        {"most vehicles in a status batch", Road::Batch, kPaneDevices / 2, 10},
        {"vehicles one at a time over a frame", Road::Frame, 3, 4},
        {"a re-login's list", Road::List, 6, 10},
    };
    ASSERT_EQ(FullCounts(), ShownCounts());
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(round);
            std::set<int> ids;
            while (static_cast<int>(ids.size()) < c.changes)
                ids.insert(1 + static_cast<int>(random() % kPaneDevices));
            if (c.road == Road::List) {
                CVMgrDevice loaded;
                model->CopyTo(&loaded);
                for (int id : ids)
                    loaded.FindDevice(id)->SetOnline(model->FindDevice(id)->GetOnline() ? 0 : 1);
                m_pane->OnDevListLoaded(&loaded);
            } else {
                // As the status road tells the tree: the flag set, then the
                // observers told.
                if (c.road == Road::Batch)
                    m_pane->OnStatusBatchBegin();
                for (int id : ids) {
                    CVDvsDevice* device = model->FindDevice(id);
                    device->SetOnline(device->GetOnline() ? 0 : 1);
                    m_pane->OnDeviceOnline(device, device->GetOnline() != 0, nullptr);
                }
                if (c.road == Road::Batch)
                    m_pane->OnStatusBatchEnd();
                else
                    QTest::qWait(300); // the frame ends
            }
            EXPECT_EQ(FullCounts(), ShownCounts());
            const auto kept = Order();
            for (QTreeWidgetItem* parent : Parents())
                model->SortChildren(View(), parent);
            EXPECT_EQ(kept, Order()) << "a full sort moves nothing";
        }
    }
    // A tree built anew counts as the kept counts had it.
    const std::vector<std::string> counts = ShownCounts();
    m_pane->Refresh();
    EXPECT_EQ(counts, ShownCounts());
    // The count of the rebuilt tree made the item index anew (each slot
    // with its group): the batches after it keep counts and order right.
    for (const int changes : {1, 4, kPaneDevices}) {
        SCOPED_TRACE(changes);
        std::set<int> ids;
        while (static_cast<int>(ids.size()) < changes)
            ids.insert(1 + static_cast<int>(random() % kPaneDevices));
        m_pane->OnStatusBatchBegin();
        for (int id : ids) {
            CVDvsDevice* device = model->FindDevice(id);
            device->SetOnline(device->GetOnline() ? 0 : 1);
            m_pane->OnDeviceOnline(device, device->GetOnline() != 0, nullptr);
        }
        m_pane->OnStatusBatchEnd();
        EXPECT_EQ(FullCounts(), ShownCounts());
        const auto kept = Order();
        for (QTreeWidgetItem* parent : Parents())
            model->SortChildren(View(), parent);
        EXPECT_EQ(kept, Order()) << "a full sort moves nothing";
    }
}

// Groups whose vehicles all change alike are left in order without a walk
// over their items; a group that a rename, a change nobody followed or a
// mixed change touched is sorted. After each case the tree's order and
// counts are those of a full sort and count. Each case's steps follow a
// first batch that sorts every group (a full sort, as the checks make,
// sets every place again, after which each group is walked once more).
TEST_F(DevTreePaneOrderTest, GroupsChangedAlikeKeepTheOrderOfAFullSort)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    const auto devicesOf = [model](int group) {
        std::vector<int> ids;
        for (int d = 1; d <= kPaneDevices; ++d)
            if (group == 0 || model->FindDevice(d)->GetGroupId() == group)
                ids.push_back(d);
        return ids;
    };
    // A status batch that sets these vehicles online or offline (-1: each
    // turns over).
    const auto batch = [this, model](const std::vector<int>& ids, int online) {
        m_pane->OnStatusBatchBegin();
        for (int id : ids) {
            CVDvsDevice* device = model->FindDevice(id);
            const int now = online < 0 ? !device->GetOnline() : online;
            if (now == device->GetOnline())
                continue;
            device->SetOnline(now);
            m_pane->OnDeviceOnline(device, now != 0, nullptr);
        }
        m_pane->OnStatusBatchEnd();
    };
    const auto rename = [this, model](int id, const char* name) {
        _IDNAlarmExtInfo block{};
        const std::string idno = std::to_string(id);
        std::memcpy(block.idNo, idno.data(), idno.size());
        std::memcpy(block.deviceName, name, std::strlen(name));
        model->ApplyDeviceInfoBlock(block);
        m_pane->ApplyDeviceInfo(block, 0);
    };
    struct Case {
        const char* what;
        std::function<void()> steps;
    };
    const Case cases[] = {
        {"a group's vehicles go offline together, then online",
         [&] {
             batch(devicesOf(3), 0);
             batch(devicesOf(3), 1);
         }},
        {"the fleet goes offline, then online, then turns over",
         [&] {
             batch(devicesOf(0), 0);
             batch(devicesOf(0), 1);
             batch(devicesOf(0), 0);
             batch(devicesOf(0), -1);
         }},
        {"half a group goes offline after it went online together",
         [&] {
             batch(devicesOf(1), 1);
             std::vector<int> half = devicesOf(1);
             half.resize(half.size() / 2);
             batch(half, 0);
         }},
        {"a vehicle renamed, then its group goes offline together",
         [&] {
             batch(devicesOf(2), 1);
             rename(devicesOf(2).back(), "AAA first");
             batch(devicesOf(2), 0);
         }},
        {"a vehicle renamed between two batches of the fleet",
         [&] {
             batch(devicesOf(0), 0);
             rename(devicesOf(4).front(), "zzz last");
             batch(devicesOf(0), 1);
         }},
        {"a vehicle's flag shown outside a batch, then its group changes together",
         [&] {
             // Vehicle 6 ("A", first by name) offline at its group's end;
             // shown online again without a sort, its group all online.
             batch(devicesOf(1), 1);
             batch({6}, 0);
             CVDvsDevice* device = model->FindDevice(6);
             device->SetOnline(1);
             m_pane->RefreshDevice(device, 0, 1); // as a recording's state refreshes it
             batch(devicesOf(1), 0);
         }},
        {"a change over a frame, then the group changes together",
         [&] {
             batch(devicesOf(2), 0);
             CVDvsDevice* device = model->FindDevice(devicesOf(2).front());
             device->SetOnline(1);
             m_pane->OnDeviceOnline(device, true, nullptr);
             batch(devicesOf(2), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        batch(devicesOf(0), -1); // every group sorted by its places
        c.steps();
        EXPECT_EQ(FullCounts(), ShownCounts());
        const auto kept = Order();
        for (QTreeWidgetItem* parent : Parents())
            model->SortChildren(View(), parent);
        EXPECT_EQ(kept, Order()) << "a full sort moves nothing";
    }
}

// A refresh of a tree that shows the list's rows keeps its items and sets
// only what differs; a tree that does not is built anew. Either way the
// pane shows what a pane that always builds anew shows after the same
// operator's acts and the same change of the list: the items (text, images,
// item data, channels deferred or built, opened, selected, current), the
// counts, the index of the device items, and, after a status batch that
// follows, the order (the sort places and the edit count stay honest).
TEST_F(DevTreePaneOrderTest, ARefreshInPlaceShowsWhatABuildAnewShows)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    // Three groups, vehicles in each and below the root, some without
    // channels; the operator opens vehicle 7, opens and closes vehicle 8
    // and makes a channel of vehicle 9 current (closed).
    const auto load = [](CVMgrDevice& devices) {
        devices.ClearAll();
        devices.AddGroup(::MakeGroup(1, "North", -1));
        devices.AddGroup(::MakeGroup(2, "South", -1));
        devices.AddGroup(::MakeGroup(3, "Depot", 1));
        for (int d = 1; d <= 24; ++d) {
            const std::string name = "Bus " + std::to_string(100 + d);
            devices.AddDevice(
                ::MakeDevice(d, name, std::to_string(d), d % 4 == 0 ? -1 : 1 + d % 3, d % 3 ? 1 : 0, d % 5 ? 4 : 0));
        }
    };
    const auto device = [](CVMgrDevice& devices, int id) { return devices.FindDevice(id)->GetInfo(); };
    const auto rename = [&](CVMgrDevice& devices, int id, const std::string& name) {
        _tagDeviceInfo info = device(devices, id);
        std::memset(info.name, 0, sizeof(info.name));
        std::memcpy(info.name, name.data(), name.size());
        devices.AddDevice(info);
    };
    const auto channels = [&](CVMgrDevice& devices, int id, int count, const char* name) {
        _tagDeviceInfo info = device(devices, id);
        info.channelCount = static_cast<uint8_t>(count);
        for (int c = 0; c < count; ++c)
            std::snprintf(info.channelNames[c], sizeof(info.channelNames[c]), "%s%d", name, c + 1);
        devices.AddDevice(info);
    };
    struct Case {
        const char* what;
        std::function<void(CVMgrDevice&)> change;
        std::function<void(CDlgPaneDev&)> shown; // on the pane, before the refresh
        bool inPlace;                            // the items are kept
    };
    const Case cases[] = {
        {"nothing changed", [](CVMgrDevice&) {}, {}, true},
        {"a vehicle renamed where its order stays", [&](CVMgrDevice& d) { rename(d, 10, "Bus 110b"); }, {}, true},
        {"images of an alarm and of a status shown", [](CVMgrDevice&) {},
         [](CDlgPaneDev& pane) {
             pane.TreeView()->SetItemImage(pane.FindDeviceItem(11), 5, 5);
             pane.TreeView()->SetItemImage(pane.FindDeviceItem(2), 16, 16);
         },
         true},
        {"the opened vehicle's channels renamed, one more",
         [&](CVMgrDevice& d) { channels(d, 7, 5, "cam"); },
         {},
         true},
        {"the current channel's vehicle lost that channel", [&](CVMgrDevice& d) { channels(d, 9, 2, "CH"); }, {}, true},
        {"a vehicle's channels gone", [&](CVMgrDevice& d) { channels(d, 7, 0, "CH"); }, {}, true},
        {"a group renamed", [](CVMgrDevice& d) { d.AddGroup(::MakeGroup(2, "Southwest", -1)); }, {}, true},
        {"online flags changed unseen",
         [](CVMgrDevice& d) {
             for (int id : {1, 2, 5, 14})
                 d.FindDevice(id)->SetOnline(!d.FindDevice(id)->GetOnline());
         },
         {},
         false},
        {"a vehicle renamed to its group's front", [&](CVMgrDevice& d) { rename(d, 17, "Aaa"); }, {}, false},
        {"a vehicle moved to another group",
         [&](CVMgrDevice& d) {
             _tagDeviceInfo info = device(d, 10);
             info.groupId = 3;
             d.AddDevice(info);
         },
         {},
         false},
        {"a vehicle added", [](CVMgrDevice& d) { d.AddDevice(::MakeDevice(40, "Bus 140", "40", 1, 1, 4)); }, {}, false},
    };
    // Each item, depth first: what it shows and how it stands.
    const auto shown = [](CDlgPaneDev& pane) {
        std::vector<std::string> rows;
        CQtDevTreeView* view = pane.TreeView();
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            rows.push_back(
                std::to_string(depth) + " " + item->text(0).toStdString() + " image " +
                std::to_string(view->GetItemImage(item)) + "/" + std::to_string(view->GetItemSelectedImage(item)) +
                " data " + std::to_string(view->GetItemData(item)) +
                (view->HasDeferredChildren(item) ? " deferred" : "") + (item->isExpanded() ? " open" : "") +
                (item->isSelected() ? " selected" : "") + (pane.Tree()->currentItem() == item ? " current" : "") +
                " children " + std::to_string(item->childCount()));
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < pane.Tree()->topLevelItemCount(); ++i)
            walk(pane.Tree()->topLevelItem(i), 0);
        return rows;
    };
    // Where the index finds each vehicle's item: its row below its parent.
    const auto indexed = [](CDlgPaneDev& pane, CVMgrDevice& devices) {
        std::vector<std::string> found;
        for (int id = 1; id <= 40; ++id) {
            QTreeWidgetItem* item = pane.FindDeviceItem(id);
            found.push_back(!item ? "none"
                                  : item->parent()->text(0).toStdString() + " row " +
                                        std::to_string(item->parent()->indexOfChild(item)));
            EXPECT_EQ(item != nullptr, devices.FindDevice(id) != nullptr) << id;
        }
        return found;
    };
    // What the operator opened and selected.
    const auto act = [](CDlgPaneDev& pane) {
        QTreeWidgetItem* opened = pane.FindDeviceItem(7);
        opened->parent()->setExpanded(true);
        opened->setExpanded(true);
        pane.FindDeviceItem(8)->setExpanded(true);
        pane.FindDeviceItem(8)->setExpanded(false);
        pane.Tree()->setCurrentItem(pane.FindDeviceItem(9)->child(2));
    };
    const CClientModel process = CClientModel::Process();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pane.reset();
        load(*model);
        CVMgrDevice reference;
        load(reference);
        const CClientModel referenceModel{
            reference,         process.records, process.mapMarks, process.channelGroups, process.alarmShields,
            process.addresses, process.running, process.userInfo, process.students};
        auto built = std::make_unique<CDlgPaneDev>(nullptr, referenceModel, nullptr);
        built->TreeView()->SetRebuildInPlace(false);
        built->Init();
        m_pane = std::make_unique<CDlgPaneDev>(nullptr, process, nullptr);
        m_pane->Init();
        for (CDlgPaneDev* pane : {m_pane.get(), built.get()}) {
            act(*pane);
            if (c.shown)
                c.shown(*pane);
        }
        // A build anew makes a new root (the old one goes at its end).
        QTreeWidgetItem* kept = m_pane->Tree()->topLevelItem(0);
        c.change(*model);
        c.change(reference);
        m_pane->Refresh();
        built->Refresh();
        EXPECT_EQ(c.inPlace, m_pane->Tree()->topLevelItem(0) == kept);
        EXPECT_EQ(shown(*built), shown(*m_pane));
        EXPECT_EQ(FullCounts(), ShownCounts());
        EXPECT_EQ(indexed(*built, reference), indexed(*m_pane, *model));
        // A status batch after it: both keep the order a full sort makes.
        for (CDlgPaneDev* pane : {m_pane.get(), built.get()}) {
            CVMgrDevice& devices = pane == m_pane.get() ? *model : reference;
            pane->OnStatusBatchBegin();
            for (int id : {3, 6, 7, 13, 22}) {
                CVDvsDevice* vehicle = devices.FindDevice(id);
                vehicle->SetOnline(vehicle->GetOnline() ? 0 : 1);
                pane->OnDeviceOnline(vehicle, vehicle->GetOnline() != 0, nullptr);
            }
            pane->OnStatusBatchEnd();
        }
        EXPECT_EQ(shown(*built), shown(*m_pane));
        EXPECT_EQ(FullCounts(), ShownCounts());
        m_pane.reset();
        built.reset();
    }
}

} // namespace
