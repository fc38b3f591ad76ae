// The demo fleet generator: its text for fixed arguments against a
// committed golden file, the fleet it describes, and the arguments it
// refuses.
#include "simserver/SimDemoFleet.h"

#include "base/CodePage.h"
#include "base/TickClock.h"
#include "protocol/QueryPackets.h"
#include "protocol/RowWidening.h"
#include "protocol/WireBytes.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimFleet.h"
#include "simserver/CSimServer.h"
#include "simserver/CSimVehicles.h"
#include "simserver/SimRoutePlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

namespace {

std::string ReadGolden(const char* name)
{
    std::ifstream in(std::string(ZUQ_SIMSERVER_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line where two texts differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(ia, la)), hb = static_cast<bool>(std::getline(ib, lb));
        if (!ha && !hb)
            return "texts differ only in their last line end";
        if (!ha || !hb || la != lb)
            return "line " + std::to_string(line) + ":\n  made:   " + (ha ? la : "<end>") +
                   "\n  golden: " + (hb ? lb : "<end>");
    }
}

} // namespace

TEST(SimDemoFleet, TwentyVehiclesInLinesOfSixMatchTheGoldenFile)
{
    const std::string golden = ReadGolden("demo-fleet-20x6.json");
    ASSERT_FALSE(golden.empty()) << "golden file missing";
    const std::string made = MakeDemoFleet(20, 6);
    EXPECT_TRUE(made == golden) << FirstDifference(made, golden);
    EXPECT_EQ(made, MakeDemoFleet(20, 6)); // the same bytes every time
}

TEST(SimDemoFleet, DescribesTheFleetTheSimulatorServes)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(20, 6), &error)) << error;
    const SimCompany& company = fleet.Companies().at(0);
    ASSERT_EQ(4u, company.groups.size()); // 6 + 6 + 6 + 2
    ASSERT_EQ(20u, company.devices.size());
    ASSERT_NE(nullptr, fleet.FindUser("", "admin"));
    const struct {
        size_t index;
        int group;
        bool online;
        int offlineEveryS, alarmEveryS, alarmForS;
    } cases[] = {
        {0, 1, true, 0, 0, 0},    {6, 2, true, 0, 67, 33}, // every seventh raises alarms
        {9, 2, false, 0, 0, 0},                            // every tenth starts offline
        {16, 3, true, 300, 0, 0},                          // every seventeenth drops off now and then
        {19, 4, false, 0, 0, 0},                           // the last group holds the two left over
    };
    for (const auto& c : cases) {
        const SimDevice& d = company.devices[c.index];
        EXPECT_EQ(c.group, d.group) << c.index;
        EXPECT_EQ(c.online, d.online) << c.index;
        EXPECT_EQ(c.offlineEveryS, d.offlineEveryS) << c.index;
        EXPECT_EQ(c.alarmEveryS, d.alarmEveryS) << c.index;
        EXPECT_EQ(c.alarmForS, d.alarmForS) << c.index;
        EXPECT_GE(d.route.size(), 10u) << c.index; // the line's stations
        EXPECT_EQ(company.devices[0].route.size() > 0 && d.group == 1, d.route == company.devices[0].route)
            << c.index << ": the buses of a line share its route";
    }
    EXPECT_EQ(0x6201, company.devices[2].type); // JT/T 808 terminals among the recorders
    EXPECT_EQ(0x6001, company.devices[0].type);
    EXPECT_EQ(2, company.devices[12].damage); // every thirteenth damaged and offline
    EXPECT_FALSE(company.devices[12].online);
    EXPECT_EQ(86400 * 4 + 3600, company.devices[12].damageS);
    EXPECT_TRUE(company.devices[18].maintenance); // every nineteenth out of service
    EXPECT_EQ("City Bus 2", company.devices[0].texts.at("company"));
    EXPECT_EQ("Bus 1-1", company.devices[0].name);
    EXPECT_EQ("Line 1", company.groups[0].name);
    // The buses of a line follow each other along it.
    EXPECT_EQ(0, company.devices[0].phaseS);
    EXPECT_GT(company.devices[1].phaseS, company.devices[0].phaseS);
}

// The demo's alarming vehicles raise the alarm kinds the statistics window
// counts (emergency button 2, video loss 4, illegal door 6, hard disk 10,
// parking too long 14, motion detection 15, GPS signal lost 18), each of
// them, and none of the types without a statistic of their own.
TEST(SimDemoFleet, AlarmingVehiclesRaiseTheKindsTheStatisticsCount)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(200, 25), &error)) << error;
    const std::set<int> counted = {2, 4, 6, 10, 14, 15, 18};
    std::set<int> raised;
    for (const SimDevice& d : fleet.Companies().at(0).devices)
        if (d.alarmEveryS > 0) {
            EXPECT_EQ(1u, counted.count(d.alarmType)) << d.name << " raises type " << d.alarmType;
            raised.insert(d.alarmType);
        }
    EXPECT_EQ(counted, raised);
}

TEST(SimDemoFleet, NamesBusesByPlateInTheDemosLanguage)
{
    const struct {
        DemoFleetNames names;
        const char *bus, *line, *mark, *road, *district, *country, *channel;
    } cases[] = {
        {DemoFleetNames::kEnglish, "KV-00035", "Line 2", "Terminal", "Line 2 Road", "Line 2 District", "Simulator",
         nullptr},
        {DemoFleetNames::kChinese, "粤B·00035", "2路", "总站", "2路大道", "2路片区", "模拟器", "通道"},
    };
    for (const auto& c : cases) {
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(40, 25, c.names), &error)) << error;
        const SimCompany& company = fleet.Companies().at(0);
        EXPECT_EQ(c.bus, company.devices.at(34).name);
        EXPECT_EQ(c.line, company.groups.at(1).name);
        EXPECT_EQ(c.mark, fleet.Marks().at(3).name);
        // Channels are named in the language too ("CH1" by default).
        const auto& texts = company.devices.at(34).texts;
        if (c.channel) {
            EXPECT_EQ(c.channel, texts.count("channel") ? texts.at("channel") : "");
        } else {
            EXPECT_EQ(0u, texts.count("channel"));
        }
        // The address layers name the line's street and district in the
        // same language, and the reverse geocoding its country.
        EXPECT_EQ(c.road, DemoRoadName(c.names, company.groups.at(1).name));
        EXPECT_EQ(c.district, DemoDistrictName(c.names, company.groups.at(1).name));
        EXPECT_EQ(c.country, DemoCountryName(c.names));
    }
}

// A terminal's driver identity names the fleet's driver and an issuing
// authority in the demo's language, in the terminal's code page.
TEST(SimDemoFleet, DriverIdentityNamesTheFleetsDriverInTheDemosLanguage)
{
    for (DemoFleetNames names : {DemoFleetNames::kEnglish, DemoFleetNames::kChinese}) {
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(10, 25, names), &error)) << error;
        const SimDevice& device = fleet.Companies().at(0).devices.at(3);
        CSimDevices devices(fleet);
        std::vector<uint8_t> body(32 + sizeof(_tagJT808ConfigData), 0);
        memcpy(body.data(), device.idNo.data(), device.idNo.size());
        _tagJT808ConfigData request{};
        request.messageId = 0x8702;
        memcpy(body.data() + 32, &request, sizeof(request));
        const CSimDevices::Outcome outcome = devices.HandleCommand(20, device.idNo, body.data(), body.size());
        ASSERT_GE(outcome.answer.size(), sizeof(_tagJT808ConfigData));
        _tagJT808ConfigData answer;
        memcpy(&answer, outcome.answer.data(), sizeof(answer));
        ASSERT_EQ(0x0702u, answer.messageId);
        const uint8_t* b = answer.body;
        const std::string name = AnsiToUtf8(std::string(reinterpret_cast<const char*>(b + 9), b[8]));
        EXPECT_EQ(device.texts.at("driver"), name);
        const size_t at = 29 + b[8];
        const std::string authority = AnsiToUtf8(std::string(reinterpret_cast<const char*>(b + at + 1), b[at]));
        EXPECT_EQ(names == DemoFleetNames::kChinese ? "深圳市交通运输局" : "Transport Office", authority);
        // The device control log's commands are named in the language too.
        EXPECT_EQ(names == DemoFleetNames::kChinese ? "控制指令" : "control command", device.texts.at("command"));
    }
}

// The lines cover a city: their stations span tens of kilometres, and the
// eight marks lie kilometres apart, not in one knot.
TEST(SimDemoFleet, LinesAndMarksSpreadOverACity)
{
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(1000), &error)) << error;
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
    for (const SimGroup& g : fleet.Companies().at(0).groups)
        for (auto [lon, lat] : g.route)
            west = std::min(west, lon), east = std::max(east, lon), south = std::min(south, lat),
            north = std::max(north, lat);
    const double widthKm = SimGeoMetres(west, south, east, south) / 1000;
    const double heightKm = SimGeoMetres(west, south, west, north) / 1000;
    EXPECT_GT(widthKm, 20);
    EXPECT_LT(widthKm, 40);
    EXPECT_GT(heightKm, 12);
    EXPECT_LT(heightKm, 30);
    const auto& marks = fleet.Marks();
    ASSERT_EQ(8u, marks.size());
    auto first = [](const std::string& list) { return std::stod(list.substr(0, list.find(','))); };
    for (size_t a = 0; a < marks.size(); ++a)
        for (size_t b = a + 1; b < marks.size(); ++b)
            EXPECT_GT(SimGeoMetres(first(marks[a].longitudes), first(marks[a].latitudes), first(marks[b].longitudes),
                                   first(marks[b].latitudes)),
                      1500)
                << marks[a].name << " and " << marks[b].name;
}

// A large fleet: the first forty lines (the first thousand buses, those the
// client's map places at its start) spread over the whole city, not along
// its south and west edges, and lines share streets that stay a kilometre
// or more apart, so the map shows streets rather than a mesh.
TEST(SimDemoFleet, TheFirstLinesOfALargeFleetSpreadOverStreetsKeptApart)
{
    for (const int vehicles : {10000, 100000}) {
        SCOPED_TRACE(vehicles);
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(vehicles), &error)) << error;
        const std::vector<SimGroup>& groups = fleet.Companies().at(0).groups;
        ASSERT_EQ(static_cast<size_t>(vehicles / 25), groups.size());
        // Each line's street: the mean latitude of a west-east line (even
        // ids from 1: odd), the mean longitude of a south-north one.
        std::vector<double> acrossWe, acrossSn, firstWe, firstSn;
        double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
        for (const SimGroup& g : groups) {
            double lon = 0, lat = 0;
            const auto& route = g.route.Get();
            ASSERT_GE(route.size(), 3u) << g.name;
            for (auto [x, y] : route) {
                lon += x / route.size(), lat += y / route.size();
                west = std::min(west, x), east = std::max(east, x), south = std::min(south, y),
                north = std::max(north, y);
            }
            const bool westEast = g.id % 2 == 1;
            (westEast ? acrossWe : acrossSn).push_back(westEast ? lat : lon);
            if (g.id <= 40)
                (westEast ? firstWe : firstSn).push_back(westEast ? lat : lon);
        }
        auto span = [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
        };
        EXPECT_GT(span(firstWe), 0.6 * (north - south));
        EXPECT_GT(span(firstSn), 0.6 * (east - west));
        // Lines of a street lie within 300 m of each other (their bends);
        // streets lie at least a kilometre apart.
        for (std::vector<double>* across : {&acrossWe, &acrossSn}) {
            std::sort(across->begin(), across->end());
            int streets = 1;
            double streetStart = across->front();
            for (size_t i = 1; i < across->size(); ++i) {
                const double gap = (*across)[i] - (*across)[i - 1];
                if (gap < 0.003)
                    continue;
                EXPECT_GT(gap, 0.009) << (*across)[i];
                EXPECT_LT((*across)[i - 1] - streetStart, 0.003);
                streetStart = (*across)[i];
                ++streets;
            }
            EXPECT_GE(streets, 20);
            EXPECT_LE(streets, 60);
        }
    }
}

namespace {

// A demo bus followed for an hour of the fleet clock (10 s steps of a fake
// clock, no real waiting): what it reports live, and what the server's
// history answers for that hour.
struct Sample {
    uint32_t time = 0, speed = 0, mileage = 0, status1 = 0;
    int32_t longitude = 0, latitude = 0;
};

Sample ReadStatus(const uint8_t* status)
{
    Sample s;
    s.time = GetU32(status, 0);
    s.speed = GetU32(status, 4) & 0x3FFF;
    s.mileage = GetU32(status, 8);
    s.status1 = GetU32(status, 12);
    s.longitude = static_cast<int32_t>(GetU32(status, 20));
    s.latitude = static_cast<int32_t>(GetU32(status, 24));
    return s;
}

uint32_t PackedLocal(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<uint32_t>(tm.tm_year - 100) | static_cast<uint32_t>(tm.tm_mon + 1) << 6 |
           static_cast<uint32_t>(tm.tm_mday) << 10 | static_cast<uint32_t>(tm.tm_hour) << 15 |
           static_cast<uint32_t>(tm.tm_min) << 20 | static_cast<uint32_t>(tm.tm_sec) << 26;
}

SYSTEMTIME LocalSystemTime(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    return st;
}

double Km(const Sample& a, const Sample& b)
{
    return SimGeoMetres(a.longitude / 1e6, a.latitude / 1e6, b.longitude / 1e6, b.latitude / 1e6) / 1000;
}

// Speeds of 0-60 km/h with stops, a mileage that never falls and grows by
// the distance between the positions, at a bus's pace.
void ExpectPlausibleHour(const std::vector<Sample>& samples, const char* what)
{
    ASSERT_EQ(361u, samples.size()) << what;
    uint32_t top = 0;
    int stops = 0;
    double km = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        EXPECT_LE(s.speed, 600u) << what << " point " << i << ": at most 60 km/h";
        top = std::max(top, s.speed);
        stops += s.speed == 0;
        // A bus that drives has its engine on; parked at an end (bit 13)
        // it is off.
        if (s.speed > 0) {
            EXPECT_TRUE(s.status1 & 2u) << what << " point " << i << ": ACC on while driving";
        }
        if (s.status1 & (1u << 13)) {
            EXPECT_FALSE(s.status1 & 2u) << what << " point " << i << ": ACC off while parked";
        }
        if (i == 0)
            continue;
        EXPECT_GE(s.mileage, samples[i - 1].mileage) << what << " point " << i << ": the mileage never falls";
        const double leg = Km(samples[i - 1], s);
        EXPECT_LE(leg, 60.0 * 10 / 3600 + 0.001) << what << " point " << i << ": no jump beyond 60 km/h";
        km += leg;
    }
    EXPECT_GE(top, 350u) << what << ": the bus gets up to speed between stations";
    EXPECT_GE(stops, 10) << what << ": the bus stops at stations";
    const double odometerKm = (samples.back().mileage - samples.front().mileage) / 1000.0;
    EXPECT_GT(km, 10) << what << ": an hour of a city bus";
    EXPECT_LT(km, 40) << what;
    EXPECT_NEAR(km, odometerKm, km * 0.01 + 0.01) << what << ": the mileage is the distance driven";
}

} // namespace

TEST(SimDemoFleet, ABusDrivesPlausiblyAndItsHistoryAgreesWithItsLiveReports)
{
    const int64_t start = 1781258400; // 2026-06-12 10:00 UTC
    CFakeClock clock(0, start);
    CScopedClock scoped(&clock);
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(50, 25), &error)) << error;
    CSimServer sim(std::move(fleet));
    const std::string idNo = "20003";
    std::vector<Sample> live;
    for (int step = 0; step <= 360; ++step) {
        if (step > 0)
            sim.Vehicles().Advance(10000);
        const std::vector<uint8_t> running = sim.Vehicles().RunningRecord(idNo);
        live.push_back(ReadStatus(running.data() + 32));
        EXPECT_EQ(PackedLocal(start + step * 10), live.back().time) << "the device reports the clock's time";
    }
    ExpectPlausibleHour(live, "live");

    // The history of that hour, a point every 10 s.
    EXPECT_EQ("ok", sim.ExecuteControl("query track 30000"));
    TrackConditions t;
    t.idNo = idNo;
    t.begin = LocalSystemTime(start);
    t.end = LocalSystemTime(start + 3600);
    t.first = 2; // with the alarm points, a point every 10 s
    const std::vector<uint8_t> rows = sim.Query().BuildRows(BuildTrackQueryRequest("s", t));
    std::vector<Sample> history;
    int16_t lowest = INT16_MAX, highest = INT16_MIN;
    for (size_t at = 0; at + 16 + kTrackPointBytes <= rows.size(); at += 16 + kTrackPointBytes) {
        const uint8_t* point = rows.data() + at + 16;
        history.push_back(ReadStatus(point + 36));
        const int16_t temperature = static_cast<int16_t>(GetU16(point, 70));
        lowest = std::min(lowest, temperature), highest = std::max(highest, temperature);
    }
    ExpectPlausibleHour(history, "history");
    EXPECT_GE(lowest, 1500) << "a cabin temperature";
    EXPECT_LE(highest, 3200);
    for (size_t i = 0; i < history.size() && i < live.size(); ++i) {
        EXPECT_EQ(live[i].time, history[i].time) << i;
        EXPECT_EQ(live[i].speed, history[i].speed) << i;
        EXPECT_EQ(live[i].mileage, history[i].mileage) << i;
        EXPECT_EQ(live[i].longitude, history[i].longitude) << i;
        EXPECT_EQ(live[i].latitude, history[i].latitude) << i;
    }

    // The day's mileage row runs from the odometer at its first second to
    // the one at its last, which the hour lies within.
    QueryConditions c;
    c.idNos = {idNo};
    c.begin = c.end = LocalSystemTime(start);
    c.begin.wHour = c.begin.wMinute = c.begin.wSecond = 0;
    c.end.wHour = 23, c.end.wMinute = c.end.wSecond = 59;
    const auto day = sim.Query().BuildRows(BuildOtherNomalQueryRequest("s", 22, c));
    ASSERT_EQ(16u + 88u, day.size());
    EXPECT_LE(GetU32(day.data() + 16, 80), live.front().mileage);
    EXPECT_GE(GetU32(day.data() + 16, 84), live.back().mileage);
}

TEST(SimDemoFleet, RefusesCountsOutOfRange)
{
    for (auto [vehicles, perGroup] : {std::pair{0, 25}, {-1, 25}, {kDemoFleetMaxVehicles + 1, 25}, {10, 0}})
        EXPECT_TRUE(MakeDemoFleet(vehicles, perGroup).empty()) << vehicles << " " << perGroup;
    EXPECT_FALSE(MakeDemoFleet(kDemoFleetMaxVehicles, 1).empty());
}

// A track across midnight goes on into the next day: its times rise and
// its mileage never falls.
TEST(SimDemoFleet, ATrackAcrossMidnightGoesOnIntoTheNextDay)
{
    // A clock past that night: history ends now.
    CFakeClock clock(0, 1798848000); // 2027-01-02 00:00 UTC
    CScopedClock scoped(&clock);
    CSimFleet fleet;
    std::string error;
    ASSERT_TRUE(fleet.LoadJson(MakeDemoFleet(25, 25), &error)) << error;
    CSimServer sim(std::move(fleet));
    EXPECT_EQ("ok", sim.ExecuteControl("query track 30000"));
    TrackConditions t;
    t.idNo = "20002";
    t.begin = {2026, 12, 0, 31, 23, 50, 0, 0};
    t.end = {2027, 1, 0, 1, 0, 10, 0, 0};
    t.first = 2;
    const std::vector<uint8_t> rows = sim.Query().BuildRows(BuildTrackQueryRequest("s", t));
    ASSERT_EQ(121u * (16 + kTrackPointBytes), rows.size());
    auto key = [](uint32_t packed) { // year, month, day, hour, minute, second
        return std::make_tuple(packed & 63, (packed >> 6) & 15, (packed >> 10) & 31, (packed >> 15) & 31,
                               (packed >> 20) & 63, packed >> 26);
    };
    Sample last;
    for (size_t at = 0; at < rows.size(); at += 16 + kTrackPointBytes) {
        const Sample s = ReadStatus(rows.data() + at + 16 + 36);
        if (at > 0) {
            EXPECT_LT(key(last.time), key(s.time)) << at;
            EXPECT_GE(s.mileage, last.mileage) << at;
        }
        last = s;
    }
    EXPECT_EQ(std::make_tuple(27u, 1u, 1u, 0u, 10u, 0u), key(last.time));
}
