/*
 * Checks the timer, alarm linkage, linked recording and record copying helpers at their edges: the
 * tick wrap, the first and last active second, short buffers and text without a terminator. Time
 * is supplied by the tests, as a fake clock, a tick argument or a second of the day, so none of
 * them has to wait. Alarm records are treated as raw bytes, filled through memset and memcpy and
 * read back through the bounded readers. Each test builds its own data and depends on no other.
 */
#include "CAlarmLinkage.h"
#include "CClockTimers.h"
#include "CLinkedRecordings.h"
#include "MainDlgRecords.h"
#include "TickClock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CClockTimers, FireOnTheInjectedClockAcrossTheTickWrap)
{
    CFakeClock clock(0xFFFFFFFFull - 1500); // 1.5 s before the 32-bit counter wraps
    CScopedClock scoped(&clock);
    std::vector<UINT> fired;
    CClockTimers timers([&](UINT id) { fired.push_back(id); });
    timers.SetTimer(9, 1000);
    timers.SetTimer(10, 3000);
    // Counted from the start, timer 9 is due at 1000, 2000 and 3000 ms and timer 10 at 3000 ms.
    // The counter returns to zero at 1501 ms, between the first and the second firing of 9.
    clock.Advance(999);
    EXPECT_EQ(0, timers.Poll());
    clock.Advance(1); // 9 is due, just before the wrap
    EXPECT_EQ(1, timers.Poll());
    clock.Advance(1000); // past the wrap: due again, not early
    timers.Poll();
    clock.Advance(1000);
    timers.Poll();
    EXPECT_EQ((std::vector<UINT>{9, 9, 9, 10}), fired); // due together: in id order
    timers.KillTimer(9);
    // This is 8000 ms from the start: timer 10 has been due since 6000, and the killed timer 9
    // must stay silent.
    clock.Advance(5000);
    fired.clear();
    timers.Poll(); // late by more than a period: fires once
    EXPECT_EQ((std::vector<UINT>{10}), fired);
    EXPECT_FALSE(timers.IsArmed(9));
    EXPECT_EQ(3000u, timers.GetPeriod(10));
}

TEST(CAlarmLinkage, ItemTable)
{
    // Pairs of alarm type and index into the action's item array; -1 marks a type that has no
    // item.
    const std::pair<int, int> table[] = {
        {19, 0},   {26, 7},  {2, 16},  {4, 17},   {6, 18},   {10, 19},  {11, 20},  {14, 21},  {15, 22},  {18, 23},
        {9, 24},   {16, 25}, {66, 26}, {101, 27}, {103, 28}, {102, 29}, {111, 30}, {200, 31}, {104, 32}, {105, 33},
        {106, 34}, {3, -1},  {1, -1},  {27, -1},  {55, -1},  {17, -1},  {67, -1},  {112, -1}, {128, -1},
    };
    for (auto [type, item] : table)
        EXPECT_EQ(item, CAlarmLinkage::ItemOfAlarmType(type)) << "type " << type;
    // 51 and 78 are refused while their neighbours 50 and 79 pass, which fixes both edges of the
    // refused range; 55 probes its inside.
    EXPECT_FALSE(CAlarmLinkage::StartsLinkage(51));
    EXPECT_FALSE(CAlarmLinkage::StartsLinkage(55));
    EXPECT_FALSE(CAlarmLinkage::StartsLinkage(78));
    EXPECT_TRUE(CAlarmLinkage::StartsLinkage(50));
    EXPECT_TRUE(CAlarmLinkage::StartsLinkage(79));
    EXPECT_TRUE(CAlarmLinkage::StartsLinkage(101));
}

// Everything is zeroed first, so a test switches on only the fields it sets itself. Both bounds
// are seconds since midnight.
_tagArmAction ActiveAction(uint32_t from, uint32_t to)
{
    _tagArmAction action;
    std::memset(&action, 0, sizeof(action));
    action.enabled = 1;
    action.activeFrom = from;
    action.activeTo = to;
    return action;
}

TEST(CAlarmLinkage, EdgeCases)
{
    // 28800 is 08:00:00 and 64800 is 18:00:00; the cases below show that both bounds belong to the
    // active hours.
    _tagArmAction action = ActiveAction(28800, 64800);
    // Named after alarm type 4, whose index in the item array is 17, not 4.
    _tagArmActionItem& item4 = action.item[17];
    item4.videoPopup = 1;
    item4.record = 1;
    item4.recordSeconds = 30;
    item4.channel = 3;
    std::memcpy(item4.soundFile, "alarm4.wav", 10);
    item4.sound = 1;
    item4.soundRepeat = 3;
    action.item[16].mapFocus = 1;   // type 2
    action.item[27].videoPopup = 1; // type 101

    struct Case {
        const char* name;
        int type;
        uint16_t sub;
        uint32_t second;
        std::vector<int32_t> shielded;
        int item; // -1: no linkage
    };
    const Case cases[] = {
        {"type 3 has no item", 3, 0, 36000, {}, -1},
        {"type 4 within the hours", 4, 0x0005, 36000, {}, 17},
        {"07:59:59 is before the active hours", 4, 0x0005, 28799, {}, -1},
        {"08:00:00 is the first active second", 4, 0x0005, 28800, {}, 17},
        {"18:00:00 is the last active second", 2, 0, 64800, {}, 16},
        {"18:00:01 is after them", 2, 0, 64801, {}, -1},
        {"a shielded type starts nothing", 4, 1, 36000, {7, 4}, -1},
        {"an event kind above 78 has its item", 101, 0, 36000, {}, 27},
    };
    for (const Case& c : cases) {
        auto plan = CAlarmLinkage::PlanFor(action, c.type, c.sub, c.second, c.shielded);
        // A missing plan is mapped to -1, so one comparison covers both the cases with an item and
        // those without.
        EXPECT_EQ(c.item, plan ? plan->item : -1) << c.name;
    }
    auto plan = CAlarmLinkage::PlanFor(action, 4, 0x0005, 36000, {});
    ASSERT_TRUE(plan);
    // The channels come from the bits of the sub value: 0x0005 has bits 0 and 2 set. The item's
    // own channel, 3, is not among them.
    EXPECT_EQ((std::vector<int>{0, 2}), plan->channels);
    EXPECT_TRUE(plan->videoPopup);
    EXPECT_TRUE(plan->record);
    EXPECT_EQ(30, plan->recordSeconds);
    EXPECT_EQ("alarm4.wav", plan->soundFile);
    EXPECT_EQ(3, plan->soundRepeat);

    action.enabled = 0;
    EXPECT_FALSE(CAlarmLinkage::PlanFor(action, 4, 1, 36000, {}));
    // Type 2 gives no channels even with all 16 bits set, while type 4 gives one for each bit.
    EXPECT_TRUE(CAlarmLinkage::ChannelsOf(2, 0xFFFF).empty());
    EXPECT_EQ(16u, CAlarmLinkage::ChannelsOf(4, 0xFFFF).size());
}

TEST(CAlarmLinkage, SoundFileNameNeverRunsPastItsField)
{
    _tagArmAction action = ActiveAction(0, 86399);
    std::memset(action.item[16].soundFile, 'a', 32); // no terminator
    // These four bytes are all 'A', so any of them leaking into the name would break the
    // comparison with 32 times 'a'. The item has no action flag set, yet a plan that carries the
    // file name is still expected.
    action.item[16].soundRepeat = 0x41414141;
    auto plan = CAlarmLinkage::PlanFor(action, 2, 0, 10, {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(std::string(32, 'a'), plan->soundFile);
}

TEST(CLinkedRecordings, EveryRecordingEndsAfterItsOwnSeconds)
{
    CLinkedRecordings linked;
    const DWORD t0 = 0xFFFFFFFFu - 5000; // deadlines cross the wrap
    linked.Add(1, 0, 0, 10, t0);
    linked.Add(1, 2, 0, 10, t0); // a second channel of the same alarm
    // Starts 2 s later but runs only 4 s, so it ends first: at t0 + 6000, against t0 + 10000 for
    // the other two. The counter wraps at t0 + 5001, so that deadline is the small number 999 and
    // a plain comparison of ticks would misjudge it.
    linked.Add(2, 1, 0, 4, t0 + 2000);
    EXPECT_EQ(3, linked.Count());
    EXPECT_EQ(4000u, linked.MsUntilNext(t0 + 2000));

    // One millisecond before the deadline nothing is taken; at the deadline itself the recording
    // is.
    EXPECT_TRUE(linked.TakeExpired(t0 + 5999).empty());
    auto first = linked.TakeExpired(t0 + 6000);
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(2, first[0].deviceId);
    EXPECT_EQ(4000u, linked.MsUntilNext(t0 + 6000));
    auto both = linked.TakeExpired(t0 + 10000);
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ(0, both[0].channel);
    EXPECT_EQ(2, both[1].channel);
    // TakeExpired removes what it returns, so the list is empty by now, and an empty list answers
    // INFINITE.
    EXPECT_EQ(INFINITE, linked.MsUntilNext(t0 + 10000));

    // The same recording linked again counts its seconds from then.
    linked.Add(3, 0, 1, 5, 100);
    // Same device, channel and third argument as the entry before: its deadline moves from 5100 to
    // 9100 and no second entry appears.
    linked.Add(3, 0, 1, 5, 4100);
    EXPECT_EQ(1, linked.Count());
    EXPECT_TRUE(linked.TakeExpired(5100).empty());
    EXPECT_EQ(1u, linked.TakeExpired(9100).size());
    linked.Add(4, 0, 0, 0, 100); // no seconds: due at once
    EXPECT_EQ(0u, linked.MsUntilNext(100));
}

TEST(MainDlgRecords, OnlineTimeAndRates)
{
    EXPECT_EQ("0:00:00:05", FormatOnlineTime(5));
    // Days, hours, minutes and seconds; all but the days are padded to two digits, and the days
    // may grow past two.
    EXPECT_EQ("1:02:03:04", FormatOnlineTime(86400 + 2 * 3600 + 3 * 60 + 4));
    EXPECT_EQ("120:00:00:00", FormatOnlineTime(120ull * 86400));

    // Arguments are damaged, in maintenance and total: one of three damaged leaves two thirds
    // intact.
    DeviceRates rates = ComputeDeviceRates(1, 0, 3); // one of three damaged
    EXPECT_NEAR(66.6667, rates.intact, 1e-3);
    EXPECT_NEAR(33.3333, rates.damage, 1e-3);
    rates = ComputeDeviceRates(0, 5, 5); // every device in maintenance
    EXPECT_EQ(100.0, rates.intact);
    EXPECT_EQ(100.0, rates.damage);
}

TEST(MainDlgRecords, JT809CopyTakesAtMostWhatArrived)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    auto message = MakeJT809Message(data, 4);
    ASSERT_TRUE(message);
    EXPECT_EQ(4097, message->command);
    EXPECT_EQ(0, std::memcmp(message->data, data, 4));
    for (size_t i = 4; i < sizeof(message->data); ++i)
        ASSERT_EQ(0, message->data[i]);

    std::vector<uint8_t> big(1000, 0xAB);
    message = MakeJT809Message(big.data(), 1000);
    // Of the 1000 bytes only what fits the data field is copied: index 284 is filled, and the
    // unused field stays zero.
    EXPECT_EQ(0xAB, message->data[284]);
    EXPECT_EQ(0, message->unused[0]);
    // A null pointer is refused when a length comes with it, as is a negative length; null with
    // length 0 gives an empty message.
    EXPECT_FALSE(MakeJT809Message(nullptr, 5));
    EXPECT_FALSE(MakeJT809Message(data, -1));
    EXPECT_TRUE(MakeJT809Message(nullptr, 0));
}

TEST(MainDlgRecords, AlarmCallbackCopies)
{
    // The fixed alarm record and the extended block lie back to back in one buffer, as the
    // callback is given them.
    std::vector<uint8_t> bytes(kAlarmInfoBytes + kAlarmExtInfoBytes, 0);
    auto* record = reinterpret_cast<_IDNAlarmInfo*>(bytes.data());
    std::memcpy(record->idNo, "DEV0001", 7);
    record->alarmType = 3;
    EXPECT_FALSE(CopyAlarmForPost(record, 235).info); // too short: ignored
    PostedAlarm posted = CopyAlarmForPost(record, 236);
    ASSERT_TRUE(posted.info);
    EXPECT_EQ("DEV0001", AlarmIdno(*posted.info));

    record->alarmType = 128;
    std::memcpy(bytes.data() + kAlarmInfoBytes + 32, "DEV0002", 7);
    // Type 128 needs the whole extended block: with one byte missing, the alarm record is dropped
    // too. Type 3 above passed with 236 bytes alone.
    posted = CopyAlarmForPost(record, static_cast<int>(bytes.size()) - 1); // block cut short
    EXPECT_FALSE(posted.info);
    EXPECT_FALSE(posted.extInfo);
    posted = CopyAlarmForPost(record, static_cast<int>(bytes.size()));
    ASSERT_TRUE(posted.extInfo);
    EXPECT_EQ("DEV0002", ExtInfoIdno(*posted.extInfo));
}

TEST(MainDlgRecords, BoundedReads)
{
    _IDNAlarmInfo record;
    std::memset(&record, 'x', sizeof(record)); // no terminator anywhere
    EXPECT_EQ(32u, AlarmIdno(record).size());
    EXPECT_EQ(32u, AlarmText(record, 204).size());
    EXPECT_EQ(0x78787878, AlarmInt(record, 148));
    // Four bytes from offset 234 would reach up to 237, so the reader gives 0 instead.
    EXPECT_EQ(0, AlarmInt(record, 234)); // would run past the record

    std::string longText(1000, 'y');
    _IDNMngCmdMsg message{};
    // Result slots carry addresses as integers, so the string must outlive the reads. Its 1000
    // bytes are cut to the default limit, or to the one passed in.
    message.result[2] = reinterpret_cast<uintptr_t>(longText.c_str());
    EXPECT_EQ(kResultTextMaxBytes, ResultText(message, 2).size());
    EXPECT_EQ(12u, ResultText(message, 2, 12).size());
    // The message was zero-initialised and slot 0 never set: a null address reads as empty text.
    EXPECT_TRUE(ResultText(message, 0).empty());
    EXPECT_TRUE(ResultText(message, 7).empty());
    const uint32_t id = 0x8105;
    message.result[1] = reinterpret_cast<uintptr_t>(&id);
    EXPECT_EQ(0x8105u, ResultU32(message, 1));
}

TEST(MainDlgRecords, OnlineAlarmRecord)
{
    CFakeClock clock;
    CScopedClock scoped(&clock);
    _IDNGpsStatus status{};
    status.longitude = 113000000;
    // Left uninitialised, so the values checked below have to come from MakeOnlineAlarm.
    _IDNAlarmInfo record;
    MakeOnlineAlarm(&record, std::string(40, 'I'), status, false);
    EXPECT_EQ(67, record.alarmType);
    EXPECT_EQ(std::string(31, 'I'), AlarmIdno(record)); // cut to 31 bytes
    EXPECT_EQ(113000000, record.gps.longitude);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The low six bits hold the years since 2000, so 2024 is stored as 24; the seconds sit from
    // bit 26 upwards.
    EXPECT_EQ(now.wYear - 2000u, record.alarmTime & 0x3F);
    EXPECT_EQ(now.wSecond, record.alarmTime >> 26);
}

} // namespace
