// The alarm list's model without a window: the order of its rows, the row
// limit, the shield, confirmation, the view it tells, the order a sorted
// view hands back; and the acknowledgement bookkeeping (CAlarmAcks).
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/tests/TestRecords.h"
#include "client/session/CAlarmAcks.h"
#include "client/session/CAlarmList.h"
#include "testsupport/FakeBrevant.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Idno(int id)
{
    return "ID" + std::to_string(id);
}

_IDNAlarmInfo* NewAlarm(int deviceId, uint16_t type)
{
    auto* record = new _IDNAlarmInfo{};
    SetText(record->idNo, 0, Idno(deviceId));
    record->alarmType = type;
    record->alarmTime = PackTime(2026, 3, 4, 5, 6, 7);
    record->gps.status1 = 1;
    record->gps.longitude = 114100000;
    record->gps.latitude = 22500000;
    return record;
}

// A view that mirrors the rows by key, as a window's list does.
class MirrorView : public IAlarmListView {
public:
    std::vector<int> keys;    // the rows' keys in order
    std::vector<int> numbers; // the rows' numbers
    std::vector<bool> confirmed;
    std::vector<std::pair<int, bool>> deviceChanges; // (device id, confirmed)
    std::vector<int> ackErrors;
    int pendingChanges = 0;

    void AlarmRowInserted(int key, int number, int, const AlarmRowTexts& texts) override
    {
        keys.insert(keys.begin(), key);
        numbers.insert(numbers.begin(), number);
        confirmed.insert(confirmed.begin(), false);
        EXPECT_FALSE(texts.vehicle.empty());
    }
    void AlarmRowRemoved(int index) override
    {
        keys.erase(keys.begin() + index);
        numbers.erase(numbers.begin() + index);
        confirmed.erase(confirmed.begin() + index);
    }
    void AlarmRowConfirmed(int index) override { confirmed[static_cast<size_t>(index)] = true; }
    void AlarmRowAddress(int, const std::string&) override {}
    void DeviceAlarmsChanged(CVDvsDevice* device, bool isConfirmed) override
    {
        deviceChanges.push_back({device->GetId(), isConfirmed});
    }
    void AlarmAckFailed(int errorCode) override { ackErrors.push_back(errorCode); }
    void AlarmPendingChanged() override { ++pendingChanges; }
    // The brackets of each change: "adding <type>" or "changing", then
    // "changed" or "cleared".
    std::vector<std::string> brackets;
    void AlarmRowsChanging(const _IDNAlarmInfo* adding) override
    {
        brackets.push_back(adding ? "adding " + std::to_string(adding->alarmType) : "changing");
    }
    void AlarmRowsChanged(bool cleared) override { brackets.push_back(cleared ? "cleared" : "changed"); }
};

class AlarmListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeBrevant::Get().Reset();
        CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({});
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Line 1", -1));
        for (int id = 1; id <= 5; ++id)
            model->AddDevice(MakeDevice(id, "Bus " + std::to_string(id), Idno(id), 1, 1, 4));
        m_list = std::make_unique<CAlarmList>(CClientModel::Process());
        m_list->SetView(&m_view);
    }
    void TearDown() override
    {
        m_list.reset();
        CVMgrDevice::ReleaseInstance();
    }
    static CVDvsDevice* Device(int id) { return CVMgrDevice::GetInstance()->FindDevice(id); }
    // The list's settings with one change, handed to it.
    template <typename Change>
    void ChangeSettings(Change change)
    {
        CSessionSettings settings = m_list->Settings();
        change(settings);
        m_list->SetSettings(settings);
    }
    std::vector<int> Keys() const
    {
        std::vector<int> keys;
        for (int i = 0; i < m_list->Count(); ++i)
            keys.push_back(m_list->At(i).key);
        return keys;
    }

    MirrorView m_view;
    std::unique_ptr<CAlarmList> m_list;
};

// The newest row on top; at the limit the bottom rows leave first; a limit
// out of 0..1000 means 200, 0 none. The view mirrors every change.
TEST_F(AlarmListTest, TheRowLimitTakesTheBottomRowsOut)
{
    struct Case {
        int limit;
        int added;
        int rows;
    } cases[] = {{200, 201, 200}, {0, 250, 250}, {1001, 201, 200}, {-1, 201, 200}, {1, 3, 1}, {3, 2, 2}};
    for (const Case& c : cases) {
        ChangeSettings([&c](CSessionSettings& s) { s.alarmRowsMax = c.limit; });
        m_list->Clear();
        for (int i = 0; i < c.added; ++i)
            ASSERT_TRUE(m_list->Add(NewAlarm(1 + i % 5, 2)));
        ASSERT_EQ(c.rows, m_list->Count()) << c.limit;
        EXPECT_EQ(c.added, m_list->Counter()) << c.limit;
        EXPECT_EQ(Keys(), m_view.keys) << c.limit;
        EXPECT_EQ(c.added, m_view.numbers.front()) << c.limit;
        EXPECT_EQ(c.added - c.rows + 1, m_view.numbers.back()) << c.limit;
        // Newest first: keys fall down the list.
        for (int i = 1; i < m_list->Count(); ++i)
            EXPECT_GT(m_list->At(i - 1).key, m_list->At(i).key);
    }
    // Every device's pending list lost what left with the rows.
    m_list->Clear();
    EXPECT_EQ(0, m_list->Counter());
    EXPECT_TRUE(m_view.keys.empty());
    for (int id = 1; id <= 5; ++id)
        EXPECT_TRUE(Device(id)->IsAlarmListEmpty()) << id;
}

TEST_F(AlarmListTest, AShieldedTypeOrANullRecordStaysTheCallers)
{
    CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({5, 9});
    std::unique_ptr<_IDNAlarmInfo> shielded(NewAlarm(1, 9));
    EXPECT_FALSE(m_list->Add(shielded.get()));
    EXPECT_FALSE(m_list->Add(nullptr));
    EXPECT_EQ(0, m_list->Count());
    EXPECT_EQ(0, m_list->Counter());
    EXPECT_TRUE(m_view.keys.empty());
    EXPECT_TRUE(Device(1)->IsAlarmListEmpty());
    // The list is the one road in: what it refuses changes nothing the
    // view shows, and what it takes is bracketed for the view.
    EXPECT_TRUE(m_view.brackets.empty());
    EXPECT_TRUE(m_list->Add(NewAlarm(1, 2)));
    EXPECT_EQ((std::vector<std::string>{"adding 2", "changed"}), m_view.brackets);
    EXPECT_FALSE(Device(1)->IsAlarmListEmpty());
    EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}}), m_view.deviceChanges);
    // An unknown device's alarm is listed; no device hears of it.
    EXPECT_TRUE(m_list->Add(NewAlarm(99, 2)));
    EXPECT_EQ(0, m_list->At(0).deviceId);
    EXPECT_EQ(1u, m_view.deviceChanges.size());
}

// A confirmed row stays (confirmed) or leaves, by the setting; what is
// pending follows.
TEST_F(AlarmListTest, AConfirmedRowStaysOrLeaves)
{
    for (int deleteConfirmed : {0, 1}) {
        ChangeSettings([deleteConfirmed](CSessionSettings& s) { s.confirmedAlarmLeaves = deleteConfirmed != 0; });
        m_list->Clear();
        m_view.deviceChanges.clear();
        m_list->Add(NewAlarm(3, 2));
        m_list->Add(NewAlarm(4, 2));
        const _IDNAlarmInfo* older = m_list->At(1).record.get();
        EXPECT_EQ(m_list->At(0).record.get(), m_list->FirstPending());
        m_list->OnAckReply(older, 0); // the server's removal
        EXPECT_TRUE(Device(3)->IsAlarmListEmpty());
        EXPECT_EQ((std::pair<int, bool>{3, true}), m_view.deviceChanges.back());
        if (deleteConfirmed) {
            EXPECT_EQ(1, m_list->Count());
            EXPECT_EQ(Keys(), m_view.keys);
        } else {
            ASSERT_EQ(2, m_list->Count());
            EXPECT_FALSE(m_list->At(1).Pending());
            EXPECT_TRUE(m_view.confirmed[1]);
            EXPECT_EQ(-1, m_list->IndexOfKey(m_list->At(1).key, true));
            EXPECT_EQ(1, m_list->IndexOfKey(m_list->At(1).key));
        }
        EXPECT_TRUE(m_list->HasPending());
        m_list->OnAckReply(m_list->At(0).record.get(), 0);
        // With confirmed rows deleted, any row left counts as pending.
        EXPECT_EQ(deleteConfirmed == 0 ? false : m_list->Count() > 0, m_list->HasPending()) << deleteConfirmed;
        EXPECT_EQ(nullptr, m_list->FirstPending());
    }
}

// A sorted view hands its order back; the limit then takes the view's
// bottom row out. An order that is no permutation changes nothing.
TEST_F(AlarmListTest, ASortedViewsOrderIsTheListsOrder)
{
    ChangeSettings([](CSessionSettings& s) { s.alarmRowsMax = 3; });
    for (int id = 1; id <= 3; ++id)
        m_list->Add(NewAlarm(id, 2));
    const std::vector<int> before = Keys(); // {3, 2, 1}
    for (const std::vector<int>& wrong : {std::vector<int>{1, 2}, {1, 1, 2}, {1, 2, 99}}) {
        m_list->Reorder(wrong);
        EXPECT_EQ(before, Keys());
    }
    const std::vector<int> sorted{before[2], before[0], before[1]};
    m_list->Reorder(sorted);
    m_view.keys = sorted; // the view sorted itself
    EXPECT_EQ(sorted, Keys());
    m_list->Add(NewAlarm(4, 2));
    EXPECT_EQ((std::vector<int>{4, sorted[0], sorted[1]}), Keys());
    EXPECT_EQ(Keys(), m_view.keys);
}

// Acknowledgements through the list: sent once while its reply is due, an
// error keeps the alarm pending and tells the view, a reply without error
// confirms.
TEST_F(AlarmListTest, OnlyAReplyWithoutErrorConfirms)
{
    m_list->Add(NewAlarm(3, 2));
    const int key = m_list->At(0).key;
    const _IDNAlarmInfo* record = m_list->At(0).record.get();
    EXPECT_EQ(key, m_list->Acks().KeyOf(record));
    EXPECT_EQ(0, m_list->AckKey(key));
    EXPECT_EQ(0, m_list->AckKey(key));
    EXPECT_EQ(1, FakeBrevant::Get().Count("MCAckAlarmInfo:ID3"));
    EXPECT_EQ(-1, m_list->AckKey(key + 1));
    m_list->OnAckReply(record, 23);
    EXPECT_EQ(std::vector<int>{23}, m_view.ackErrors);
    EXPECT_TRUE(m_list->At(0).Pending());
    EXPECT_FALSE(m_list->Acks().IsInFlight(record));
    EXPECT_EQ(0, m_list->AckKey(key));
    EXPECT_EQ(2, FakeBrevant::Get().Count("MCAckAlarmInfo:ID3"));
    m_list->OnAckReply(record, 0);
    EXPECT_FALSE(m_list->At(0).Pending());
    EXPECT_EQ(0, m_list->Acks().KeyOf(record));
    EXPECT_EQ(-1, m_list->AckKey(key));
    EXPECT_EQ(2, m_view.pendingChanges);
}

// The bookkeeping alone: a record whose row leaves while its reply is due
// is kept until that one reply (then freed: ASan), any other is freed at
// once; a failed send is not in flight.
TEST(AlarmAcks, ARecordOutlivesItsRowUntilItsOneReply)
{
    CAlarmAcks acks;
    int sent = 0, result = 0;
    acks.SetSender([&](const _IDNAlarmInfo*) {
        ++sent;
        return result;
    });
    auto first = std::make_unique<_IDNAlarmInfo>();
    auto second = std::make_unique<_IDNAlarmInfo>();
    const _IDNAlarmInfo* a = first.get();
    const _IDNAlarmInfo* b = second.get();
    EXPECT_EQ(-1, acks.Send(a)); // not tracked
    acks.Track(a, 1);
    acks.Track(b, 2);
    result = 7;
    EXPECT_EQ(7, acks.Send(b));
    EXPECT_FALSE(acks.IsInFlight(b));
    result = 0;
    EXPECT_EQ(0, acks.Send(a));
    EXPECT_EQ(0, acks.Send(a));
    EXPECT_EQ(2, sent);
    EXPECT_TRUE(acks.IsInFlight(a));

    acks.RowLeft(std::move(first));  // reply due: kept
    acks.RowLeft(std::move(second)); // none due: freed
    EXPECT_EQ(1u, acks.OrphanCount());
    EXPECT_TRUE(acks.IsInFlight(a));
    EXPECT_EQ(0, acks.KeyOf(a));
    EXPECT_EQ(-1, acks.Send(a)); // not the list's any more
    const CAlarmAcks::Reply reply = acks.OnReply(a);
    EXPECT_TRUE(reply.orphan);
    EXPECT_EQ(0u, acks.OrphanCount());
    EXPECT_FALSE(acks.IsInFlight(a));
    EXPECT_FALSE(acks.OnReply(a).orphan); // a late second reply: nothing
}

// A message record makes a row for sub value 1 unless it repeats the last
// one the device stored; any other sub value only stores its block.
TEST_F(AlarmListTest, AMessageRepeatMakesNoRow)
{
    auto message = [](uint16_t sub, int p1, int p2) {
        std::unique_ptr<_IDNAlarmInfo> record(NewAlarm(1, 112));
        record->subValue = sub;
        rec::Put<int32_t>(record.get(), 140, p1);
        rec::Put<int32_t>(record.get(), 144, p2);
        return record;
    };
    CVDvsDevice& device = *Device(1);
    EXPECT_TRUE(CAlarmList::TakeMessage(device, *message(1, 7, 8)));
    EXPECT_FALSE(CAlarmList::TakeMessage(device, *message(1, 7, 8)));
    EXPECT_TRUE(CAlarmList::TakeMessage(device, *message(1, 7, 9)));
    EXPECT_FALSE(CAlarmList::TakeMessage(device, *message(2, 7, 9)));
    EXPECT_TRUE(CAlarmList::TakeMessage(device, *message(1, 7, 9)));
    const std::unique_ptr<_IDNAlarmInfo> alarm(NewAlarm(1, 2));
    EXPECT_FALSE(CAlarmList::TakeMessage(device, *alarm));
}

} // namespace
