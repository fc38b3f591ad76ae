/*
 * Holds the rules for requesting, filtering and describing a vehicle's track. Picked dates and
 * times are checked and turned into a request, filter texts become metres or seconds, and the
 * status bits of a point decide its class and its texts. AddressLookupTriggers decides point by
 * point whether an address is looked up, keeping its progress in a state the caller owns, so
 * points must be passed in track order. CTrackPointStore collects the points behind a mutex, so
 * that one thread can add while another reads.
 */
#include "client/track/core/TrackRules.h"

#include "base/CivilDays.h"
#include "client/core/ClientHelpers.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Counts seconds on a plain calendar without time zones or clock changes; only the difference
// between two results is used.
int64_t MomentSeconds(const TrackPickerValue& date, const TrackPickerValue& time)
{
    return DaysFromCivil(date.year, date.month, date.day) * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

// Puts the larger unit in the higher digits so that comparing numbers compares dates: 5 March 2024
// becomes 20240305. TimeKey does the same, with 08:05:09 as 80509.
int DayKey(const TrackPickerValue& d)
{
    return d.year * 10000 + d.month * 100 + d.day;
}
int TimeKey(const TrackPickerValue& t)
{
    return t.hour * 10000 + t.minute * 100 + t.second;
}

} // namespace

// Returns 0 if the span can be requested, 39632 if it begins after it ends and 39633 if it is
// longer than three days. Invalid pickers skip the order checks, but their fields still enter the
// length.
int CheckTrackSpan(const TrackPickerValue& beginDate, const TrackPickerValue& beginTime,
                   const TrackPickerValue& endDate, const TrackPickerValue& endTime)
{
    // An invalid picker makes its comparison false.
    const bool datesValid = beginDate.valid && endDate.valid;
    const bool timesValid = beginTime.valid && endTime.valid;
    if (datesValid && DayKey(beginDate) > DayKey(endDate))
        return 39632;
    if (datesValid && timesValid && DayKey(beginDate) == DayKey(endDate) && TimeKey(beginTime) > TimeKey(endTime))
        return 39632;
    const double days =
        static_cast<double>(MomentSeconds(endDate, endTime) - MomentSeconds(beginDate, beginTime)) / 86400.0;
    // Half a second is added away from zero, so that a division result slightly too small is not
    // cut to the second below. Exactly three days gives 259200.5, cut to 259200, and passes; one
    // second more gives 259201 and is refused.
    const double rounded = days >= 0 ? days + 0.5 / 86400.0 : days - 0.5 / 86400.0;
    const int64_t seconds = static_cast<int64_t>(rounded * 86400.0);
    return seconds > 259200 ? 39633 : 0;
}

// An invalid picker sends 0xFFFF in each of its fields, independently of the other picker. The
// picked seconds are not passed on, so the request is exact to the minute.
VADERID_SYSTEMTIME MakeTrackRequestTime(const TrackPickerValue& date, const TrackPickerValue& time)
{
    VADERID_SYSTEMTIME out{};
    out.wYear = date.valid ? static_cast<uint16_t>(date.year) : 0xFFFF;
    out.wMonth = date.valid ? static_cast<uint16_t>(date.month) : 0xFFFF;
    out.wDay = date.valid ? static_cast<uint16_t>(date.day) : 0xFFFF;
    out.wHour = time.valid ? static_cast<uint16_t>(time.hour) : 0xFFFF;
    out.wMinute = time.valid ? static_cast<uint16_t>(time.minute) : 0xFFFF;
    return out;
}

// Speed unit 1 means the text is in miles, counted as 1.6 km; otherwise it is in kilometres. "5"
// gives 8000 or 5000 metres.
int DistanceFilterMetres(const std::string& item, int speedUnit)
{
    const int whole = TextToInt(item);
    if (whole > 0)
        return speedUnit == 1 ? static_cast<int>(whole * 1.6 * 1000) : whole * 1000;
    // Reached when the integer reading is not positive, as for a fraction below one: "0.5" gives
    // 500 metres, or 800 with unit 1. Text that is no number gives 0.
    float x = strtof(item.c_str(), nullptr);
    if (speedUnit == 1)
        x = x * 1.6f;
    x = x * 1000.0f;
    return static_cast<int>(x);
}

int ParkingIntervalSeconds(const std::string& minutes)
{
    return TextToInt(minutes) * 60;
}

int32_t TrackAlarmParam(const _IDNTrackPoint& point)
{
    int32_t value;
    // Copies the first four bytes in the machine's byte order; a pointer cast could break
    // alignment and aliasing rules.
    memcpy(&value, point.alarm.param1, sizeof value);
    return value;
}

// Abnormal is tested before parking, so a parked vehicle with a fault shows as abnormal. A hidden
// item takes no part. With nothing hidden, status 0xC0000380 is normal (bit 7 set, sd1 and hd1
// both 3, the rest 0); adding 0x2000 makes it parking.
int GetPointClass(const _IDNGpsStatus& status, const TrackTextConfig& c)
{
    // In this mode only the low 14 bits of speedOil count; the status bits and hidden items are
    // ignored.
    if (c.ackAlarmOnMapKind1)
        return (status.speedOil & 0x3FFF) ? kPointMoving : kPointNormal;
    const uint32_t s = status.status1;
    const uint32_t sd1 = (s >> 8) & 3, hd1 = (s >> 30) & 3, sd2 = (s >> 24) & 3, hd2 = (s >> 26) & 3;
    if ((!c.isHidden(0) && !(s & (1u << 7))) || (!c.isHidden(1) && (sd1 == 0 || sd1 == 2)) ||
        (!c.isHidden(3) && (hd1 == 0 || hd1 == 2)) || (!c.isHidden(2) && (sd2 == 1 || sd2 == 3)) ||
        (!c.isHidden(4) && (hd2 == 1 || hd2 == 3)) || (!c.isHidden(5) && (s & (1u << 14))))
        return kPointAbnormal;
    if (!c.isHidden(6) && (s & (1u << 13)))
        return kPointParking;
    return kPointNormal;
}

// Tests the same bits and hidden items as GetPointClass, so a change there belongs here too. The
// first text is replaced, while the other two are appended to without a separator, so callers
// should pass them in empty.
void GetAbnormalTexts(std::string* a, std::string* b, std::string* c, const _IDNGpsStatus& status,
                      const TrackTextConfig& config)
{
    const uint32_t s = status.status1;
    if (!config.isHidden(0) && !(s & (1u << 7)))
        *a = GetLangText(63011);
    if (!config.isHidden(1)) {
        const uint32_t v = (s >> 8) & 3;
        if (v == 0)
            *b += GetLangText(80288);
        else if (v == 2)
            *b += GetLangText(80290);
    }
    if (!config.isHidden(3)) {
        const uint32_t v = (s >> 30) & 3;
        if (v == 0)
            *b += GetLangText(63012);
        else if (v == 2)
            *b += GetLangText(63014);
    }
    if (!config.isHidden(2)) {
        const uint32_t v = (s >> 24) & 3;
        if (v == 1)
            *b += GetLangText(80291);
        else if (v == 3)
            *b += GetLangText(80293);
    }
    if (!config.isHidden(4)) {
        const uint32_t v = (s >> 26) & 3;
        if (v == 1)
            *b += GetLangText(80033);
        else if (v == 3)
            *b += GetLangText(80035);
    }
    if (!config.isHidden(5) && (s & (1u << 14)))
        *c += GetLangText(63025);
}

// Follows the disp settings, not the hidden items. Outputs whose condition fails keep their old
// content.
void GetStatusFieldTexts(std::string* aac, std::string* bit7, std::string* bits10, std::string* storage,
                         const _IDNGpsStatus& status, const TrackTextConfig& config)
{
    const uint32_t s = status.status1;
    if (config.dispAAC)
        *aac = GetLangText((s & 2u) ? 62006 : 62007);
    if (s & (1u << 7))
        *bit7 = GetLangText(63010);
    const uint32_t v = (s >> 10) & 7;
    // Values 0 to 5 select texts 63015 to 63020; 6 and 7 have no text.
    if (v <= 5)
        *bits10 = GetLangText(63015 + static_cast<int>(v));
    auto add = [storage](int id) {
        if (!storage->empty())
            *storage += ",";
        *storage += GetLangText(id);
    };
    const uint32_t sd1 = (s >> 8) & 3, sd2 = (s >> 24) & 3, hd1 = (s >> 30) & 3, hd2 = (s >> 26) & 3;
    // The text id is the base plus the two-bit value. Here 0 to 2 give 80288 to 80290 and 3 is
    // left out; for sd2 below, 1 to 3 give 80291 to 80293 and 0 is left out. The hd pairs work
    // alike.
    if (config.dispSD1 && sd1 != 3)
        add(80288 + static_cast<int>(sd1));
    if (config.dispSD2 && sd2 != 0)
        add(80290 + static_cast<int>(sd2));
    if (config.dispHD1 && hd1 != 3)
        add(63012 + static_cast<int>(hd1));
    if (config.dispHD2 && hd2 != 0)
        add(80032 + static_cast<int>(hd2));
}

namespace {

// Takes longitude first but hands latitude first to GetGeoDistance. The result is cut to whole
// metres before callers add it up.
int StepMetres(const std::string& lng, const std::string& lat, const std::string& plng, const std::string& plat)
{
    return static_cast<int>(
        GetGeoDistance(atof(lat.c_str()), atof(lng.c_str()), atof(plat.c_str()), atof(plng.c_str())) * 1000);
}

} // namespace

// Type 0 looks up by time, 1 by distance travelled, 2 by whichever limit is passed first; other
// types never trigger. A limit of 0 makes every point trigger, in type 2 even if only one of them
// is 0. The limits must be exceeded: with interval 30 and a last lookup at 100, time 130 does not
// trigger and 131 does.
bool AddressLookupTriggers(AddressLookupState* st, const AddressLookupConfig& c, int64_t t, const std::string& lng,
                           const std::string& lat)
{
    switch (c.type) {
    case 0:
        if (c.interval == 0)
            return true;
        if (t - st->lastTime > c.interval) {
            st->lastTime = t;
            return true;
        }
        return false;
    case 1: {
        if (c.distance == 0)
            return true;
        bool trigger = false;
        // No earlier position means this is the first point, which is always looked up.
        if (st->previousLongitude.empty() && st->previousLatitude.empty()) {
            st->distance = 0;
            trigger = true;
        } else {
            st->distance += StepMetres(lng, lat, st->previousLongitude, st->previousLatitude);
            // With a limit of 500, steps of 300, 150 and 100 reach 550 and trigger at the third;
            // the sum restarts at 0 and the extra 50 is dropped.
            if (st->distance > c.distance) {
                st->distance = 0;
                trigger = true;
            }
        }
        // Updated for every point, not just on a trigger, so the sum follows the path driven and
        // not the straight line.
        st->previousLongitude = lng;
        st->previousLatitude = lat;
        return trigger;
    }
    case 2: {
        if (c.interval == 0 || c.distance == 0)
            return true;
        if (t - st->lastTime > c.interval) {
            // Either trigger restarts both measures, so a lookup by time also sets the distance
            // back and the other way round.
            st->lastTime = t;
            st->distance = 0;
            st->previousLongitude = lng;
            st->previousLatitude = lat;
            return true;
        }
        if (st->previousLongitude.empty() && st->previousLatitude.empty()) {
            st->lastTime = t;
            st->distance = 0;
            st->previousLongitude = lng;
            st->previousLatitude = lat;
            return true;
        }
        bool trigger = false;
        st->distance += StepMetres(lng, lat, st->previousLongitude, st->previousLatitude);
        if (st->distance > c.distance) {
            st->lastTime = t;
            st->distance = 0;
            trigger = true;
        }
        st->previousLongitude = lng;
        st->previousLatitude = lat;
        return trigger;
    }
    default:
        return false;
    }
}

// Stores a copy, so the caller keeps its record. False means a null pointer or an invalid
// position, and nothing is stored.
bool CTrackPointStore::Add(const _IDNTrackPoint* point)
{
    if (!point || !TrackPositionValid(*point))
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    m_points.push_back(*point);
    return true;
}

void CTrackPointStore::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_points.clear();
}

// Another thread may change the number right after the lock is released, so treat it as a hint and
// rely on the result of Get.
int CTrackPointStore::Count() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_points.size());
}

bool CTrackPointStore::Get(int index, _IDNTrackPoint* out) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Checked under the same lock as the read, so a Clear in between cannot make the index stale.
    // On false, out is left untouched.
    if (index < 0 || static_cast<size_t>(index) >= m_points.size())
        return false;
    *out = m_points[static_cast<size_t>(index)];
    return true;
}

// Copies the first count points, or all of them if count is negative or too large. The caller can
// then work through the copy without holding the lock.
std::vector<_IDNTrackPoint> CTrackPointStore::Snapshot(int count) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t n = count < 0 ? m_points.size() : std::min(m_points.size(), static_cast<size_t>(count));
    return std::vector<_IDNTrackPoint>(m_points.begin(), m_points.begin() + static_cast<long>(n));
}
