// The device tree pane against group tables a server may send, served by
// the simulator and downloaded through the real server client library, as
// the pane downloads the list after a device change; then a pane opened
// over the list so loaded, as the main window opens at a login:
// - a cycle of parents through the root's id (-1): the groups reached from
//   the root are shown, the group of id -1 is left out and the event log
//   says how many;
// - a cycle of ordinary ids and a group of an unknown parent: those groups
//   are left out, their vehicles shown below the root, and the root counts
//   the whole fleet;
// - a chain of 100,000 groups (deeper than a tree shows): the vehicles are
//   shown below the root and the event log says why; a chain as deep as a
//   tree shows is shown whole, opened, and the pane goes without a crash;
// - 1,000,000 groups side by side (more than a tree shows): the same, and
//   the window thread's longest stretch without turning its event loop is
//   measured and printed (a figure to read, not a check).
#include "client/controls/CDGTreeCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CDevGroupTree.h"
#include "client/model/CVMgrDevice.h"
#include "client/tests/ServiceFakes.h"
#include "client/tests/SimSessionSuite.h"
#include "client/treepane/CDlgPaneDev.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kBusInDeepest = 1001; // in the deepest group
constexpr int kBusAtRoot = 1002;    // in no group (-1)

// The groups, and a bus in each group of the list (bus id, group id).
SimCompany Company(std::vector<SimGroup> groups, const std::vector<std::pair<int, int>>& buses)
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups = std::move(groups);
    for (const auto& [id, group] : buses) {
        SimDevice device;
        device.id = id;
        device.name = "Bus " + std::to_string(id);
        device.idNo = std::to_string(20000 + id);
        device.group = group;
        device.channels = 4;
        device.online = true;
        company.devices.push_back(device);
    }
    return company;
}

std::vector<SimGroup> Chain(int n)
{
    std::vector<SimGroup> groups;
    groups.reserve(static_cast<size_t>(n));
    for (int id = 1; id <= n; ++id)
        groups.push_back({id, "Level " + std::to_string(id), id == 1 ? -1 : id - 1});
    return groups;
}

// The longest time between two turns of the window thread's event loop
// while it runs.
class GapWatch {
public:
    GapWatch()
    {
        m_clock.start();
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    qint64 LongestMs()
    {
        const qint64 now = m_clock.elapsed();
        return std::max(m_longest, now - m_last);
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

class GroupTableSimTest : public SimSessionSuite {
protected:
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        LoadLanguage("english");
    }
    static void TearDownTestSuite() { ReleaseSession(); }
    void SetUp() override
    {
        theUIConfig = CUIConfig();
        theUIConfig.UI_DevTreeControl_Expand = 1; // every group opens: the view lays out every level
        CDevModelSettings expanded;
        expanded.groupsExpanded = true; // the model's build opens them as the pane does
        CVMgrDevice::GetInstance()->SetSettings(expanded);
        CVMgrDevice::GetInstance()->ClearAll();
        m_services.eventPane = &m_events;
    }
    void TearDown() override
    {
        m_pane.reset();
        if (s_sim)
            StopSimulator();
        CVMgrDevice::GetInstance()->ClearAll();
        CVMgrDevice::GetInstance()->SetSettings({});
        theUIConfig = CUIConfig();
    }

    // The simulator serving the groups (a bus in the group deepest, one
    // below the root), logged in; a pane shown over an empty model
    // downloads the list as after a device change, until both buses show.
    // *gap: the window thread's longest from the download's start on.
    void ServeAndDownload(std::vector<SimGroup> groups, int deepest, qint64* gap = nullptr)
    {
        CVMgrDevice::GetInstance()->ClearAll();
        StartSimulator(Company(std::move(groups), {{kBusInDeepest, deepest}, {kBusAtRoot, -1}}));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(LogIn("zuq"));
        OpenPane();
        GapWatch watch;
        m_pane->StartReload();
        ASSERT_TRUE(PumpUntil(
            [&] { return m_pane->FindDeviceItem(kBusInDeepest) && m_pane->FindDeviceItem(kBusAtRoot); }, 600000));
        // The update ends with the counts written on the root.
        ASSERT_TRUE(PumpUntil([&] { return Root()->text(0).endsWith("/2)"); }, 600000));
        if (gap)
            *gap = watch.LongestMs();
    }
    // A new pane over the model as it is (a login's main window).
    void OpenPane()
    {
        m_pane.reset();
        m_pane = std::make_unique<CDlgPaneDev>(nullptr, CClientModel::Process(), &m_services);
        m_pane->resize(300, 800);
        m_pane->show();
        m_pane->Init();
    }
    QTreeWidgetItem* Root() const { return m_pane->Tree()->topLevelItem(0); }
    // The group ids from the root down to the bus's item.
    std::vector<int> PathOf(int deviceId) const
    {
        std::vector<int> path;
        QTreeWidgetItem* item = m_pane->FindDeviceItem(deviceId);
        for (QTreeWidgetItem* at = item ? item->parent() : nullptr; at && at != Root(); at = at->parent())
            path.insert(path.begin(), static_cast<int>(m_pane->TreeView()->GetItemData(at)));
        return path;
    }
    int GroupItemsBelowRoot() const
    {
        int groups = 0;
        for (int i = 0; i < Root()->childCount(); ++i)
            groups += CVMgrDevice::IsGroupItem(m_pane->TreeView(), Root()->child(i)) ? 1 : 0;
        return groups;
    }
    // The event lines that contain the text.
    int LinesWith(const std::string& text) const
    {
        return static_cast<int>(std::count_if(m_events.lines.begin(), m_events.lines.end(), [&](const EventLine& line) {
            return line.text.find(text) != std::string::npos;
        }));
    }

    FakeEventPane m_events;
    CMainServices m_services;
    std::unique_ptr<CDlgPaneDev> m_pane;
};

TEST_F(GroupTableSimTest, ACycleThroughTheRootsIdShowsTheGroupsReachedAndCountsTheOneLeftOut)
{
    ServeAndDownload({{1, "North", -1}, {2, "Depot", 1}, {-1, "Loop", 2}}, 2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(PathOf(kBusInDeepest), (std::vector<int>{1, 2}));
    EXPECT_EQ(PathOf(kBusAtRoot), std::vector<int>{});
    EXPECT_EQ(LinesWith("1 groups of the server's group table are left out"), 1);

    // The pane of a login, over the list as loaded: the same tree, told once
    // per pane.
    m_events.lines.clear();
    OpenPane();
    EXPECT_EQ(PathOf(kBusInDeepest), (std::vector<int>{1, 2}));
    EXPECT_EQ(PathOf(kBusAtRoot), std::vector<int>{});
    EXPECT_TRUE(Root()->text(0).endsWith("/2)")) << Root()->text(0).toStdString();
    EXPECT_EQ(LinesWith("1 groups of the server's group table are left out"), 1);
    m_pane->Refresh();
    EXPECT_EQ(LinesWith("left out"), 1) << "the same table is not told of again";
}

// Group 1 below the root, groups 2-5 a loop among themselves, group 6
// below a group the table does not have: five buses in group 1, five in
// the loop, one in group 6.
TEST_F(GroupTableSimTest, TheVehiclesOfGroupsLeftOutAreShownBelowTheRootAndCounted)
{
    const std::vector<SimGroup> groups{{1, "North", -1}, {2, "Loop A", 5}, {3, "Loop B", 2},
                                       {4, "Loop C", 3}, {5, "Loop D", 4}, {6, "Orphan", 42}};
    std::vector<std::pair<int, int>> buses;
    for (int k = 0; k < 5; ++k)
        buses.emplace_back(2001 + k, 1);
    int next = 2006;
    for (const int group : {2, 3, 4, 5, 2, 6})
        buses.emplace_back(next++, group);
    CVMgrDevice::GetInstance()->ClearAll();
    StartSimulator(Company(groups, buses));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(LogIn("zuq"));
    OpenPane();
    m_pane->StartReload();
    // The update tells of the groups left out once it has placed and
    // counted every device.
    const std::string leftOut = "5 groups of the server's group table are left out";
    ASSERT_TRUE(PumpUntil([&] { return LinesWith(leftOut) == 1 && !m_pane->IsTreeUpdating(); }, 600000));

    // The tree in place after the download, then a pane opened over the
    // list as loaded (a build).
    for (const char* road : {"updated in place", "built"}) {
        if (std::string(road) == "built")
            OpenPane();
        for (const auto& [id, group] : buses) {
            ASSERT_NE(m_pane->FindDeviceItem(id), nullptr) << road << ": bus " << id;
            EXPECT_EQ(PathOf(id), group == 1 ? std::vector<int>{1} : std::vector<int>{}) << road << ": bus " << id;
        }
        EXPECT_EQ(GroupItemsBelowRoot(), 1) << road;
        const std::string root = Root()->text(0).toStdString();
        EXPECT_NE(root.find("/11)"), std::string::npos) << road << ": " << root;
        const std::string north = m_pane->FindDeviceItem(2001)->parent()->text(0).toStdString();
        EXPECT_NE(north.find("/5)"), std::string::npos) << road << ": " << north;
        EXPECT_EQ(LinesWith(leftOut), 1) << road;
        m_events.lines.clear();
    }
}

TEST_F(GroupTableSimTest, AChainAsDeepAsATreeShowsIsShownWholeAndOneOf100000IsRefused)
{
    ServeAndDownload(Chain(CDevGroupTree::kMaxDepth), CDevGroupTree::kMaxDepth);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(PathOf(kBusInDeepest).size(), static_cast<size_t>(CDevGroupTree::kMaxDepth));
    OpenPane();
    ASSERT_EQ(PathOf(kBusInDeepest).size(), static_cast<size_t>(CDevGroupTree::kMaxDepth));
    EXPECT_TRUE(m_pane->FindDeviceItem(kBusInDeepest)->parent()->isExpanded());
    m_pane->Tree()->scrollToItem(m_pane->FindDeviceItem(kBusInDeepest));
    QApplication::processEvents();
    EXPECT_EQ(m_events.lines.size(), 0u);
    m_pane.reset();
    StopSimulator();

    // In Chinese, as an operator reads it.
    LoadLanguage("chinese");
    ServeAndDownload(Chain(100000), 100000);
    LoadLanguage("english");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(PathOf(kBusInDeepest), std::vector<int>{});
    EXPECT_EQ(PathOf(kBusAtRoot), std::vector<int>{});
    EXPECT_EQ(GroupItemsBelowRoot(), 0);
    ASSERT_EQ(m_events.lines.size(), 1u);
    EXPECT_NE(m_events.lines[0].text.find("嵌套超过设备树可显示的1000层"), std::string::npos) << m_events.lines[0].text;
    EXPECT_TRUE(m_events.lines[0].warning);
    OpenPane();
    EXPECT_EQ(GroupItemsBelowRoot(), 0);
    EXPECT_NE(m_pane->FindDeviceItem(kBusInDeepest), nullptr);
    EXPECT_EQ(LinesWith("deeper than the 1000 levels a tree shows"), 1);
}

TEST_F(GroupTableSimTest, AMillionGroupsAreRefusedAndTheVehiclesShown)
{
    std::vector<SimGroup> groups;
    groups.reserve(1000000);
    for (int id = 1; id <= 1000000; ++id)
        groups.push_back({id, "Line " + std::to_string(id), -1});
    qint64 downloadGap = 0;
    ServeAndDownload(std::move(groups), 1000000, &downloadGap);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(GroupItemsBelowRoot(), 0);
    EXPECT_NE(m_pane->FindDeviceItem(kBusInDeepest), nullptr);
    EXPECT_EQ(LinesWith("has more than the 100000 groups a tree shows"), 1);
    GapWatch opening;
    OpenPane();
    QApplication::processEvents();
    const qint64 openGap = opening.LongestMs();
    EXPECT_EQ(GroupItemsBelowRoot(), 0);
    EXPECT_NE(m_pane->FindDeviceItem(kBusAtRoot), nullptr);
    std::printf("1,000,000 groups: the window thread's longest gap %lld ms while the list downloads and the tree "
                "follows, %lld ms while a pane opens over it\n",
                static_cast<long long>(downloadGap), static_cast<long long>(openGap));
    RecordProperty("downloadGapMs", static_cast<int>(downloadGap));
    RecordProperty("openGapMs", static_cast<int>(openGap));
}

} // namespace
