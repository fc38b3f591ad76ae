// What the track pages compute from the 240-byte track points: the
// mileage accumulator of the mileage and fuel pages and the fields they
// read.
//
// CMileageAccumulator is written by one thread at a time (the query thread
// while the query runs, the user-interface thread after the stop).
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace trk {
constexpr size_t kIdno = 4;         // char[32]
constexpr size_t kTime = 36;        // u32 packed time of the position
constexpr size_t kSpeed = 40;       // u32: 0.1 km/h in bits 0-13
constexpr size_t kMileage = 44;     // u32 metres
constexpr size_t kStatus = 48;      // u32: bit 0 position valid
constexpr size_t kStatus2 = 52;     // u32: heading in bits 23-31
constexpr size_t kLng = 56;         // i32 1e-6 degree
constexpr size_t kLat = 60;         // i32
constexpr size_t kTemperature = 70; // i16 hundredths of a degree
constexpr size_t kObdPresent = 88;  // u32 non-zero: OBD values present
constexpr size_t kObdMileage = 112; // u32 hundredths of a km
constexpr size_t kRecordTime = 136; // u32 packed time of the record

template <class T>
T Get(const _IDNTrackPoint& point, size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&point) + offset, sizeof(T));
    return value;
}
inline bool PositionValid(const _IDNTrackPoint& p)
{
    return (Get<uint32_t>(p, kStatus) & 1u) != 0;
}
} // namespace trk

class CMileageAccumulator {
public:
    // Starts a query: clears everything, keeps the mode.
    void Reset(bool obd);
    // One point of the track.
    void AddTrackPoint(const _IDNTrackPoint& point);
    // A second point was taken: there is a result.
    bool HasResult() const { return m_result; }
    // Kilometres: GPS mode the summed great-circle distance; OBD mode the
    // last counter minus the first over 100, 0 when the counter went back.
    double ResultKm() const;
    const _IDNTrackPoint& First() const { return m_first; }
    const _IDNTrackPoint& Last() const { return m_last; }

private:
    bool m_obd = false;
    bool m_firstPending = true;
    bool m_result = false;
    double m_distance = 0.0;
    _IDNTrackPoint m_first{};
    _IDNTrackPoint m_last{};
};

// "%04d-%02d-%02d %02d:%02d:%02d" of a packed device time.
std::string FormatPackedTime(uint32_t packed);

// The address gate of the detail lists: whether a point's address is looked
// up or the last one reused, by time, distance or both since the last
// lookup (the [UI_ParseAddress] GpsTrack settings).
struct AddressGateSettings {
    int type = 0;    // 0 time, 1 distance, 2 both; others: always reuse
    int seconds = 0; // time gate; 0: every point
    int metres = 0;  // distance gate; 0: every point
    int middle = 1;  // 0: rows between lookups show the last address
};

class CAddressGate {
public:
    explicit CAddressGate(AddressGateSettings settings = {}) : m_settings(settings) {}
    void SetSettings(AddressGateSettings settings) { m_settings = settings; }
    const AddressGateSettings& Settings() const { return m_settings; }
    void Reset();
    // For a point with a valid position at time t (seconds): true to look
    // its address up, false to reuse the last one.
    bool Decide(int64_t t, double longitude, double latitude);

private:
    void Move(double longitude, double latitude);

    AddressGateSettings m_settings;
    int64_t m_lastTime = 0;
    int m_metres = 0;
    bool m_hasLast = false;
    double m_lastLng = 0, m_lastLat = 0;
};

// Seconds of a packed device time on a continuous scale (1970-based).
int64_t PackedTimeSeconds(uint32_t packed);
