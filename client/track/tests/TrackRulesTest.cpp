// The track pane's rules: span, request fields, filters, point classes,
// address-lookup triggers and the point store.
#include "client/track/core/TrackRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Only the date part is filled, and the time fields keep the defaults of TrackPickerValue. Time()
// below does the reverse, so a test passes one of each, as separate date and time pickers would.
TrackPickerValue Date(int y, int m, int d)
{
    TrackPickerValue v;
    v.year = y, v.month = m, v.day = d;
    return v;
}

TrackPickerValue Time(int h, int mi, int s = 0)
{
    TrackPickerValue v;
    v.hour = h, v.minute = mi, v.second = s;
    return v;
}

TEST(TrackRules, Span)
{
    struct Case {
        TrackPickerValue bd, bt, ed, et;
        int result;
    };
    TrackPickerValue invalid;
    invalid.valid = false;
    // A result of 0 accepts the span, 39632 means the begin is after the end, and 39633 means the
    // span is too long. Times of day count against each other only when the dates are equal: 1
    // March 10:00 to 2 March 09:00 is 23 hours and passes. The leap-day case lasts 71 hours 59
    // minutes, one minute under the limit.
    const Case cases[] = {
        {Date(2024, 3, 1), Time(0, 0), Date(2024, 3, 4), Time(0, 0), 0},      // exactly 72 hours
        {Date(2024, 3, 1), Time(0, 0), Date(2024, 3, 4), Time(0, 1), 39633},  // one minute more
        {Date(2024, 3, 1), Time(10, 0), Date(2024, 3, 1), Time(9, 0), 39632}, // same day, begin later
        {Date(2024, 3, 1), Time(10, 0), Date(2024, 3, 2), Time(9, 0), 0},     // consecutive dates
        {Date(2024, 3, 2), Time(0, 0), Date(2024, 3, 1), Time(9, 0), 39632},  // begin date later
        {Date(2024, 2, 28), Time(0, 0), Date(2024, 3, 1), Time(23, 59), 0},   // across a leap day
        {Date(2024, 3, 1), invalid, Date(2024, 3, 1), Time(9, 0), 0},         // invalid: comparison false
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, CheckTrackSpan(c.bd, c.bt, c.ed, c.et));
}

TEST(TrackRules, RequestCarriesHoursAndMinutesOnly)
{
    const VADERID_SYSTEMTIME t = MakeTrackRequestTime(Date(2024, 3, 5), Time(23, 59, 59));
    // Comparing the whole struct as eight 16-bit values also fixes the field order. The third
    // value, the weekday in a Windows SYSTEMTIME, stays 0 although 5 March 2024 was a Tuesday, and
    // the 59 seconds are dropped.
    const uint16_t expect[8] = {2024, 3, 0, 5, 23, 59, 0, 0};
    EXPECT_EQ(0, memcmp(expect, &t, sizeof t));
    TrackPickerValue invalid;
    invalid.valid = false;
    // An invalid date fills its fields with 0xFFFF, while the valid time beside it is still
    // copied.
    const VADERID_SYSTEMTIME u = MakeTrackRequestTime(invalid, Time(1, 2));
    EXPECT_EQ(0xFFFF, u.wYear);
    EXPECT_EQ(0xFFFF, u.wDay);
    EXPECT_EQ(1, u.wHour);
}

TEST(TrackRules, DistanceAndParkingFilters)
{
    const char* items[] = {"0.0", "0.1", "0.5", "1", "3", "5", "10", "30", "50"};
    const int km[] = {0, 100, 500, 1000, 3000, 5000, 10000, 30000, 50000};
    // A mile counts as 1600 metres here, not 1609, so "0.5" gives 800 and "50" gives 80000.
    const int miles[] = {0, 160, 800, 1600, 4800, 8000, 16000, 48000, 80000};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(km[i], DistanceFilterMetres(items[i], 0)) << items[i];
        EXPECT_EQ(miles[i], DistanceFilterMetres(items[i], 1)) << items[i];
    }
    // The text is in minutes and the result in seconds; an empty text gives 0.
    EXPECT_EQ(180, ParkingIntervalSeconds("3"));
    EXPECT_EQ(0, ParkingIntervalSeconds(""));
}

_IDNGpsStatus Status(uint32_t status1, uint32_t speed = 0)
{
    _IDNGpsStatus s;
    // Zeroing the struct first means that a result depends only on the status bits and speed
    // given.
    memset(&s, 0, sizeof s);
    s.status1 = status1;
    s.speedOil = speed;
    return s;
}

TEST(TrackRules, PointClasses)
{
    // A healthy status: bit 7 set, SD card 1 = 1, hard disk 1 = 1.
    const uint32_t healthy = 1u | (1u << 7) | (1u << 8) | (1u << 30);
    TrackTextConfig config;
    EXPECT_EQ(kPointNormal, GetPointClass(Status(healthy), config));
    EXPECT_EQ(kPointParking, GetPointClass(Status(healthy | (1u << 13)), config));
    // Bit 14 outranks the parking bit 13. In the next two cases a cleared bit 7 or a set bit 24 is
    // enough for abnormal.
    EXPECT_EQ(kPointAbnormal, GetPointClass(Status(healthy | (1u << 13) | (1u << 14)), config));
    EXPECT_EQ(kPointAbnormal, GetPointClass(Status(healthy & ~(1u << 7)), config));
    EXPECT_EQ(kPointAbnormal, GetPointClass(Status(healthy | (1u << 24)), config));
    // Hiding entries 0 and 6 makes both the missing bit 7 and the parking bit 13 count for
    // nothing, so the point falls back to normal. The filter stays in force for the checks after
    // it.
    config.isHidden = [](int i) { return i == 0 || i == 6; };
    EXPECT_EQ(kPointNormal, GetPointClass(Status((healthy & ~(1u << 7)) | (1u << 13)), config));
    config.ackAlarmOnMapKind1 = true;
    EXPECT_EQ(kPointMoving, GetPointClass(Status(0, 55), config));
    // The mask clears bits 0 to 13 and leaves bits 14 to 31 set. Bits 14 and 24, abnormal earlier,
    // now give normal at speed 0.
    EXPECT_EQ(kPointNormal, GetPointClass(Status(0xFFFFFFFF & ~0x3FFFu, 0), config));
}

TEST(TrackRules, AddressLookupByDistance)
{
    AddressLookupState state;
    AddressLookupConfig config{1, 0, 500};
    // Points 0.001 degree of latitude apart (about 111 m).
    int triggered = 0;
    std::vector<int> at;
    for (int i = 0; i < 12; ++i) {
        char lat[32];
        snprintf(lat, sizeof lat, "%f", 22.0 + 0.001 * i);
        // The state carries the distance from call to call. Four steps make about 444 m and five
        // about 556 m, so point 5 triggers; the sum then starts afresh and point 10 is next.
        if (AddressLookupTriggers(&state, config, i, "113.000000", lat)) {
            ++triggered;
            at.push_back(i);
        }
    }
    EXPECT_EQ((std::vector<int>{0, 5, 10}), at) << "the first, then each sum above 500 m";
    // Type 0: time interval, strictly greater.
    AddressLookupState timeState;
    AddressLookupConfig byTime{0, 60, 0};
    EXPECT_TRUE(AddressLookupTriggers(&timeState, byTime, 1000, "", ""));
    // Exactly 60 seconds is not enough. The refused call leaves the base at 1000, which is why
    // 1061 passes with a difference of 61.
    EXPECT_FALSE(AddressLookupTriggers(&timeState, byTime, 1060, "", ""));
    EXPECT_TRUE(AddressLookupTriggers(&timeState, byTime, 1061, "", ""));
    AddressLookupConfig off{0, 0, 0};
    // An interval of 0 triggers even though time 0 lies before the last lookup at 1061.
    EXPECT_TRUE(AddressLookupTriggers(&timeState, off, 0, "", ""));
    // A type that is neither 0 nor 1 gives no lookup, however much time has passed.
    AddressLookupConfig other{7, 5, 5};
    EXPECT_FALSE(AddressLookupTriggers(&timeState, other, 99999, "1", "1"));
}

TEST(TrackRules, StoreKeepsValidPointsInOrderUnderConcurrentWriters)
{
    CTrackPointStore store;
    _IDNTrackPoint point;
    memset(&point, 0, sizeof point);
    EXPECT_FALSE(store.Add(nullptr));
    EXPECT_FALSE(store.Add(&point)) << "no valid position";
    point.alarm.gps.status1 = 1;
    // The point is captured by value, so the thread changes its own copy and shares only the
    // store.
    std::thread writer([&store, point]() mutable {
        for (int i = 0; i < 1000; ++i) {
            point.alarm.gps.mileage = static_cast<uint32_t>(i);
            store.Add(&point);
        }
    });
    // Snapshots are taken while the other thread is still adding, which is the concurrency under
    // test.
    while (store.Count() < 1000)
        (void)store.Snapshot(10);
    writer.join();
    const auto all = store.Snapshot();
    ASSERT_EQ(1000u, all.size());
    // Each mileage equals its index, so a lost, doubled or reordered point would show up here.
    for (uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ(i, all[i].alarm.gps.mileage);
    _IDNTrackPoint out;
    EXPECT_FALSE(store.Get(1000, &out));
    store.Clear();
    EXPECT_EQ(0, store.Count());
}

} // namespace
