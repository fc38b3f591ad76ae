// The monitoring list's model without a window, over a fake map and a fake
// view: rows (asked on top, others last), removal, the vehicles coming
// online, the map's limit (its question only for the operator's act, the
// vehicle shown longest leaving), the markers placed and removed, the
// running records.
#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVehicleRunning.h"
#include "client/model/tests/TestRecords.h"
#include "client/session/CMonitorList.h"
#include "client/session/SessionSettings.h"
#include "testsupport/FakeBrevant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string MonitorIdno(int id)
{
    return "ID" + std::to_string(id);
}

// A map that hands out markers and records what the list asks of it.
class MonitorFakeMap : public IMonitorMap {
public:
    std::vector<std::unique_ptr<int>> markers; // device id per marker
    int updates = 0;
    int deleted = 0;

    std::vector<int> Shown() const
    {
        std::vector<int> ids;
        for (const auto& marker : markers)
            ids.push_back(*marker);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int GetMapKind() override { return 0; }
    bool IsMapReady() override { return true; }
    _tagVehicleMarker* AddVehicleMarker(_tagVehicleMarker* existing, CVDvsDevice* device, int) override
    {
        if (existing)
            return existing;
        markers.push_back(std::make_unique<int>(device->GetId()));
        return reinterpret_cast<_tagVehicleMarker*>(markers.back().get());
    }
    void DeleteVehicleMarker(_tagVehicleMarker* marker) override
    {
        for (auto it = markers.begin(); it != markers.end(); ++it)
            if (reinterpret_cast<_tagVehicleMarker*>(it->get()) == marker) {
                markers.erase(it);
                ++deleted;
                return;
            }
        ADD_FAILURE() << "a marker the map never gave";
    }
    void UpdateVehicleMarker(_tagVehicleMarker*, const VehicleMarkerTexts&) override { ++updates; }
    void SelectVehicleMarker(_tagVehicleMarker*, int) override {}
    void SetVehicleAlarm(_tagVehicleMarker*, int) override {}
    void CenterOnGpsPosition(const std::string&, const std::string&) override {}
    void SetMarkerMenu(_tagVehicleMarker*, const std::string&, const std::vector<std::string>&) override {}
    void ClearAlarmMarking() override {}
};

// A view that mirrors the rows and answers the map's question as told.
class FakeView : public IMonitorListView {
public:
    std::vector<int> rows; // device ids in order
    std::vector<bool> ticks;
    std::vector<std::string> notices;
    std::vector<std::string> tips;
    unsigned lastCells = 0;
    int cellWrites = 0;
    bool canAsk = true;
    Answer answer = Answer::Yes;
    int asked = 0;
    int fullNotices = 0;
    std::function<void(bool)> later;

    void MonitorRowInserted(int index, const MonitorRow& row) override
    {
        rows.insert(rows.begin() + index, row.deviceId);
        ticks.insert(ticks.begin() + index, false);
        EXPECT_EQ("Bus " + std::to_string(row.deviceId), row.cells.vehicle);
    }
    void MonitorRowRemoved(int index) override
    {
        rows.erase(rows.begin() + index);
        ticks.erase(ticks.begin() + index);
    }
    void MonitorRowChecked(int index, bool checked) override { ticks[static_cast<size_t>(index)] = checked; }
    void MonitorCellsChanged(int, const MonitorRow&, unsigned cells) override
    {
        lastCells = cells;
        ++cellWrites;
    }
    void MonitorRowMapTip(int, const std::string& tip) override { tips.push_back(tip); }
    void MapNoticeChanged(const std::string& text) override { notices.push_back(text); }
    bool CanAskNow() override { return canAsk; }
    Answer AskToReplaceOnMap(QObject*, std::function<void(bool)> answered) override
    {
        ++asked;
        later = std::move(answered);
        return answer;
    }
    void SubscriptionFull() override { ++fullNotices; }
    int CurrentMonitorRow() override { return -1; }
    void SetCurrentMonitorRow(int) override {}
};

class MonitorListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeBrevant::Get().Reset();
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Line 1", -1));
        for (int id = 1; id <= 6; ++id)
            model->AddDevice(MakeDevice(id, "Bus " + std::to_string(id), MonitorIdno(id), 1, id == 5 ? 0 : 1, 4));
        Make();
    }
    void TearDown() override
    {
        m_list.reset();
        CVehicleRunning::ReleaseInstance();
        CVMgrDevice::ReleaseInstance();
    }
    void Make()
    {
        m_list.reset();
        m_view = FakeView();
        m_map = std::make_unique<MonitorFakeMap>();
        m_list = std::make_unique<CMonitorList>(CClientModel::Process());
        // The map takes three vehicles; one coming online does not join.
        CSessionSettings settings;
        settings.mapVehiclesMax = 3;
        settings.onlineJoinsMonitoring = false;
        m_list->SetSettings(settings);
        m_list->SetView(&m_view);
        m_list->SetMap(m_map.get());
    }
    static CVDvsDevice* Device(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }
    // The operator changed the map's limit: the list is handed it.
    void SetMapLimit(int vehicles)
    {
        CSessionSettings settings = m_list->Settings();
        settings.mapVehiclesMax = vehicles;
        m_list->SetSettings(settings);
    }
    std::vector<int> Rows() const
    {
        std::vector<int> ids;
        for (int i = 0; i < m_list->Count(); ++i)
            ids.push_back(m_list->DeviceIdAt(i));
        return ids;
    }

    FakeView m_view;
    std::unique_ptr<MonitorFakeMap> m_map;
    std::unique_ptr<CMonitorList> m_list;
};

// The operator's rows go on top, the others last; each row joins the
// running subscription and puts a marker on the map; a removed row takes
// its marker and subscription with it, and the last one stops it.
TEST_F(MonitorListTest, RowsComeAndGoWithTheirMarkersAndSubscription)
{
    EXPECT_EQ(1, m_list->Add(Device(1), false, false));
    EXPECT_EQ(1, m_list->Add(Device(2), true, false));
    EXPECT_EQ(1, m_list->Add(Device(3), false, false));
    EXPECT_EQ(1, m_list->Add(Device(2), true, false)); // listed already
    EXPECT_EQ((std::vector<int>{2, 1, 3}), Rows());
    EXPECT_EQ(Rows(), m_view.rows);
    EXPECT_EQ((std::vector<bool>{true, true, true}), m_view.ticks);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), m_map->Shown());
    CVehicleRunning* running = CVehicleRunning::GetInstance();
    EXPECT_TRUE(running->HasDevice(1) && running->HasDevice(2) && running->HasDevice(3));

    m_list->Remove(m_list->IndexOf(1));
    EXPECT_EQ((std::vector<int>{2, 3}), Rows());
    EXPECT_EQ(Rows(), m_view.rows);
    EXPECT_EQ((std::vector<int>{2, 3}), m_map->Shown());
    EXPECT_FALSE(running->HasDevice(1));
    // Unticked, the row stays and its marker goes; ticked again, it comes back.
    m_list->TickAsOperator(m_list->IndexOf(3), false);
    EXPECT_EQ((std::vector<int>{2}), m_map->Shown());
    EXPECT_FALSE(m_list->IsDeviceChecked(3));
    m_list->TickAsOperator(m_list->IndexOf(3), true);
    EXPECT_EQ((std::vector<int>{2, 3}), m_map->Shown());
    EXPECT_EQ((std::vector<bool>{true, true}), m_view.ticks);

    m_list->Clear();
    EXPECT_EQ(0, m_list->Count());
    EXPECT_TRUE(m_view.rows.empty());
    EXPECT_TRUE(m_map->markers.empty());
    EXPECT_TRUE(running->IsEmpty());
    EXPECT_FALSE(running->IsOpen());
    EXPECT_EQ(0, m_view.asked);
}

// At a full map only the operator's own act is asked about; the answer
// decides whether the vehicle shown longest makes room. Anything else, or
// a question while another box is open, leaves the vehicle off the map and
// the notice says so.
TEST_F(MonitorListTest, AFullMapAsksOnlyForTheOperatorsAct)
{
    using Answer = IMonitorListView::Answer;
    struct Case {
        const char* name;
        bool ask;
        bool canAsk;
        Answer answer;
        bool placed;
        int asked;
        bool notice;
    } cases[] = {
        {"online", false, true, Answer::Yes, false, 0, true},
        {"agreed", true, true, Answer::Yes, true, 1, false},
        {"refused", true, true, Answer::No, false, 1, false},
        {"another box", true, false, Answer::Yes, false, 0, true},
        {"answered later", true, true, Answer::Open, false, 1, false},
    };
    for (const Case& c : cases) {
        Make();
        CFakeClock clock(1000);
        CScopedClock scoped(&clock);
        for (int id = 1; id <= 3; ++id)
            m_list->Add(Device(id), false, false);
        m_view.canAsk = c.canAsk;
        m_view.answer = c.answer;
        m_list->Add(Device(4), c.ask, false);
        EXPECT_EQ(c.placed, m_list->IsDeviceChecked(4)) << c.name;
        EXPECT_EQ(c.asked, m_view.asked) << c.name;
        EXPECT_EQ(c.notice, !m_list->MapNotice().empty()) << c.name;
        if (c.notice) {
            EXPECT_NE(std::string::npos, m_list->MapNotice().find("Bus 4")) << c.name;
        }
        if (!c.ask) {
            EXPECT_EQ(m_list->MapNotice(), m_view.tips.back()) << c.name << ": the row says why";
        }
        const std::vector<int> shown = c.placed ? std::vector<int>{2, 3, 4} : std::vector<int>{1, 2, 3};
        EXPECT_EQ(shown, m_map->Shown()) << c.name;
        EXPECT_EQ((std::vector<int>{c.ask ? 4 : 1, c.ask ? 1 : 2, c.ask ? 2 : 3, c.ask ? 3 : 4}), Rows()) << c.name;
        if (c.answer == Answer::Open) {
            // A vehicle asking while the question is open waits with it.
            EXPECT_TRUE(m_list->IsQuestionOpen());
            m_list->Add(Device(6), true, false);
            EXPECT_EQ(1, m_view.asked);
            ASSERT_TRUE(m_view.later);
            m_view.later(true);
            EXPECT_FALSE(m_list->IsQuestionOpen());
            EXPECT_EQ((std::vector<int>{3, 4, 6}), m_map->Shown()) << "each took the place of the one shown longest";
        }
    }
}

// The order vehicles came onto the map decides who leaves, not the rows'
// order; a lower limit takes the vehicles shown longest off and says how
// many left.
TEST_F(MonitorListTest, TheVehicleShownLongestLeavesFirst)
{
    for (int id = 1; id <= 3; ++id)
        m_list->Add(Device(id), false, false);
    m_list->TickAsOperator(m_list->IndexOf(1), false);
    m_list->TickAsOperator(m_list->IndexOf(1), true); // now shown shortest
    EXPECT_EQ(0, m_list->FitMapToLimit());
    EXPECT_TRUE(m_list->MapNotice().empty());
    SetMapLimit(1);
    EXPECT_EQ(2, m_list->FitMapToLimit());
    EXPECT_EQ((std::vector<int>{1}), m_map->Shown());
    EXPECT_EQ((std::vector<bool>{true, false, false}), m_view.ticks);
    EXPECT_EQ(1, m_list->CountOnMap());
    EXPECT_FALSE(m_list->MapNotice().empty());
    EXPECT_EQ(0, m_list->FitMapToLimit());
    EXPECT_EQ(0, m_view.asked);
}

// The vehicles coming online join at the end, unasked; at a full map they
// wait off it without a question; a second pass adds nothing twice.
TEST_F(MonitorListTest, VehiclesComingOnlineJoinWithoutAQuestion)
{
    SetMapLimit(2);
    m_list->AddOnline();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 6}), Rows()) << "every device whose online state is not 0";
    EXPECT_EQ((std::vector<int>{1, 2}), m_map->Shown());
    EXPECT_EQ(0, m_view.asked);
    EXPECT_NE(std::string::npos, m_list->MapNotice().find("Bus 6"));
    m_list->AddOnline();
    EXPECT_EQ(5, m_list->Count());
    // The subscription full: an unasked vehicle is refused quietly, the
    // operator's with a notice.
    SetMapLimit(0);
    m_list->Clear();
    CVehicleRunning::GetInstance()->Start();
    for (int id = 1; id <= 1024; ++id)
        CVehicleRunning::GetInstance()->AddDevice(10000 + id, ("X" + std::to_string(id)).c_str());
    EXPECT_EQ(0, m_list->Add(Device(1), false, false));
    EXPECT_EQ(0, m_view.fullNotices);
    EXPECT_EQ(0, m_list->Add(Device(1), true, false));
    EXPECT_EQ(1, m_view.fullNotices);
    EXPECT_EQ(0, m_list->Count());
}

// Running records: a listed vehicle's marker moves with each, its cells are
// written at once, or, from the stream, when the view asks; a record of an
// unlisted vehicle goes back to its pool, and so do the rows' at the end.
TEST_F(MonitorListTest, RunningRecordsMoveMarkersAndReturnToThePool)
{
    const int free = VehicleRunningPool().FreeCount();
    m_list->Add(Device(1), false, false);
    auto record = [](int id, int lng) {
        _IDNVehicleRunning* r = GetVehicleRunningObj();
        *r = MakeStatus(MonitorIdno(id), PackTime(2026, 3, 4, 5, 6, 7), 1);
        r->gps.longitude = lng;
        r->gps.latitude = 22600000;
        return r;
    };
    m_list->OnRunning(record(1, 114200000));
    EXPECT_EQ(1, m_map->updates);
    EXPECT_EQ("114.200000", m_list->At(0)->cells.longitude);
    EXPECT_NE(0u, m_view.lastCells & MonitorCells::kPosition);
    m_list->OnRunning(record(2, 114300000)); // no row
    EXPECT_EQ(1, m_map->updates);

    std::vector<_IDNVehicleRunning*> burst{record(1, 114200001), record(1, 114200002)};
    const int writes = m_view.cellWrites;
    EXPECT_TRUE(m_list->TakeRunning([&] { return std::exchange(burst, {}); }));
    EXPECT_EQ(3, m_map->updates);
    EXPECT_EQ(writes, m_view.cellWrites) << "the stream leaves the cells for later";
    EXPECT_EQ("114.200000", m_list->At(0)->cells.longitude);
    m_list->WriteAllCells();
    EXPECT_EQ("114.200002", m_list->At(0)->cells.longitude);
    m_list.reset();
    EXPECT_EQ(free, VehicleRunningPool().FreeCount());
}

} // namespace
