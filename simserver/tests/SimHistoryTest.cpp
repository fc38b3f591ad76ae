// The history the simulator answers: the fleet's driven days end at the
// fleet clock's now (tracks, the curves and mileage made from them, the
// day's mileage, alarms, statistics), and the acknowledged-alarm query
// answers what the operator acknowledged.
#include "base/TickClock.h"
#include "protocol/MngCmdPackets.h"
#include "protocol/QueryPackets.h"
#include "protocol/ReplyCheck.h"
#include "protocol/RowWidening.h"
#include "protocol/WireBytes.h"
#include "simserver/CSimServer.h"
#include "simserver/SimDemoFleet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Wall-clock seconds of a local date-time.
int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

SYSTEMTIME At(int day, int hour, int minute, int second)
{
    SYSTEMTIME t{};
    t.wYear = 2026, t.wMonth = 12, t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour), t.wMinute = static_cast<WORD>(minute), t.wSecond = static_cast<WORD>(second);
    return t;
}

// (hour, minute, second) of a packed device time of 2026-12-13.
std::tuple<uint32_t, uint32_t, uint32_t> TimeOfDay(uint32_t packed)
{
    EXPECT_EQ(std::make_tuple(26u, 12u, 13u), std::make_tuple(packed & 63, (packed >> 6) & 15, (packed >> 10) & 31));
    return {(packed >> 15) & 31, (packed >> 20) & 63, packed >> 26};
}

// The rows of a reply as the frames carry them (a 16-byte header whose
// frame length at byte 6 counts it, then the row).
std::vector<std::vector<uint8_t>> Rows(const std::vector<uint8_t>& frames)
{
    std::vector<std::vector<uint8_t>> rows;
    for (size_t at = 0; at + 16 <= frames.size();) {
        const size_t length = GetU16(frames.data() + at, 6) - size_t{16};
        if (GetU16(frames.data() + at, 6) < 16 || at + 16 + length > frames.size())
            break;
        rows.emplace_back(frames.begin() + static_cast<long>(at) + 16,
                          frames.begin() + static_cast<long>(at + 16 + length));
        at += 16 + length;
    }
    return rows;
}

class SimHistory : public ::testing::Test {
protected:
    // 2026-12-13 14:30:00 local: the demo fleet's afternoon.
    const int64_t m_now = LocalSeconds(2026, 12, 13, 14, 30, 0);
    CFakeClock m_clock{0, m_now};
    CScopedClock m_scoped{&m_clock};
    std::unique_ptr<CSimServer> m_sim;

    void SetUp() override
    {
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(50, 25), &error)) << error;
        m_sim = std::make_unique<CSimServer>(std::move(fleet));
    }

    std::vector<std::vector<uint8_t>> Track(const std::string& idNo, const SYSTEMTIME& begin, const SYSTEMTIME& end)
    {
        TrackConditions t;
        t.idNo = idNo;
        t.begin = begin;
        t.end = end;
        t.first = 2; // every point, reports and alarms
        return Rows(m_sim->Query().BuildRows(BuildTrackQueryRequest("s", t)));
    }
    std::vector<std::vector<uint8_t>> Other(uint32_t kind, const std::string& idNo, const SYSTEMTIME& begin,
                                            const SYSTEMTIME& end)
    {
        QueryConditions c;
        c.idNos = {idNo};
        c.begin = begin;
        c.end = end;
        return Rows(m_sim->Query().BuildRows(BuildOtherNomalQueryRequest("s", kind, c)));
    }
    std::vector<std::vector<uint8_t>> Alarms(const std::vector<std::string>& idNos, const SYSTEMTIME& begin,
                                             const SYSTEMTIME& end)
    {
        QueryConditions c;
        c.idNos = idNos;
        c.begin = begin;
        c.end = end;
        return Rows(m_sim->Query().BuildRows(BuildAlarmQueryRequest("s", false, c)));
    }
    // The acknowledged-alarm rows widened to 252 bytes; selection 0 all,
    // 1 the acknowledged, 2 the open ones.
    std::vector<std::vector<uint8_t>> AckAlarms(const std::vector<std::string>& idNos, uint32_t selection)
    {
        QueryConditions c;
        c.idNos = idNos;
        c.begin = At(13, 0, 0, 0);
        c.end = At(13, 23, 59, 59);
        c.selection = selection;
        c.pageSize = 100;
        std::vector<std::vector<uint8_t>> wide;
        for (const auto& row : Rows(m_sim->Query().BuildRows(BuildAckAlarmQueryRequest("s", c)))) {
            wide.emplace_back(kAckAlarmInfoBytes);
            WidenAckAlarmRow(row.data(), row.size(), wide.back().data());
        }
        return wide;
    }
    // An acknowledgement as the client sends it: alarm numbers, or none and
    // the alarm record of the alarm list. True when answered with success.
    bool Acknowledge(const std::vector<uint32_t>& numbers, const std::vector<uint8_t>& record)
    {
        std::vector<uint8_t> body(240 + 4 * numbers.size(), 0);
        PutU32(body.data(), 0, static_cast<uint32_t>(numbers.size()));
        std::copy(record.begin(), record.begin() + static_cast<long>(std::min(record.size(), kAlarmInfoBytes)),
                  body.begin() + 4);
        for (size_t i = 0; i < numbers.size(); ++i)
            PutU32(body.data(), 240 + 4 * i, numbers[i]);
        const MngCmdKindInfo* kind = FindMngCmdKind(21);
        const auto packet = BuildPacket(kind->mainType, kind->command, "s", 1, 0, body.data(), body.size());
        const auto reply = m_sim->Data().HandleCommand(packet.data(), packet.size());
        return reply.size() > 45 && reply[45] == 0;
    }
};

} // namespace

TEST_F(SimHistory, TodayEndsNowAndGoesOnAsTheClockMoves)
{
    ASSERT_EQ("ok", m_sim->ExecuteControl("query track 30000"));
    const std::string idNo = "20003";
    // The whole day asked: points every 10 s up to now, none later.
    const auto track = Track(idNo, At(13, 0, 0, 0), At(13, 23, 59, 59));
    ASSERT_EQ(size_t{14 * 360 + 30 * 6 + 1}, track.size());
    EXPECT_EQ(std::make_tuple(14u, 30u, 0u), TimeOfDay(GetU32(track.back().data(), 4 + 132)));
    const std::vector<uint8_t> running = m_sim->Vehicles().RunningRecord(idNo);
    const uint32_t odometerNow = GetU32(running.data(), 32 + 8);
    EXPECT_EQ(odometerNow, GetU32(track.back().data(), 4 + 40)) << "the last point is where the bus is now";
    EXPECT_EQ(GetU32(running.data(), 32 + 4) & 0x3FFF, GetU32(track.back().data(), 4 + 36) & 0x3FFF) << "its speed";
    // The day's mileage reads the odometer now.
    const auto day = Other(22, idNo, At(13, 0, 0, 0), At(13, 23, 59, 59));
    ASSERT_EQ(1u, day.size());
    EXPECT_EQ(odometerNow, GetU32(day[0].data(), 84));
    EXPECT_EQ((std::vector<uint16_t>{2026, 12, 0, 13, 14, 30, 0}),
              (std::vector<uint16_t>{GetU16(day[0].data(), 48), GetU16(day[0].data(), 50), 0, GetU16(day[0].data(), 54),
                                     GetU16(day[0].data(), 56), GetU16(day[0].data(), 58), GetU16(day[0].data(), 60)}));
    // Alarms ten seconds apart from 14:29:30: four up to now.
    ASSERT_EQ("ok", m_sim->ExecuteControl("query alarms 100"));
    const auto alarms = Alarms({idNo}, At(13, 14, 29, 30), At(13, 23, 59, 59));
    ASSERT_EQ(4u, alarms.size());
    uint8_t last[kAlarmInfoBytes];
    WidenAlarmRow(alarms.back().data(), alarms.back().size(), last);
    EXPECT_EQ(std::make_tuple(14u, 30u, 0u), TimeOfDay(GetU32(last, 132)));
    // Statistics rows (GPS signal records) lie before now.
    const auto signal = Other(18, idNo, At(13, 0, 0, 0), At(13, 23, 59, 59));
    ASSERT_FALSE(signal.empty());
    for (const auto& row : signal)
        EXPECT_LE(GetU16(row.data(), 36 + 8) * 3600 + GetU16(row.data(), 36 + 10) * 60 + GetU16(row.data(), 36 + 12),
                  14 * 3600 + 30 * 60);
    // A range still to come has nothing: no point, mileage, alarm or record.
    EXPECT_TRUE(Track(idNo, At(13, 15, 0, 0), At(13, 16, 0, 0)).empty());
    EXPECT_TRUE(Other(22, idNo, At(14, 0, 0, 0), At(14, 23, 59, 59)).empty());
    EXPECT_TRUE(Alarms({idNo}, At(13, 15, 0, 0), At(13, 16, 0, 0)).empty());
    EXPECT_TRUE(Other(18, idNo, At(13, 15, 0, 0), At(13, 16, 0, 0)).empty());

    // An hour later the day has an hour more, and the bus has driven on.
    m_sim->Vehicles().Advance(3600 * 1000);
    const auto later = Track(idNo, At(13, 0, 0, 0), At(13, 23, 59, 59));
    ASSERT_EQ(track.size() + 360, later.size());
    EXPECT_EQ(std::make_tuple(15u, 30u, 0u), TimeOfDay(GetU32(later.back().data(), 4 + 132)));
    EXPECT_GT(GetU32(Other(22, idNo, At(13, 0, 0, 0), At(13, 23, 59, 59))[0].data(), 84), odometerNow);
}

// A parking-too-long alarm (and its end) is a vehicle's that stands: its
// rows carry speed 0, and with route tracks the place where the bus stood
// then or last stood before (a station of its route), while the other
// alarms of the same hour carry the speeds it drove at.
TEST_F(SimHistory, ParkingAlarmsCarryAStandingVehicle)
{
    const std::string idNo = "20003";
    const SimDevice* bus = m_sim->Fleet().FindDevice(idNo);
    ASSERT_NE(nullptr, bus);
    ASSERT_FALSE(bus->route.empty());
    for (bool routeTracks : {false, true}) { // the made-up rows first: route tracks stay on
        SCOPED_TRACE(routeTracks ? "route tracks" : "made-up rows");
        if (routeTracks) {
            ASSERT_EQ("ok", m_sim->ExecuteControl("query track 30000"));
        }
        ASSERT_EQ("ok", m_sim->ExecuteControl("query alarms 360"));
        QueryConditions c;
        c.idNos = {idNo};
        c.types = {14, 11, 64};
        c.begin = At(13, 13, 0, 0);
        c.end = At(13, 13, 59, 59);
        const auto rows = Rows(m_sim->Query().BuildRows(BuildAlarmQueryRequest("s", false, c)));
        ASSERT_EQ(360u, rows.size());
        int parking = 0, drivingOthers = 0;
        for (const auto& row : rows) {
            uint8_t alarm[kAlarmInfoBytes];
            WidenAlarmRow(row.data(), row.size(), alarm);
            const uint16_t type = GetU16(alarm, 136);
            const uint32_t speed = GetU32(alarm, 36) & 0x3FFF;
            if (type == 11) {
                drivingOthers += speed > 0;
                continue;
            }
            ++parking;
            EXPECT_EQ(0u, speed) << "type " << type << " at " << std::get<1>(TimeOfDay(GetU32(alarm, 132)));
            if (!routeTracks)
                continue;
            const double longitude = static_cast<int32_t>(GetU32(alarm, 52)) / 1e6;
            const double latitude = static_cast<int32_t>(GetU32(alarm, 56)) / 1e6;
            const bool atStation = std::any_of(bus->route.begin(), bus->route.end(), [&](const auto& station) {
                return std::abs(station.first - longitude) < 2e-6 && std::abs(station.second - latitude) < 2e-6;
            });
            EXPECT_TRUE(atStation) << longitude << "," << latitude;
        }
        EXPECT_EQ(240, parking);
        EXPECT_GT(drivingOthers, 30) << "the bus drove in that hour";
    }
}

TEST_F(SimHistory, AcknowledgedAlarmsAreWhatTheOperatorAcknowledged)
{
    const std::vector<std::string> asked = {"20007", "20014"};
    // Nothing acknowledged yet: the made-up alarms of the day are all open.
    EXPECT_TRUE(AckAlarms(asked, 1).empty());
    const auto open = AckAlarms(asked, 2);
    ASSERT_EQ(10u, open.size()); // five a device
    for (const auto& row : open)
        EXPECT_EQ(0u, GetU32(row.data(), 240));

    // Two alarms of the alarm list acknowledged (as the client sends them:
    // no numbers, the record), one of them twice, and an alarm of a vehicle
    // not asked for.
    m_sim->Vehicles().Advance(5000);
    const auto first = m_sim->Vehicles().AlarmRecord("20007", 4);
    m_sim->Vehicles().Advance(60000);
    const auto second = m_sim->Vehicles().AlarmRecord("20014", 10);
    const auto other = m_sim->Vehicles().AlarmRecord("20021", 2);
    ASSERT_TRUE(Acknowledge({}, first));
    ASSERT_TRUE(Acknowledge({}, second));
    ASSERT_TRUE(Acknowledge({}, second));
    ASSERT_TRUE(Acknowledge({}, other));

    const auto acknowledged = AckAlarms(asked, 1);
    ASSERT_EQ(2u, acknowledged.size());
    for (size_t i = 0; i < 2; ++i) {
        const auto& sent = i == 0 ? first : second;
        const auto& row = acknowledged[i];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data())),
                  std::string(reinterpret_cast<const char*>(row.data())));
        EXPECT_EQ(GetU32(sent.data(), 132), GetU32(row.data(), 132)) << "the alarm's time";
        EXPECT_EQ(GetU16(sent.data(), 136), GetU16(row.data(), 136)) << "its type";
        EXPECT_EQ(GetU32(sent.data(), 52), GetU32(row.data(), 52)) << "where it was";
        EXPECT_EQ(1u, GetU32(row.data(), 240));
    }
    EXPECT_NE(GetU32(acknowledged[0].data(), 236), GetU32(acknowledged[1].data(), 236)) << "numbers of their own";
    EXPECT_EQ(std::make_tuple(14u, 30u, 5u), TimeOfDay(GetU32(acknowledged[0].data(), 132)));
    // The open ones stay as they were; all of them lists the acknowledged
    // first.
    EXPECT_EQ(10u, AckAlarms(asked, 2).size());
    const auto all = AckAlarms(asked, 0);
    ASSERT_EQ(12u, all.size());
    EXPECT_EQ(acknowledged[0], all[0]);
    EXPECT_EQ(acknowledged[1], all[1]);
    // Every vehicle asked: the third one too.
    EXPECT_EQ(3u, AckAlarms({}, 1).size());

    // An open alarm acknowledged by its number (the statistics page) joins
    // the acknowledged ones.
    const uint32_t number = GetU32(open[3].data(), 236);
    ASSERT_TRUE(Acknowledge({number}, {}));
    const auto now = AckAlarms(asked, 1);
    ASSERT_EQ(3u, now.size());
    EXPECT_EQ(number, GetU32(now[2].data(), 236));
    EXPECT_EQ(9u, AckAlarms(asked, 2).size());
    // A refused acknowledgement keeps nothing.
    ASSERT_EQ("ok", m_sim->ExecuteControl("cmdresult 21 3"));
    m_sim->Vehicles().Advance(1000);
    EXPECT_FALSE(Acknowledge({}, m_sim->Vehicles().AlarmRecord("20007", 2)));
    EXPECT_EQ(3u, AckAlarms(asked, 1).size());
}
