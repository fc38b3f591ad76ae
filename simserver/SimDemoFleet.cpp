#include "SimDemoFleet.h"

#include <cstdio>

namespace {

void Append(std::string* out, const char* format, auto... values)
{
    char line[512];
    const int n = std::snprintf(line, sizeof(line), format, values...);
    if (n > 0)
        out->append(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1);
}

void AppendDevice(std::string* out, int n, int group, int inGroup, bool last)
{
    // A loop of four corners around a point of the city, spread by bus.
    const int lon = (n * 37) % 9000 + 500, lat = (n * 53) % 9000 + 500;
    const bool online = n % 10 != 0;
    const int offlineEveryS = n % 17 == 0 ? 300 : 0;
    const int alarmEveryS = n % 7 == 0 ? 60 + n % 120 : 0;
    // The first alarms come within the demo's first minute.
    const int alarmFirstS = alarmEveryS > 0 ? 3 + n % 40 : 0;
    // Recorders of both models and JT/T 808 terminals; every thirteenth
    // offline and damaged (one of them for days), every nineteenth out of
    // service and every twenty-third reports a hard-disk error in its status.
    const int type = n % 5 == 3 ? 0x6201 : n % 5 == 4 ? 0x6101 : 0x6001;
    const bool damaged = n % 13 == 0;
    Append(out,
           "    { \"id\": %d, \"name\": \"Bus %d-%d\", \"idNo\": \"%d\", \"group\": %d, \"channels\": 4, \"type\": %d,"
           " \"damage\": %d, \"damageS\": %d, \"maintenance\": %s,%s"
           " \"texts\": { \"company\": \"City Bus %d\", \"line\": \"L%d\", \"sim\": \"139%08d\","
           " \"driver\": \"Driver %d\", \"phone\": \"0755%07d\", \"serial\": \"SN%06d\" },\n     ",
           1000 + n, group, inGroup, 20000 + n, group, type, damaged ? (n % 26 == 0 ? 3 : 2) : 1,
           damaged ? 86400 * (1 + n % 5) + 3600 : 0, n % 19 == 0 ? "true" : "false",
           n % 23 == 0 ? " \"status1\": 2147483905," : "", 1 + group % 3, group, n, n, n, n);
    Append(out,
           " \"online\": %s, \"obd\": %s, \"offlineEveryS\": %d, \"alarmEveryS\": %d, \"alarmType\": %d, "
           "\"alarmForS\": %d, \"alarmFirstS\": %d,"
           " \"route\": [[114.%04d, 22.%04d], [114.%04d, 22.%04d], [114.%04d, 22.%04d], [114.%04d, 22.%04d]] }%s\n",
           online && !damaged ? "true" : "false", n % 3 == 1 ? "true" : "false", offlineEveryS, alarmEveryS, 1 + n % 8,
           alarmEveryS / 2, alarmFirstS, lon, lat, lon + 400, lat, lon + 400, lat + 400, lon, lat + 400,
           last ? "" : ",");
}

} // namespace

std::string MakeDemoFleet(int vehicles, int perGroup)
{
    if (vehicles < 1 || vehicles > kDemoFleetMaxVehicles || perGroup < 1)
        return {};
    const int groups = (vehicles + perGroup - 1) / perGroup;
    std::string out;
    out.reserve(static_cast<size_t>(vehicles) * 600 + static_cast<size_t>(groups) * 64 + 256);
    out += "{ \"companies\": [ { \"name\": \"\",\n";
    out += "  \"users\": [ { \"name\": \"admin\", \"password\": \"123456\" },"
           " { \"name\": \"guest\", \"password\": \"\" } ],\n";
    out += "  \"groups\": [\n";
    for (int g = 1; g <= groups; ++g)
        Append(&out, "    { \"id\": %d, \"name\": \"Line %d\", \"parent\": -1 }%s\n", g, g, g < groups ? "," : "");
    out += "  ],\n  \"devices\": [\n";
    for (int n = 1; n <= vehicles; ++n)
        AppendDevice(&out, n, (n - 1) / perGroup + 1, (n - 1) % perGroup + 1, n == vehicles);
    out += "  ] } ],\n";
    // Map marks of every kind: points of the four point types, a polygon,
    // a rectangle (top-left and bottom-right corners), a circle (centre
    // and a point of its rim) and a line.
    out += "  \"marks\": [\n"
           "    { \"name\": \"Depot\", \"type\": 1, \"kind\": 1, \"longitudes\": \"114.050000\","
           " \"latitudes\": \"22.550000\", \"address\": \"North gate\" },\n"
           "    { \"name\": \"Fuel station\", \"type\": 2, \"kind\": 1, \"longitudes\": \"114.080000\","
           " \"latitudes\": \"22.560000\" },\n"
           "    { \"name\": \"School\", \"type\": 3, \"kind\": 1, \"longitudes\": \"114.070000\","
           " \"latitudes\": \"22.580000\" },\n"
           "    { \"name\": \"Terminal\", \"type\": 7, \"kind\": 1, \"longitudes\": \"114.100000\","
           " \"latitudes\": \"22.600000\" },\n"
           "    { \"name\": \"Market\", \"type\": 4, \"kind\": 3, \"longitudes\": \"114.05,114.07,114.09\","
           " \"latitudes\": \"22.55,22.56,22.55\", \"colour\": \"0000FF\" },\n"
           "    { \"name\": \"Yard\", \"type\": 5, \"kind\": 2, \"longitudes\": \"114.06,114.08\","
           " \"latitudes\": \"22.59,22.57\", \"colour\": \"00A000\" },\n"
           "    { \"name\": \"Old town\", \"type\": 4, \"kind\": 11, \"longitudes\": \"114.03,114.04\","
           " \"latitudes\": \"22.53,22.53\", \"colour\": \"A000A0\" },\n"
           "    { \"name\": \"No-stop zone\", \"type\": 6, \"kind\": 6, \"longitudes\": \"114.09,114.11,114.10\","
           " \"latitudes\": \"22.58,22.58,22.60\", \"colour\": \"FF8000\" }\n"
           "  ] }\n";
    return out;
}
