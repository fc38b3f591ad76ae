#include "simserver/SimDemoFleet.h"

#include "simserver/SimRoutePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using Route = std::vector<std::pair<double, double>>;

void Append(std::string* out, const char* format, auto... values)
{
    char line[512];
    const int n = std::snprintf(line, sizeof(line), format, values...);
    if (n > 0)
        out->append(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1);
}

// The city: a box around a centre, larger for more lines so the buses
// keep about the same density.
struct City {
    double west, south, east, north;
    double X(double f) const { return west + (east - west) * f; }
    double Y(double f) const { return south + (north - south) * f; }
};

double CityScale(int lines)
{
    return std::clamp(std::sqrt(lines / 40.0), 1.0, 8.0);
}

City CityFor(int lines)
{
    const double scale = CityScale(lines);
    const double lon = 114.06, lat = 22.58, halfWidth = 0.14 * scale, halfHeight = 0.08 * scale;
    return {lon - halfWidth, lat - halfHeight, lon + halfWidth, lat + halfHeight};
}

// Degrees rounded as the fleet file writes them (1e-5, about a metre).
double Rounded(double degrees)
{
    return std::round(degrees * 1e5) / 1e5;
}

// Up to this many lines each has a street of its own.
constexpr int kOwnStreetLines = 40;

// The streets of one direction in a city of more lines: more than in the
// smallest city, but fewer than lines (they share them), so the streets
// stay a kilometre or more apart; 20 up to 57 for 100,000 vehicles.
int SharedStreets(int lines, int linesOfDirection)
{
    const int streets = static_cast<int>(std::lround(20 * std::sqrt(CityScale(lines))));
    return std::clamp(streets, 1, std::max(1, linesOfDirection));
}

// The place (0 ... streets - 1) of the k-th street of a direction: a step of
// about 0.618 of the streets, so that streets of lines of near numbers lie
// far apart and the first lines of a large fleet spread over the city.
int StreetPlace(int k, int streets)
{
    int step = std::max(1, static_cast<int>(std::lround(streets * 0.618)));
    while (std::gcd(step, streets) != 1)
        ++step;
    return static_cast<int>((static_cast<int64_t>(k) * step) % streets);
}

// The stations of line g (0-based): even lines along a west-east street,
// odd ones along a south-north street, each over 70 % of the city from a
// start that varies by line, a station about every 800 m, the street
// bending a little. Up to 40 lines each line drives a street of its own;
// in a larger city several lines share a street (its stations and bends),
// and the streets of lines of near numbers lie far apart.
Route LineRoute(const City& city, int g, int lines)
{
    const bool westEast = g % 2 == 0;
    const int ofDirection = westEast ? (lines + 1) / 2 : lines / 2;
    const int k = g / 2;
    // The metres along a street from its start to a share of its length.
    auto metres = [&](double across, double along) {
        return westEast ? SimGeoMetres(city.X(0), city.Y(across), city.X(along), city.Y(across))
                        : SimGeoMetres(city.X(across), city.Y(0), city.X(across), city.Y(along));
    };
    Route route;
    if (lines <= kOwnStreetLines) {
        const int street = k;
        const double across = (street + 0.5) / ofDirection;
        const double start = ((street * 7) % 10) / 10.0 * 0.3;
        const int legs = std::clamp(static_cast<int>(std::lround(metres(across, 0.7) / 800)), 2, 30);
        for (int i = 0; i <= legs; ++i) {
            const double along = start + 0.7 * i / legs;
            const double bend = 0.0015 * std::sin(i * 1.3 + street * 2.1);
            if (westEast)
                route.emplace_back(Rounded(city.X(along)), Rounded(city.Y(across) + bend));
            else
                route.emplace_back(Rounded(city.X(across) + bend), Rounded(city.Y(along)));
        }
        return route;
    }
    const int streets = SharedStreets(lines, ofDirection);
    const int place = StreetPlace(k % streets, streets), round = k / streets;
    const double across = (place + 0.5) / streets;
    // The street's stations over its whole length; a line drives 70 % of
    // them from a start that varies by line.
    const int streetLegs = std::clamp(static_cast<int>(std::lround(metres(across, 1) / 800)), 3, 43);
    const int legs = std::max(2, static_cast<int>(std::lround(streetLegs * 0.7)));
    const double share = std::fmod(((place * 7) % 10) / 10.0 + round * 0.382, 1.0);
    const int first = static_cast<int>(std::lround(share * (streetLegs - legs)));
    for (int i = first; i <= first + legs; ++i) {
        const double along = static_cast<double>(i) / streetLegs;
        const double bend = 0.0015 * std::sin(i * 1.3 + place * 2.1);
        if (westEast)
            route.emplace_back(Rounded(city.X(along)), Rounded(city.Y(across) + bend));
        else
            route.emplace_back(Rounded(city.X(across) + bend), Rounded(city.Y(along)));
    }
    return route;
}

void AppendRoute(std::string* out, const Route& route)
{
    *out += "[";
    for (size_t i = 0; i < route.size(); ++i)
        Append(out, "%s[%.5f, %.5f]", i ? ", " : "", route[i].first, route[i].second);
    *out += "]";
}

struct Texts {
    const char* line;    // "%d": the line's number
    const char* company; // "%d"
    const char* lineText;
    const char* authority; // who issued the drivers' qualification certificates
    const char* command;   // a control command of the device control log
};

std::string Plate(DemoFleetNames names, int n, int group, int inGroup)
{
    char text[64];
    if (names == DemoFleetNames::kNumbered)
        std::snprintf(text, sizeof text, "Bus %d-%d", group, inGroup);
    else
        std::snprintf(text, sizeof text, names == DemoFleetNames::kChinese ? "粤B·%05d" : "KV-%05d", n % 100000);
    return text;
}

std::string Driver(DemoFleetNames names, int n)
{
    static const char* const kFamily[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴", "徐", "孙"};
    static const char* const kGiven[] = {"伟", "芳", "磊", "静", "强", "敏", "军", "丽", "勇", "艳", "杰", "娟", "涛"};
    static const char* const kFirst[] = {"Alex", "Sam", "Chris", "Jordan", "Taylor", "Morgan", "Casey", "Robin"};
    static const char* const kLast[] = {"Smith", "Chen",   "Garcia", "Novak", "Okafor",  "Larsen",
                                        "Rossi", "Tanaka", "Brown",  "Silva", "Kowalski"};
    switch (names) {
    case DemoFleetNames::kChinese:
        return std::string(kFamily[n % 12]) + kGiven[(n / 12) % 13];
    case DemoFleetNames::kEnglish:
        return std::string(kFirst[n % 8]).substr(0, 1) + ". " + kLast[(n / 8) % 11];
    default:
        return "Driver " + std::to_string(n);
    }
}

void AppendDevice(std::string* out, DemoFleetNames names, const Texts& texts, int n, int group, int inGroup, int phaseS,
                  bool last)
{
    const bool online = n % 10 != 0;
    const int offlineEveryS = n % 17 == 0 ? 300 : 0;
    const int alarmEveryS = n % 7 == 0 ? 60 + n % 120 : 0;
    // The alarming vehicles take turns at the alarm kinds the statistics
    // window counts: emergency button, illegal door, parking too long, video
    // loss, motion detection, GPS signal lost and hard disk error (bus 14's,
    // whose status then shows the disk's error and the alarm image).
    static const int kAlarmKinds[] = {2, 6, 14, 4, 15, 18, 10, 2};
    const int alarmType = kAlarmKinds[n % 8];
    // The first alarms come within the demo's first minute.
    const int alarmFirstS = alarmEveryS > 0 ? 3 + n % 40 : 0;
    // Recorders of both models and JT/T 808 terminals; every thirteenth
    // offline and damaged (one of them for days), every nineteenth out of
    // service and every twenty-third reports a hard-disk error in its status
    // (a GPS fix, SD card sound, mobile link; ACC and parking follow its
    // motion).
    const int type = n % 5 == 3 ? 0x6201 : n % 5 == 4 ? 0x6101 : 0x6001;
    const bool damaged = n % 13 == 0;
    char company[96], lineText[64];
    std::snprintf(company, sizeof company, texts.company, 1 + group % 3);
    std::snprintf(lineText, sizeof lineText, texts.lineText, group);
    Append(out,
           "    { \"id\": %d, \"name\": \"%s\", \"idNo\": \"%d\", \"group\": %d, \"channels\": 4, \"type\": %d,"
           " \"damage\": %d, \"damageS\": %d, \"maintenance\": %s,%s"
           " \"texts\": { \"company\": \"%s\", \"line\": \"%s\", \"sim\": \"139%08d\","
           " \"driver\": \"%s\", \"authority\": \"%s\", \"command\": \"%s\", \"phone\": \"0755%07d\", \"serial\": "
           "\"SN%06d\"%s },\n     ",
           1000 + n, Plate(names, n, group, inGroup).c_str(), 20000 + n, group, type,
           damaged ? (n % 26 == 0 ? 3 : 2) : 1, damaged ? 86400 * (1 + n % 5) + 3600 : 0,
           n % 19 == 0 ? "true" : "false", n % 23 == 0 ? " \"status1\": 2416181633," : "", company, lineText, n,
           Driver(names, n).c_str(), texts.authority, texts.command, n, n,
           names == DemoFleetNames::kChinese ? ", \"channel\": \"通道\"" : "");
    Append(out,
           " \"online\": %s, \"obd\": %s, \"offlineEveryS\": %d, \"alarmEveryS\": %d, \"alarmType\": %d, "
           "\"alarmForS\": %d, \"alarmFirstS\": %d, \"phaseS\": %d }%s\n",
           online && !damaged ? "true" : "false", n % 3 == 1 ? "true" : "false", offlineEveryS, alarmEveryS, alarmType,
           alarmEveryS / 2, alarmFirstS, phaseS, last ? "" : ",");
}

// The map marks, spread over the city: points of the four point types (the
// depot and the terminal at ends of the first two lines), a polygon, a
// rectangle (top-left and bottom-right corners), a circle (centre and a
// point of its rim) and a line.
void AppendMarks(std::string* out, DemoFleetNames names, const City& city, const Route& first, const Route& second)
{
    const bool chinese = names == DemoFleetNames::kChinese;
    auto name = [chinese](const char* english, const char* chineseName) { return chinese ? chineseName : english; };
    Append(out,
           "  \"marks\": [\n"
           "    { \"name\": \"%s\", \"type\": 1, \"kind\": 1, \"longitudes\": \"%.6f\","
           " \"latitudes\": \"%.6f\", \"address\": \"%s\" },\n",
           name("Depot", "车场"), first.front().first, first.front().second - 0.002, name("North gate", "北门"));
    Append(out,
           "    { \"name\": \"%s\", \"type\": 2, \"kind\": 1, \"longitudes\": \"%.6f\", \"latitudes\": \"%.6f\" },\n",
           name("Fuel station", "加油站"), city.X(0.72), city.Y(0.31));
    Append(out,
           "    { \"name\": \"%s\", \"type\": 3, \"kind\": 1, \"longitudes\": \"%.6f\", \"latitudes\": \"%.6f\" },\n",
           name("School", "学校"), city.X(0.28), city.Y(0.74));
    Append(out,
           "    { \"name\": \"%s\", \"type\": 7, \"kind\": 1, \"longitudes\": \"%.6f\", \"latitudes\": \"%.6f\" },\n",
           name("Terminal", "总站"), second.back().first + 0.002, second.back().second);
    Append(out,
           "    { \"name\": \"%s\", \"type\": 4, \"kind\": 3, \"longitudes\": \"%.6f,%.6f,%.6f\","
           " \"latitudes\": \"%.6f,%.6f,%.6f\", \"colour\": \"0000FF\" },\n",
           name("Market", "市场"), city.X(0.52), city.X(0.57), city.X(0.62), city.Y(0.52), city.Y(0.58), city.Y(0.52));
    Append(out,
           "    { \"name\": \"%s\", \"type\": 5, \"kind\": 2, \"longitudes\": \"%.6f,%.6f\","
           " \"latitudes\": \"%.6f,%.6f\", \"colour\": \"00A000\" },\n",
           name("Yard", "停车场"), city.X(0.12), city.X(0.17), city.Y(0.22), city.Y(0.16));
    Append(out,
           "    { \"name\": \"%s\", \"type\": 4, \"kind\": 11, \"longitudes\": \"%.6f,%.6f\","
           " \"latitudes\": \"%.6f,%.6f\", \"colour\": \"A000A0\" },\n",
           name("Old town", "老城区"), city.X(0.42), city.X(0.46), city.Y(0.28), city.Y(0.28));
    Append(out,
           "    { \"name\": \"%s\", \"type\": 6, \"kind\": 6, \"longitudes\": \"%.6f,%.6f,%.6f\","
           " \"latitudes\": \"%.6f,%.6f,%.6f\", \"colour\": \"FF8000\" }\n"
           "  ] }\n",
           name("No-stop zone", "禁停区"), city.X(0.80), city.X(0.88), city.X(0.84), city.Y(0.80), city.Y(0.80),
           city.Y(0.88));
}

} // namespace

std::string MakeDemoFleet(int vehicles, int perGroup, DemoFleetNames names)
{
    if (vehicles < 1 || vehicles > kDemoFleetMaxVehicles || perGroup < 1)
        return {};
    const int groups = (vehicles + perGroup - 1) / perGroup;
    const Texts texts = names == DemoFleetNames::kChinese
                            ? Texts{"%d路", "城巴%d公司", "%d路", "深圳市交通运输局", "控制指令"}
                            : Texts{"Line %d", "City Bus %d", "L%d", "Transport Office", "control command"};
    const City city = CityFor(groups);
    std::vector<Route> routes;
    routes.reserve(static_cast<size_t>(groups));
    for (int g = 0; g < groups; ++g)
        routes.push_back(LineRoute(city, g, groups));
    std::string out;
    out.reserve(static_cast<size_t>(vehicles) * 600 + static_cast<size_t>(groups) * 1024 + 2048);
    out += "{ \"companies\": [ { \"name\": \"\",\n";
    out += "  \"users\": [ { \"name\": \"admin\", \"password\": \"123456\" },"
           " { \"name\": \"guest\", \"password\": \"\" } ],\n";
    out += "  \"groups\": [\n";
    for (int g = 1; g <= groups; ++g) {
        char name[64];
        std::snprintf(name, sizeof name, texts.line, g);
        Append(&out, "    { \"id\": %d, \"name\": \"%s\", \"parent\": -1, \"route\": ", g, name);
        AppendRoute(&out, routes[static_cast<size_t>(g - 1)]);
        out += g < groups ? " },\n" : " }\n";
    }
    out += "  ],\n  \"devices\": [\n";
    for (int g = 1; g <= groups; ++g) {
        // The line's buses follow each other evenly over a trip there and back.
        const int first = (g - 1) * perGroup + 1, count = std::min(perGroup, vehicles - first + 1);
        const int64_t cycleS = CSimRoutePlan(routes[static_cast<size_t>(g - 1)]).CycleMs() / 1000;
        for (int k = 0; k < count; ++k)
            AppendDevice(&out, names, texts, first + k, g, k + 1, static_cast<int>(cycleS * k / count),
                         first + k == vehicles);
    }
    out += "  ] } ],\n";
    AppendMarks(&out, names, city, routes.front(), routes.size() > 1 ? routes[1] : routes.front());
    return out;
}

std::string DemoRoadName(DemoFleetNames names, const std::string& line)
{
    return line + (names == DemoFleetNames::kChinese ? "大道" : " Road");
}

std::string DemoDistrictName(DemoFleetNames names, const std::string& line)
{
    return line + (names == DemoFleetNames::kChinese ? "片区" : " District");
}

std::string DemoCountryName(DemoFleetNames names)
{
    return names == DemoFleetNames::kChinese ? "模拟器" : "Simulator";
}
