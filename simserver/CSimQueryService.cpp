#include "simserver/CSimQueryService.h"

#include "base/CivilDays.h"
#include "base/CodePage.h"
#include "base/TickClock.h"
#include "protocol/CAVParse.h"
#include "protocol/DataServerPackets.h"
#include "protocol/QueryPackets.h"
#include "protocol/ReplyCheck.h"
#include "protocol/RowWidening.h"
#include "protocol/WireBytes.h"
#include "simserver/CSimDataServer.h"
#include "simserver/CSimFleet.h"
#include "simserver/CSimVehicles.h"
#include "simserver/SimRoutePlan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <tuple>

namespace {

constexpr size_t kMaxRequestBytes = 1 << 20;
// Room kept behind the rows for the end frame, so appending it does not
// move the rows again.
constexpr size_t kEndFrameRoom = 64;
// Size of the parts a streamed track is handed over in.
constexpr size_t kStreamPartBytes = 256 * 1024;
// Status word 1: a valid position (bit 0) from GPS (bits 17-18 = 2).
constexpr uint32_t kPositionFromGps = 1u | (2u << 17);
constexpr uint32_t kAccOn = 1u << 1;

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The packed device time of a local date-time moved on by seconds (carried
// into the next days by the calendar; fields out of range carry over as
// timegm carries them). Worked out by the calendar's arithmetic: a track of
// 30,000 points packs 30,000 times, and the C library's conversions take a
// process-wide lock each.
uint32_t PackTime(const SYSTEMTIME& t, uint32_t addSeconds)
{
    const int64_t month = int64_t{t.wMonth} - 1;
    const int64_t firstYear = t.wYear + FloorDiv(month, 12);
    const unsigned firstMonth = static_cast<unsigned>(month - FloorDiv(month, 12) * 12) + 1;
    const int64_t seconds = (DaysFromCivil(firstYear, firstMonth, 1) + t.wDay - 1) * 86400 + int64_t{t.wHour} * 3600 +
                            int64_t{t.wMinute} * 60 + t.wSecond + addSeconds;
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t inDay = seconds - days * 86400;
    int64_t year;
    unsigned m, d;
    CivilFromDays(days, &year, &m, &d);
    const uint32_t packedYear = year >= 2000 ? static_cast<uint32_t>(year - 2000) : 0u;
    return (packedYear & 0x3F) | (m & 0xF) << 6 | (d & 0x1F) << 10 | static_cast<uint32_t>(inDay / 3600) << 15 |
           static_cast<uint32_t>(inDay / 60 % 60) << 20 | static_cast<uint32_t>(inDay % 60) << 26;
}

// Parking too long (14) and its end (64): alarms of a vehicle that stands.
bool IsParkingAlarm(uint32_t type)
{
    return type == 14 || type == 64;
}

// A 236-byte alarm record of a device at a point of its route: driving,
// but for a parking alarm, which stands.
void MakeAlarmRecord(const std::string& idNo, uint32_t deviceIndex, uint32_t i, uint32_t type, const SYSTEMTIME& begin,
                     uint8_t* out)
{
    memset(out, 0, kAlarmInfoBytes);
    PutText(out, 0, idNo, 32);
    const uint32_t time = PackTime(begin, i * 10);
    PutU32(out, 32, time);                                                            // status time
    PutU32(out, 36, IsParkingAlarm(type) ? 0 : 300 + i % 400);                        // speed 0.1 km/h
    PutU32(out, 40, 1000 * i);                                                        // mileage
    PutU32(out, 44, kPositionFromGps);                                                // position valid, GPS
    PutU32(out, 52, static_cast<uint32_t>(114000000 + deviceIndex * 10000 + i * 20)); // longitude
    PutU32(out, 56, static_cast<uint32_t>(22500000 + deviceIndex * 10000 + i * 15));  // latitude
    PutU32(out, 132, time);
    PutU16(out, 136, static_cast<uint16_t>(type));
    PutU16(out, 138, static_cast<uint16_t>(i));
    PutU32(out, 140, i); // parameter block 1: parameters 1-5
    PutU32(out, 144, i % 2);
    PutU32(out, 148, i % 6);
    PutU32(out, 152, 1 + i % 2);
    PutU32(out, 156, i % 2);
    PutU32(out, 172, i + 1); // parameter block 2
    PutU32(out, 204, i + 2); // parameter block 3
}

// A local date-time as seconds of the civil calendar, for comparisons.
int64_t LocalKey(const SYSTEMTIME& t)
{
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// The same of a packed device time (year - 2000, month, day, hour, minute,
// second in 6, 4, 5, 5, 6 and 6 bits).
int64_t PackedKey(uint32_t packed)
{
    return DaysFromCivil(2000 + (packed & 0x3F), (packed >> 6) & 0xF, (packed >> 10) & 0x1F) * 86400 +
           ((packed >> 15) & 0x1F) * 3600 + ((packed >> 20) & 0x3F) * 60 + (packed >> 26);
}

// The local date-time of wall-clock ms.
SYSTEMTIME LocalTimeOf(int64_t wallMs)
{
    const time_t seconds = static_cast<time_t>(wallMs / 1000 - (wallMs % 1000 < 0));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    SYSTEMTIME t{};
    SystemTimeFromTm(tm, &t);
    return t;
}

// A range that runs past now ends now.
void EndAtNow(SYSTEMTIME* end, const SYSTEMTIME& now)
{
    if (LocalKey(*end) > LocalKey(now))
        *end = now;
}

int64_t SecondsBetween(const SYSTEMTIME& begin, const SYSTEMTIME& end)
{
    auto seconds = [](const SYSTEMTIME& t) {
        return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    };
    return seconds(end) - seconds(begin);
}

// What a track point carries beyond its alarm record: a heading, a speed
// of 0-100 km/h, a temperature and, for devices with OBD, the presence
// word and a rising OBD mileage counter (hundredths of a km).
void MakeTrackValues(uint32_t i, bool obd, uint8_t* record)
{
    PutU32(record, 36, (i * 37) % 1001);                                             // speed 0-100.0 km/h
    PutU32(record, 48, ((i * 15) % 360) << 23);                                      // heading
    PutU16(record, 66, static_cast<uint16_t>(2000 + static_cast<int>(i % 50) * 10)); // 20.00-24.90 degrees
    if (obd) {
        PutU32(record, 84, 1);               // OBD values present
        PutU32(record, 108, 500000 + i * 3); // counter
        // The OBD values (hundredths): load, coolant, engine speed, speed,
        // throttle, battery voltage, fuel level.
        PutU16(record, 88, static_cast<uint16_t>((i * 7) % 101 * 100));
        PutU16(record, 90, static_cast<uint16_t>((80 + i % 20) * 100));
        PutU32(record, 92, (800 + (i * 53) % 3000) * 100);
        PutU16(record, 96, static_cast<uint16_t>((i * 37) % 1001 * 10));
        PutU16(record, 98, static_cast<uint16_t>((i * 11) % 101 * 100));
        PutU16(record, 100, static_cast<uint16_t>(2400 + i % 40 * 10));
        PutU16(record, 102, static_cast<uint16_t>(100 - i % 100) * 100);
    }
}

// Wall-clock ms (UTC) of a local date-time moved on by seconds.
int64_t LocalToWallMs(const SYSTEMTIME& t, int64_t addSeconds)
{
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_isdst = -1;
    return (static_cast<int64_t>(mktime(&tm)) + addSeconds) * 1000;
}

// A device's state on its route at a wall-clock time: place, speed,
// heading, odometer, parking and readings, as the live fleet reports them.
struct RouteSample {
    SimMotion motion;
    uint32_t odometer = 0;
    SimReadings readings;
};

RouteSample SampleRoute(const SimDevice& device, const CSimRoutePlan& plan, int64_t wallMs)
{
    RouteSample s;
    s.motion = plan.At(SimRouteClockMs(device, wallMs));
    s.odometer = SimOdometerMetres(device, s.motion);
    s.readings = SimReadingsAt(device, wallMs, s.motion, s.odometer);
    return s;
}

// The status part of a record (at byte 32) from a route sample.
void PutRouteStatus(const RouteSample& s, uint32_t time, uint8_t* out)
{
    const uint32_t speed = static_cast<uint32_t>(std::lround(s.motion.metresPerSecond * 36.0)) & 0x3FFF;
    uint32_t status1 = kPositionFromGps | (1u << 7) | (1u << 8) | (1u << 30);
    // The engine runs (ACC on) but while parked at an end.
    status1 |= s.motion.layover ? 1u << 13 : kAccOn;
    PutU32(out, 32, time);
    PutU32(out, 36, speed | ((s.readings.fuelCentipercent * 2) << 14));
    PutU32(out, 40, s.odometer);
    PutU32(out, 44, status1);
    PutU32(out, 48, (static_cast<uint32_t>(s.motion.heading) % 360) << 23);
    PutU32(out, 52, static_cast<uint32_t>(static_cast<int32_t>(std::lround(s.motion.longitude * 1e6))));
    PutU32(out, 56, static_cast<uint32_t>(static_cast<int32_t>(std::lround(s.motion.latitude * 1e6))));
    PutU32(out, 60, s.motion.layover ? static_cast<uint32_t>(s.motion.stoppedS) + 1 : 0);
    PutU16(out, 66, static_cast<uint16_t>(s.readings.temperature));
}

// The OBD values of a 240-byte point (bytes of the alarm record part, as
// MakeTrackValues): presence, the counter in hundredths of a km (the
// odometer's), load, coolant, engine speed, speed, throttle, battery, fuel.
void PutRouteObd(const RouteSample& s, uint8_t* record)
{
    const SimReadings& r = s.readings;
    PutU32(record, 84, 1);
    PutU32(record, 108, s.odometer / 10);
    PutU16(record, 88, static_cast<uint16_t>(r.load * 100));
    PutU16(record, 90, static_cast<uint16_t>(r.coolant * 100));
    PutU32(record, 92, r.engineRpm * 100);
    PutU16(record, 96, static_cast<uint16_t>(std::lround(s.motion.metresPerSecond * 360.0)));
    PutU16(record, 98, static_cast<uint16_t>(r.throttle * 100));
    PutU16(record, 100, static_cast<uint16_t>(r.batteryCentivolts));
    PutU16(record, 102, static_cast<uint16_t>(r.fuelCentipercent));
}

// Point i of a route track: where the device is 10 i seconds after the
// begin, as the live fleet places it (SimRoutePlan.h), parked at either end
// of its route (bit 13, for how long), with an invalid position every 97th
// point and an alarm point every 25th while it drives (type 11 with its
// speed parameter every other time). A device without a route drives a
// straight line at 29 km/h. beginWallMs: begin as LocalToWallMs gives it
// (worked out once per query: the local-time conversion reads the time
// zone anew on every call). Returns the record kind: 1 a report, 2 an alarm.
uint32_t MakeRoutePoint(const std::string& idNo, const SimDevice* device, const CSimRoutePlan& plan, uint32_t i,
                        const SYSTEMTIME& begin, int64_t beginWallMs, uint32_t* mileage, uint8_t* out)
{
    memset(out, 0, kAlarmInfoBytes);
    PutText(out, 0, idNo, 32);
    const uint32_t time = PackTime(begin, i * 10);
    bool stopped = false;
    uint32_t speed = 0;
    if (device && plan.HasPlace()) {
        const RouteSample s = SampleRoute(*device, plan, beginWallMs + int64_t{i} * 10000);
        PutRouteStatus(s, time, out);
        if (device->obd)
            PutRouteObd(s, out);
        stopped = s.motion.stopped;
        speed = GetU32(out, 36) & 0x3FFF;
    } else {
        speed = 80 * 36 / 10;
        if (i > 0)
            *mileage += 80;
        PutU32(out, 32, time);
        PutU32(out, 36, speed);
        PutU32(out, 40, *mileage);
        PutU32(out, 44, kPositionFromGps | kAccOn | (1u << 7) | (1u << 8) | (1u << 30));
        PutU32(out, 48, 45u << 23);
        PutU32(out, 52, static_cast<uint32_t>(static_cast<int32_t>((114.0 + i * 0.0002) * 1e6)));
        PutU32(out, 56, static_cast<uint32_t>(static_cast<int32_t>((22.5 + i * 0.00015) * 1e6)));
    }
    if (i % 97 == 96)
        PutU32(out, 44, GetU32(out, 44) & ~kPositionFromGps); // no fix: no source either
    PutU32(out, 132, time);
    if (i % 25 == 24 && !stopped) {
        const bool overspeed = (i / 25) % 2 == 0;
        PutU16(out, 136, overspeed ? 11 : 2);
        PutU32(out, 140, overspeed ? speed * 10 : 0); // hundredths of km/h
        return 2;
    }
    return 1;
}

void AppendFrame(std::vector<uint8_t>* out, uint32_t kind, const uint8_t* row, size_t length)
{
    // Header and row appended as they are: no zero-filling of the bytes
    // written over at once.
    uint8_t header[16] = {};
    BuildDataFrame(header, static_cast<uint32_t>(length), 0, kind);
    out->insert(out->end(), header, header + sizeof(header));
    out->insert(out->end(), row, row + length);
}

void PutTime16(uint8_t* out, size_t at, const SYSTEMTIME& t)
{
    const uint16_t fields[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, 0};
    memcpy(out + at, fields, sizeof fields);
}

// The begin of a range moved on by seconds (within the day, carried into
// the next days by the calendar).
SYSTEMTIME AddSeconds(const SYSTEMTIME& t, long seconds)
{
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = static_cast<int>(t.wSecond + seconds);
    timegm(&tm);
    SYSTEMTIME r{};
    r.wYear = static_cast<WORD>(tm.tm_year + 1900);
    r.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    r.wDay = static_cast<WORD>(tm.tm_mday);
    r.wHour = static_cast<WORD>(tm.tm_hour);
    r.wMinute = static_cast<WORD>(tm.tm_min);
    r.wSecond = static_cast<WORD>(tm.tm_sec);
    return r;
}

// The days of a range, first to last.
std::vector<SYSTEMTIME> DaysOf(const SYSTEMTIME& begin, const SYSTEMTIME& end)
{
    std::vector<SYSTEMTIME> days;
    SYSTEMTIME day = begin;
    day.wHour = day.wMinute = day.wSecond = 0;
    for (int guard = 0; guard < 400; ++guard) {
        if (std::make_tuple(day.wYear, day.wMonth, day.wDay) > std::make_tuple(end.wYear, end.wMonth, end.wDay))
            break;
        days.push_back(day);
        day = AddSeconds(day, 86400);
    }
    return days;
}

// Seconds between the begin and the end of a range (at least 1).
long RangeSeconds(const SYSTEMTIME& begin, const SYSTEMTIME& end)
{
    auto seconds = [](const SYSTEMTIME& t) {
        std::tm tm{};
        tm.tm_year = t.wYear - 1900;
        tm.tm_mon = t.wMonth - 1;
        tm.tm_mday = t.wDay;
        tm.tm_hour = t.wHour;
        tm.tm_min = t.wMinute;
        tm.tm_sec = t.wSecond;
        return static_cast<long>(timegm(&tm));
    };
    return std::max(1L, seconds(end) - seconds(begin));
}

// The user-log rows the simulator keeps: (log type, event).
constexpr int kUserLogs[][2] = {{1, 1}, {1, 2},  {1, 4}, {2, 1}, {2, 2}, {2, 3},
                                {2, 4}, {2, 13}, {3, 1}, {3, 3}, {3, 6}, {9, 1}};

// Every row of an other-normal request before its page is cut out: per
// device and row index for the vehicle kinds, per day for the damage ratio
// (the second day missing, the third with c = b), per device and day for
// the mileage (the first device's first day ending below its start; with
// routeFleet, a device on a route reads its odometer at the day's first
// and last second instead), the user logs filtered by type and event (-1
// any).
// A device's own text of the fleet (UTF-8), empty when it has none.
std::string FleetDeviceText(const CSimFleet& fleet, const std::string& idNo, const char* key)
{
    const SimDevice* device = fleet.FindDevice(idNo);
    if (!device)
        return std::string();
    const auto it = device->texts.find(key);
    return it == device->texts.end() ? std::string() : it->second;
}

std::vector<std::vector<uint8_t>> OtherNomalRows(const OtherNomalKind& kind, const QueryConditions& c,
                                                 const std::vector<std::string>& devices, int perDevice,
                                                 const CSimFleet* routeFleet, const CSimFleet& fleet)
{
    std::vector<std::vector<uint8_t>> rows;
    const long span = RangeSeconds(c.begin, c.end);
    auto row = [&rows, &kind] {
        rows.emplace_back(kind.rowBytes, 0);
        return rows.back().data();
    };
    if (kind.kind == 21) {
        const std::vector<SYSTEMTIME> days = DaysOf(c.begin, c.end);
        for (size_t d = 0; d < days.size(); ++d) {
            if (d == 1)
                continue; // a day the server has nothing for
            uint8_t* r = row();
            PutTime16(r, 0, days[d]);
            const int vehicles = static_cast<int>(std::max<size_t>(1, devices.size()));
            const int b = d == 2 ? vehicles : static_cast<int>(d % 2);
            PutU32(r, 16, static_cast<uint32_t>(1 + d % 3)); // a
            PutU32(r, 20, static_cast<uint32_t>(b));         // b
            PutU32(r, 24, static_cast<uint32_t>(vehicles));  // c
        }
        return rows;
    }
    if (kind.kind == 23) {
        const int type = static_cast<int32_t>(c.userLog[0]), event = static_cast<int32_t>(c.userLog[1]);
        int n = 0;
        for (int repeat = 0; repeat < std::max(1, perDevice); ++repeat) {
            for (const auto& log : kUserLogs) {
                if ((type != -1 && log[0] != type) || (event != -1 && log[1] != event))
                    continue;
                uint8_t* r = row();
                PutTime16(r, 0, AddSeconds(c.begin, (n++ * 600) % span));
                PutText(r, 16, "admin", 32);
                PutText(r, 48, devices.empty() ? std::string() : devices[static_cast<size_t>(n) % devices.size()], 32);
                PutU32(r, 80, static_cast<uint32_t>(log[0]));
                PutU32(r, 84, static_cast<uint32_t>(log[1]));
                PutText(r, 88, std::to_string(n % 4), 1024);
            }
        }
        return rows;
    }
    if (kind.kind == 22) {
        const std::vector<SYSTEMTIME> days = DaysOf(c.begin, c.end);
        for (size_t v = 0; v < devices.size(); ++v) {
            for (size_t d = 0; d < days.size(); ++d) {
                uint8_t* r = row();
                PutText(r, 0, devices[v], 32);
                PutTime16(r, 32, days[d]);
                SYSTEMTIME last = days[d];
                last.wHour = 23, last.wMinute = 59, last.wSecond = 59;
                const SimDevice* device = routeFleet ? routeFleet->FindDevice(devices[v]) : nullptr;
                if (device && !device->route.empty()) {
                    // The day driven so far: its odometer at the range's end
                    // when that comes first (now, for today).
                    EndAtNow(&last, c.end);
                    PutTime16(r, 48, last);
                    const CSimRoutePlan plan(device->route);
                    PutU32(r, 80, SampleRoute(*device, plan, LocalToWallMs(days[d], 0)).odometer);
                    PutU32(r, 84, SampleRoute(*device, plan, LocalToWallMs(last, 0)).odometer);
                    continue;
                }
                PutTime16(r, 48, last);
                const uint32_t start = static_cast<uint32_t>(100000 * (v + 1) + 25000 * d);
                PutU32(r, 80, start);
                PutU32(r, 84, v == 0 && d == 0 ? start - 500 : start + 25000);
            }
        }
        return rows;
    }
    for (size_t v = 0; v < devices.size(); ++v) {
        for (int i = 0; i < perDevice; ++i) {
            uint8_t* r = row();
            const SYSTEMTIME at = AddSeconds(c.begin, (static_cast<long>(v) * 977 + i * 3600L) % span);
            switch (kind.kind) {
            case 5:
                PutTime16(r, 0, at);
                PutText(r, 16, "admin", 32);
                PutText(r, 48, devices[v], 32);
                {
                    // The fleet's word for a command, in its language.
                    const std::string word = FleetDeviceText(fleet, devices[v], "command");
                    PutText(r, 84, Utf8ToAnsi((word.empty() ? "control command" : word) + " " + std::to_string(i + 1)),
                            1024);
                }
                break;
            case 17:
                PutText(r, 0, devices[v], 32);
                for (int k = 0; k < 4; ++k)
                    PutU32(r, 52 + 4 * static_cast<size_t>(k), static_cast<uint32_t>(i * 10 + k + 1));
                break;
            case 18: {
                const uint32_t kinds[] = {1, 2, 5, 6, 9};
                PutText(r, 0, devices[v], 32);
                PutU32(r, 32, kinds[i % 5]);
                PutTime16(r, 36, at);
                break;
            }
            case 19: {
                const uint32_t kinds[] = {0, 1, 2, 7};
                PutText(r, 0, devices[v], 32);
                PutU32(r, 32, kinds[i % 4]);
                PutTime16(r, 36, at);
                PutU32(r, 52, static_cast<uint32_t>(114050000 + static_cast<int>(v) * 1000));
                PutU32(r, 56, static_cast<uint32_t>(22540000 + i * 1000));
                PutU32(r, 60, static_cast<uint32_t>(4550 + i * 10));
                PutU32(r, 64, static_cast<uint32_t>(-3 - i));
                PutU32(r, 68, static_cast<uint32_t>(-1250 + i * 100));
                break;
            }
            case 20:
                PutText(r, 0, devices[v], 32);
                PutTime16(r, 32, at);
                {
                    // A learner's check-in: student number, name (the fleet's
                    // driver of the vehicle, in the fleet's language), licence
                    // class and enrolment date.
                    const std::string driver = FleetDeviceText(fleet, devices[v], "driver");
                    PutText(r, 48, "2026" + std::to_string(100000 + (v + 1) * 10 + static_cast<size_t>(i)).substr(1),
                            32);
                    PutText(r, 80, Utf8ToAnsi(driver.empty() ? "Driver " + std::to_string(v + 1) : driver, 31), 32);
                    PutText(r, 112, i % 2 ? "C2" : "C1", 32);
                    PutText(r, 144, "2026-03-0" + std::to_string(1 + (v + static_cast<size_t>(i)) % 9), 32);
                }
                break;
            default:
                PutText(r, 0, devices[v], 32);
                PutU32(r, 32, static_cast<uint32_t>(i));
                break;
            }
        }
    }
    return rows;
}

// The position of a device in the fleet (stable numbers across queries);
// a device the fleet does not have counts from 1000000 on.
uint32_t FleetIndex(const CSimFleet& fleet, const std::string& idNo, uint32_t asked)
{
    uint32_t index = 0;
    for (const auto& company : fleet.Companies())
        for (const auto& device : company.devices) {
            if (device.idNo == idNo)
                return index;
            ++index;
        }
    return 1000000 + asked;
}

std::vector<std::string> DevicesOf(const CSimFleet& fleet, const std::vector<std::string>& asked)
{
    if (!asked.empty())
        return asked;
    std::vector<std::string> all;
    for (const auto& company : fleet.Companies())
        for (const auto& device : company.devices)
            all.push_back(device.idNo);
    return all;
}

} // namespace

CSimQueryService::CSimQueryService(const CSimFleet& fleet, const CSimDataServer* files) : m_fleet(fleet), m_files(files)
{
}

uint32_t CSimQueryService::AlarmNumber(uint32_t device, uint32_t alarm)
{
    return 1 + device * 1000 + alarm % 1000;
}

bool CSimQueryService::IsAcknowledged(uint32_t number) const
{
    std::lock_guard lock(m_mutex);
    return m_acknowledged.count(number) != 0;
}

void CSimQueryService::Acknowledge(const std::vector<uint32_t>& numbers, const uint8_t* record)
{
    std::lock_guard lock(m_mutex);
    m_acknowledged.insert(numbers.begin(), numbers.end());
    if (!record || record[0] == 0)
        return;
    // The same alarm acknowledged again is kept once.
    for (const KeptAck& k : m_keptAcks)
        if (memcmp(k.record.data(), record, kAlarmInfoBytes) == 0)
            return;
    if (m_keptAcks.size() >= kMaxKeptAcks)
        m_keptAcks.erase(m_keptAcks.begin());
    m_keptAcks.push_back({m_nextKeptNumber++, std::vector<uint8_t>(record, record + kAlarmInfoBytes)});
    m_acknowledged.insert(m_keptAcks.back().number);
}

void CSimQueryService::SetNowFunction(std::function<int64_t()> wallMs)
{
    std::lock_guard lock(m_mutex);
    m_now = std::move(wallMs);
}

int64_t CSimQueryService::NowWallMs() const
{
    std::function<int64_t()> now;
    {
        std::lock_guard lock(m_mutex);
        now = m_now;
    }
    if (now)
        return now();
    IClock& clock = GetClock();
    return clock.WallSeconds() * 1000 + clock.WallMillis();
}

void CSimQueryService::SetSettings(const SimQuerySettings& settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

SimQuerySettings CSimQueryService::Settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::vector<std::vector<uint8_t>> CSimQueryService::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool CSimQueryService::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

size_t CSimQueryService::KeepAlives() const
{
    std::lock_guard lock(m_mutex);
    return m_keepAlives;
}

std::vector<uint8_t> CSimQueryService::BuildRows(const std::vector<uint8_t>& request, const RowSink& sink) const
{
    const SimQuerySettings settings = Settings();
    _IDNPacketHeader header;
    ReadPacketHeader(request.data(), request.size(), &header);
    const uint8_t* data = request.data();
    const size_t length = request.size();
    std::vector<uint8_t> out;
    bool built = true;
    if (header.command == kQueryAlarm || header.command == kQueryAlarmExtended || header.command == kQueryAckAlarm)
        built = AppendAlarmRows(header.command, data, length, settings, &out);
    else if (header.command == kQueryTrack)
        built = AppendTrackRows(data, length, settings, sink, &out);
    else if (header.command == kQuerySearchFile)
        built = AppendServerFileRows(data, length, &out);
    else if (const OtherNomalKind* kind = FindOtherNomalByRequest(header.command))
        built = AppendOtherNomalRows(*kind, data, length, settings, &out);
    return built ? out : std::vector<uint8_t>{};
}

std::vector<std::pair<uint32_t, uint32_t>> CSimQueryService::MatchAlarms(uint32_t command, const QueryConditions& c,
                                                                         const std::vector<uint32_t>& fleetIndex,
                                                                         int perDevice,
                                                                         std::vector<KeptAck>* kept) const
{
    const bool ack = command == kQueryAckAlarm;
    const bool latestOnly = command == kQueryAlarmExtended;
    // Acknowledged alarms: selection 1 the acknowledged ones, 2 the open
    // ones, any other value all. The records the operator acknowledged
    // come first (device kKeptDevice, alarm: their place in kept), then the
    // made-up alarms of each device.
    std::vector<std::pair<uint32_t, uint32_t>> matching; // device, alarm
    if (ack && c.selection != 2) {
        const std::set<std::string> asked(c.idNos.begin(), c.idNos.end());
        std::lock_guard lock(m_mutex);
        for (const KeptAck& k : m_keptAcks) {
            const std::string idNo(reinterpret_cast<const char*>(k.record.data()),
                                   strnlen(reinterpret_cast<const char*>(k.record.data()), 32));
            const int64_t at = PackedKey(GetU32(k.record.data(), 132));
            if ((asked.empty() || asked.count(idNo)) && at >= LocalKey(c.begin) && at <= LocalKey(c.end)) {
                matching.emplace_back(kKeptDevice, static_cast<uint32_t>(kept->size()));
                kept->push_back(k);
            }
        }
    }
    for (uint32_t d = 0; d < fleetIndex.size(); ++d)
        for (int i = latestOnly ? std::max(perDevice - 1, 0) : 0; i < perDevice; ++i) {
            const bool acknowledged = IsAcknowledged(AlarmNumber(fleetIndex[d], static_cast<uint32_t>(i)));
            if (!ack || (c.selection != 1 && c.selection != 2) || acknowledged == (c.selection == 1))
                matching.emplace_back(d, static_cast<uint32_t>(i));
        }
    return matching;
}

bool CSimQueryService::AppendAlarmRows(uint32_t command, const uint8_t* data, size_t length,
                                       const SimQuerySettings& settings, std::vector<uint8_t>* out) const
{
    const bool ack = command == kQueryAckAlarm;
    QueryConditions c;
    if (!(ack ? ParseAckAlarmQueryRequest(data, length, &c) : ParseAlarmQueryRequest(data, length, &c)))
        return false;
    // Every matching record in a fixed order (device by device, ten
    // seconds apart from the begin, none after the end); the extended
    // query keeps the latest of each device; then the asked page.
    const auto devices = DevicesOf(m_fleet, c.idNos);
    if (settings.routeTrackMax > 0)
        EndAtNow(&c.end, LocalTimeOf(NowWallMs()));
    const int64_t span = SecondsBetween(c.begin, c.end);
    const int perDevice = span < 0 ? 0 : static_cast<int>(std::min<int64_t>(settings.alarmsPerDevice, span / 10 + 1));
    std::vector<uint32_t> fleetIndex(devices.size());
    for (uint32_t d = 0; d < devices.size(); ++d)
        fleetIndex[d] = FleetIndex(m_fleet, devices[d], d);
    std::vector<KeptAck> kept;
    const auto matching = MatchAlarms(command, c, fleetIndex, perDevice, &kept);
    size_t first = 0, count = matching.size();
    if (c.pageSize > 0) {
        first = std::min<size_t>(matching.size(), static_cast<size_t>(c.page) * c.pageSize);
        count = std::min<size_t>(matching.size() - first, c.pageSize);
    }
    const bool shortRows = settings.shortRows;
    const size_t alarmRow = shortRows ? kAlarmRowShortBytes : kAlarmRowLongBytes;
    const int64_t beginWallMs = LocalToWallMs(c.begin, 0);
    uint8_t record[kAlarmInfoBytes];
    uint8_t row[kTrackPointBytes + 16];
    for (size_t k = first; k < first + count; ++k) {
        const uint32_t d = matching[k].first;
        const uint32_t i = matching[k].second;
        if (d == kKeptDevice) {
            // An acknowledged alarm as the client sent it.
            NarrowAlarmRecord(kept[i].record.data(), shortRows, row);
            PutU32(row, alarmRow, kept[i].number);
            PutU32(row, alarmRow + 4, 1);
            PutU32(row, alarmRow + 8, 0);
            PutU32(row, alarmRow + 12, 0);
            AppendFrame(out, kRowKindAlarm, row, alarmRow + 16);
            continue;
        }
        const uint32_t type = c.types.empty() ? 1 + i % 26 : c.types[i % c.types.size()];
        MakeAlarmRecord(devices[d], d, i, type, c.begin, record);
        // With route tracks, a device on a route has its alarms where
        // and as it drove then; a parking alarm where it stood then, or
        // last stood before (speed 0, at the station or the end).
        const SimDevice* device = settings.routeTrackMax > 0 ? m_fleet.FindDevice(devices[d]) : nullptr;
        if (device && !device->route.empty()) {
            const CSimRoutePlan plan(device->route);
            int64_t wallMs = beginWallMs + int64_t{i} * 10000;
            if (IsParkingAlarm(type)) {
                const int64_t routeMs = SimRouteClockMs(*device, wallMs);
                wallMs -= routeMs - plan.LastStandMs(routeMs);
            }
            PutRouteStatus(SampleRoute(*device, plan, wallMs), PackTime(c.begin, i * 10), record);
        }
        NarrowAlarmRecord(record, shortRows, row);
        size_t n = alarmRow;
        if (ack) {
            const uint32_t number = AlarmNumber(fleetIndex[d], i);
            PutU32(row, n, number);
            PutU32(row, n + 4, IsAcknowledged(number) ? 1u : 0u);
            PutU32(row, n + 8, 0);
            PutU32(row, n + 12, 0);
            n += 16;
        }
        AppendFrame(out, kRowKindAlarm, row, n);
    }
    return true;
}

bool CSimQueryService::AppendTrackRows(const uint8_t* data, size_t length, const SimQuerySettings& settings,
                                       const RowSink& sink, std::vector<uint8_t>* out) const
{
    TrackConditions t;
    if (!ParseTrackQueryRequest(data, length, &t))
        return false;
    const SimDevice* device = m_fleet.FindDevice(t.idNo);
    const bool shortRows = settings.shortRows;
    const bool obd = device && device->obd && !shortRows;
    uint8_t record[kAlarmInfoBytes];
    uint8_t row[kTrackPointBytes + 16];
    if (settings.routeTrackMax > 0) {
        // The device has driven up to now.
        EndAtNow(&t.end, LocalTimeOf(NowWallMs()));
        const int64_t span = SecondsBetween(t.begin, t.end);
        const int64_t points = span < 0 ? 0 : std::min<int64_t>(span / 10 + 1, settings.routeTrackMax);
        uint32_t mileage = 1000000;
        const CSimRoutePlan plan(device ? device->route : SimRoute());
        const int64_t beginWallMs = LocalToWallMs(t.begin, 0);
        out->reserve(sink ? kStreamPartBytes + 16 + kTrackPointBytes + kEndFrameRoom
                          : static_cast<size_t>(points) * (16 + kTrackPointBytes) + kEndFrameRoom);
        for (int64_t i = 0; i < points; ++i) {
            const uint32_t kind =
                MakeRoutePoint(t.idNo, device, plan, static_cast<uint32_t>(i), t.begin, beginWallMs, &mileage, record);
            // Alarm display mode: 1 no alarm rows, 3 only them.
            if ((t.first == 1 && kind == 2) || (t.first == 3 && kind != 2))
                continue;
            memset(row, 0, sizeof(row));
            PutU32(row, 0, kind);
            memcpy(row + 4, record, kAlarmInfoBytes);
            AppendFrame(out, kRowKindTrack, row, kTrackPointBytes);
            if (sink && out->size() >= kStreamPartBytes && !sink(out))
                return false;
        }
        return true;
    }
    if (settings.trackPoints > 0)
        out->reserve(sink ? kStreamPartBytes + 16 + kTrackPointBytes + kEndFrameRoom
                          : static_cast<size_t>(settings.trackPoints) * (16 + kTrackPointBytes) + kEndFrameRoom);
    for (int i = 0; i < settings.trackPoints; ++i) {
        MakeAlarmRecord(t.idNo, 0, static_cast<uint32_t>(i), 0, t.begin, record);
        MakeTrackValues(static_cast<uint32_t>(i), obd, record);
        memset(row, 0, sizeof(row));
        PutU32(row, 0, static_cast<uint32_t>(i));
        if (obd) {
            memcpy(row + 4, record, kAlarmInfoBytes);
            AppendFrame(out, kRowKindTrack, row, kTrackPointBytes);
        } else {
            NarrowAlarmRecord(record, shortRows, row + 4);
            AppendFrame(out, kRowKindTrack, row, shortRows ? kTrackRowShortBytes : kTrackRowLongBytes);
        }
        if (sink && out->size() >= kStreamPartBytes && !sink(out))
            return false;
    }
    return true;
}

bool CSimQueryService::AppendServerFileRows(const uint8_t* data, size_t length, std::vector<uint8_t>* out) const
{
    ServerSearchConditions s;
    if (!ParseServerSearchRequest(data, length, &s) || !m_files)
        return false;
    const uint32_t kind = s.selector == 2 ? kRowKindServerFile3 : kRowKindServerFile2;
    // Selectors 1 (the storage server) and 2 (the download server) ask for
    // recordings, 3 for the pictures the storage server holds: each lists
    // its own kind only. A picture's type value on the device is 11 (normal)
    // or 12 (alarm); a server row carries the type as a recording's does,
    // 0 normal, 1 alarm, but the storage server's rows (kind 2) type an
    // alarm file with the alarm that made it: the device's alarm type.
    const bool pictures = s.selector == 3;
    const SimDevice* device = m_fleet.FindDevice(s.idNo);
    const int32_t alarmType = device && device->alarmType > 0 && device->alarmType < 50 ? device->alarmType : 2;
    const auto seconds = [](const SYSTEMTIME& t) {
        return static_cast<uint32_t>(t.wHour * 3600 + t.wMinute * 60 + t.wSecond);
    };
    for (const auto& file :
         m_files->SearchFiles(s.idNo, s.begin.wYear, s.begin.wMonth, s.begin.wDay, seconds(s.begin), seconds(s.end))) {
        if ((s.channel && s.channel != 0xFFFFFFFFu && file.channel != s.channel) || (file.typeValue >= 11) != pictures)
            continue;
        FileEntry entry{file.path,
                        file.begin,
                        file.end,
                        file.channel,
                        static_cast<uint32_t>(CSimDataServer::SizeOf(file)),
                        pictures ? file.typeValue - 11 : file.typeValue,
                        file.text};
        if (kind == kRowKindServerFile2 && entry.typeValue == 1)
            entry.typeValue = alarmType;
        const auto payload = BuildFileEntry(entry);
        AppendFrame(out, kind, payload.data(), payload.size());
    }
    return true;
}

bool CSimQueryService::AppendOtherNomalRows(const OtherNomalKind& kind, const uint8_t* data, size_t length,
                                            const SimQuerySettings& settings, std::vector<uint8_t>* out) const
{
    QueryConditions c;
    if (!ParseOtherNomalQueryRequest(data, length, kind.kind, &c))
        return false;
    // The statistics of the fleet's driven days end now; a range that
    // begins later has nothing.
    if (settings.routeTrackMax > 0) {
        EndAtNow(&c.end, LocalTimeOf(NowWallMs()));
        if (LocalKey(c.end) < LocalKey(c.begin))
            return true;
    }
    const std::vector<std::vector<uint8_t>> rows =
        OtherNomalRows(kind, c, DevicesOf(m_fleet, c.idNos), settings.otherRowsPerDevice,
                       settings.routeTrackMax > 0 ? &m_fleet : nullptr, m_fleet);
    // The page asked for: page x size rows on.
    const size_t size = c.pageSize ? c.pageSize : rows.size();
    const size_t first = std::min<size_t>(rows.size(), size_t{c.page} * size);
    const size_t last = std::min(rows.size(), first + size);
    for (size_t i = first; i < last; ++i)
        AppendFrame(out, kind.kind, rows[i].data(), rows[i].size());
    return true;
}

void CSimQueryService::ServeConnection(SOCKET client, int wakeFd, const uint8_t* head)
{
    _IDNPacketHeader header;
    if (!ReadPacketHeader(head, kPacketHeaderBytes, &header) || header.mainType != kMainQuery ||
        header.totalLength < kPacketHeaderBytes || header.totalLength > kMaxRequestBytes)
        return;
    std::vector<uint8_t> request(head, head + kPacketHeaderBytes);
    request.resize(header.totalLength);
    if (!SimReadExact(client, wakeFd, request.data() + kPacketHeaderBytes, request.size() - kPacketHeaderBytes, 10000))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    m_changed.notify_all();
    const SimQuerySettings settings = Settings();
    auto reply = BuildPacket(kMainQuery, static_cast<uint16_t>(header.command + 1), nullptr, 0, 0, nullptr, 0);
    // A track that is answered is sent in parts while it is built: the
    // reply first, then each part.
    bool replied = false;
    bool linkUp = true;
    RowSink sink;
    if (header.command == kQueryTrack && settings.refuseByte < 0 && !settings.silent)
        sink = [&](std::vector<uint8_t>* part) {
            if (!replied) {
                replied = true;
                linkUp = SimSend(client, wakeFd, reply);
            }
            linkUp = linkUp && SimSend(client, wakeFd, *part);
            part->clear();
            return linkUp;
        };
    std::vector<uint8_t> rows = BuildRows(request, sink);
    if (!linkUp)
        return;
    const bool known = !rows.empty() || FindOtherNomalByRequest(header.command) || header.command == kQueryAlarm ||
                       header.command == kQueryAlarmExtended || header.command == kQueryAckAlarm ||
                       header.command == kQueryTrack || header.command == kQuerySearchFile;
    if (!replied && (settings.refuseByte >= 0 || !known)) {
        reply[45] = static_cast<uint8_t>(settings.refuseByte >= 0 ? settings.refuseByte : 17);
        SimSend(client, wakeFd, reply);
        return;
    }
    if (!replied && !SimSend(client, wakeFd, reply))
        return;
    if (!settings.silent) {
        if (settings.sendEnd) {
            const auto end = BuildFrame(kFrameEnd);
            rows.insert(rows.end(), end.begin(), end.end());
        }
        if (!SimSend(client, wakeFd, rows))
            return;
    }
    // Count keep-alives until the client closes.
    CAVParse parse(10240);
    uint8_t buffer[2048];
    for (;;) {
        const WaitResult waited = WaitSocketOrWake(client, false, wakeFd, 200);
        if (waited == WaitResult::Timeout)
            continue;
        if (waited != WaitResult::Ready)
            return;
        const int n = RecvRaw(client, buffer, sizeof(buffer));
        if (n <= 0)
            return; // the client closed the connection
        parse.Append(buffer, static_cast<size_t>(n));
        CAVParse::Frame frame;
        while (parse.NextFrame(&frame)) {
            if (frame.type == kFrameKeepAlive) {
                std::lock_guard lock(m_mutex);
                ++m_keepAlives;
            }
            parse.Consume(&frame);
        }
        parse.Compact();
    }
}
