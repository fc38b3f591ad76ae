// The rules of the track replay pane that need no window: the query's span
// and request fields, the distance and parking filters, the classes and
// texts of a track point, the address-lookup trigger, and the locked point
// store the query fills. Pure functions are thread-safe; CTrackPointStore is
// safe from any thread.
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A date picker's value (time fields unused) or a time picker's value.
struct TrackPickerValue {
    bool valid = true;
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

// 0 when the span may be queried; 39632 when the begin is later than the
// end; 39633 when the span is above 72 hours (exactly 72 is accepted).
int CheckTrackSpan(const TrackPickerValue& beginDate, const TrackPickerValue& beginTime,
                   const TrackPickerValue& endDate, const TrackPickerValue& endTime);
// The request's date-time: year, month and day of the date; hour and minute
// of the time; seconds 0; a field of an invalid picker 0xFFFF.
VADERID_SYSTEMTIME MakeTrackRequestTime(const TrackPickerValue& date, const TrackPickerValue& time);
// Metres of a distance filter item ("0.0" ... "50"); speedUnit 1 = miles.
int DistanceFilterMetres(const std::string& item, int speedUnit);
// Seconds of the parking interval edit (minutes).
int ParkingIntervalSeconds(const std::string& minutes);

// Record fields of a track point.
constexpr int kTrackKindReport = 1;
constexpr int kTrackKindAlarm = 2;
inline const _IDNGpsStatus& TrackStatus(const _IDNTrackPoint& point)
{
    return point.alarm.gps;
}
inline bool TrackPositionValid(const _IDNTrackPoint& point)
{
    return point.alarm.gps.status1 & 1u;
}
// The first parameter of the alarm (a speed in hundredths of km/h for
// alarm types 11 and 61).
int32_t TrackAlarmParam(const _IDNTrackPoint& point);

// What the point texts read of the settings.
struct TrackTextConfig {
    bool ackAlarmOnMapKind1 = false; // UI_StatisticControl_AckAlarm with the main map of kind 1
    std::function<bool(int)> isHidden = [](int) { return false; };
    int dispAAC = 1, dispSD1 = 1, dispSD2 = 1, dispHD1 = 0, dispHD2 = 0;
};

constexpr int kPointNormal = 0;
constexpr int kPointParking = 2;
constexpr int kPointAbnormal = 3;
constexpr int kPointMoving = 100;
int GetPointClass(const _IDNGpsStatus& status, const TrackTextConfig& config);
void GetAbnormalTexts(std::string* a, std::string* b, std::string* c, const _IDNGpsStatus& status,
                      const TrackTextConfig& config);
void GetStatusFieldTexts(std::string* aac, std::string* bit7, std::string* bits10, std::string* storage,
                         const _IDNGpsStatus& status, const TrackTextConfig& config);

// The address lookups of the point list.
struct AddressLookupState {
    int64_t lastTime = 0;
    int distance = 0; // metres since the last lookup
    std::string previousLongitude, previousLatitude;
    std::string lastAddress;
};
struct AddressLookupConfig {
    int type = 0; // 0 time, 1 distance, 2 time or distance
    int interval = 0;
    int distance = 0;
};
// Whether the point (local time t, coordinate texts) triggers a lookup;
// updates the state as the rules say.
bool AddressLookupTriggers(AddressLookupState* state, const AddressLookupConfig& config, int64_t t,
                           const std::string& longitude, const std::string& latitude);

// The points of the query, in arrival order, under one lock.
class CTrackPointStore {
public:
    // Appends a copy; a null point or one without a valid position is
    // dropped (false).
    bool Add(const _IDNTrackPoint* point);
    void Clear();
    int Count() const;
    // False when the index is out of range.
    bool Get(int index, _IDNTrackPoint* out) const;
    std::vector<_IDNTrackPoint> Snapshot(int count = -1) const;

private:
    mutable std::mutex m_lock;
    std::vector<_IDNTrackPoint> m_points;
};
