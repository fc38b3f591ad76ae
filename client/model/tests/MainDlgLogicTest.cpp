/*
 * Checks the main dialog's helpers with no window or server: timers that fire only when polled,
 * text and rate formulas, and copies of raw library records. Time comes from a fake clock that a
 * scoped object puts in place, so a test advances it by hand and then polls. The record tests feed
 * lengths and offsets on both sides of a limit.
 */
#include "base/TickClock.h"
#include "client/model/MainDlgRecords.h"
#include "platform/ui/CClockTimers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CClockTimers, FireOnTheInjectedClockAcrossTheTickWrap)
{
    CFakeClock clock(0xFFFFFFFFull - 1500); // 1.5 s before the 32-bit counter wraps
    CScopedClock scoped(&clock);
    std::vector<UINT> fired;
    CClockTimers timers([&](UINT id) { fired.push_back(id); });
    // Timer 9 comes due 1000, 2000 and 3000 ms after the start, timer 10 at 3000. The counter
    // wraps after 1501 ms, so the second due time of 9 is numerically smaller than its first.
    timers.SetTimer(9, 1000);
    timers.SetTimer(10, 3000);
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
    clock.Advance(5000);
    fired.clear();
    timers.Poll(); // late by more than a period: fires once
    EXPECT_EQ((std::vector<UINT>{10}), fired);
    EXPECT_FALSE(timers.IsArmed(9));
    EXPECT_EQ(3000u, timers.GetPeriod(10));
}

TEST(MainDlgRecords, OnlineTimeAndRates)
{
    EXPECT_EQ("0:00:00:05", FormatOnlineTime(5));
    EXPECT_EQ("1:02:03:04", FormatOnlineTime(86400 + 2 * 3600 + 3 * 60 + 4));
    EXPECT_EQ("120:00:00:00", FormatOnlineTime(120ull * 86400));

    // The two rates need not add up to 100: devices in maintenance raise the damage rate but leave
    // the intact rate alone, which is why the second case gives 100 for both.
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

    // Longer input is cut to the field: byte 284 is still filled, while the neighbouring unused
    // bytes stay zero.
    std::vector<uint8_t> big(1000, 0xAB);
    message = MakeJT809Message(big.data(), 1000);
    EXPECT_EQ(0xAB, message->data[284]);
    EXPECT_EQ(0, message->unused[0]);
    EXPECT_FALSE(MakeJT809Message(nullptr, 5));
    EXPECT_FALSE(MakeJT809Message(data, -1));
    EXPECT_TRUE(MakeJT809Message(nullptr, 0));
}

TEST(MainDlgRecords, AlarmCallbackCopies)
{
    std::vector<uint8_t> bytes(kAlarmInfoBytes + kAlarmExtInfoBytes, 0);
    auto* record = reinterpret_cast<_IDNAlarmInfo*>(bytes.data());
    std::memcpy(record->idNo, "DEV0001", 7);
    record->alarmType = 3;
    // A plain alarm needs 236 bytes, and one byte less yields no copy at all.
    EXPECT_FALSE(CopyAlarmForPost(record, 235).info); // too short: ignored
    PostedAlarm posted = CopyAlarmForPost(record, 236);
    ASSERT_TRUE(posted.info);
    EXPECT_EQ("DEV0001", AlarmIdno(*posted.info));

    // Type 128 also needs the extension block behind the record, whose device id starts 32 bytes
    // in. If that block is incomplete, the alarm itself is dropped too.
    record->alarmType = 128;
    std::memcpy(bytes.data() + kAlarmInfoBytes + 32, "DEV0002", 7);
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
    // The text at 204 may take 32 bytes, ending exactly at 236. An int at 234 would need bytes up
    // to 238, so it reads as 0.
    EXPECT_EQ(32u, AlarmText(record, 204).size());
    EXPECT_EQ(0x78787878, AlarmInt(record, 148));
    EXPECT_EQ(0, AlarmInt(record, 234)); // would run past the record

    std::string longText(1000, 'y');
    _IDNMngCmdMsg message{};
    // A result slot holds a pointer stored as an integer, so a zero slot must read as empty text.
    message.result[2] = reinterpret_cast<uintptr_t>(longText.c_str());
    EXPECT_EQ(kResultTextMaxBytes, ResultText(message, 2).size());
    EXPECT_EQ(12u, ResultText(message, 2, 12).size());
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
    _IDNAlarmInfo record;
    MakeOnlineAlarm(&record, std::string(40, 'I'), status, false);
    EXPECT_EQ(67, record.alarmType);
    EXPECT_EQ(std::string(31, 'I'), AlarmIdno(record)); // cut to 31 bytes
    EXPECT_EQ(113000000, record.gps.longitude);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The packed time keeps the years since 2000 in its low 6 bits and the seconds from bit 26 up.
    EXPECT_EQ(now.wYear - 2000u, record.alarmTime & 0x3F);
    EXPECT_EQ(now.wSecond, record.alarmTime >> 26);
}

} // namespace
