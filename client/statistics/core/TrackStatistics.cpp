/*
 * Reduces a stream of track points to a distance and decides for which points an address is looked
 * up. The accumulator must be reset with its mode before the first point; it then sums the legs
 * between positions, or keeps the first and last point and subtracts their counters at the end.
 * The address gate remembers the previous position and the time of the last lookup, so its points
 * have to arrive in track order. Packed device times are turned into text or into seconds, a scale
 * on which they can be subtracted.
 */
#include "client/statistics/core/TrackStatistics.h"

#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"

void CMileageAccumulator::Reset(bool obd)
{
    m_obd = obd;
    m_firstPending = true;
    m_result = false;
    m_distance = 0.0;
    m_first = {};
    m_last = {};
}

void CMileageAccumulator::AddTrackPoint(const _IDNTrackPoint& point)
{
    // Each mode has its own test: OBD mode takes points without a valid position, GPS mode those
    // without OBD values.
    const bool take = m_obd ? trk::Get<uint32_t>(point, trk::kObdPresent) != 0 : trk::PositionValid(point);
    if (!take)
        return;
    // The first accepted point is only the base for later ones; a single point gives no result.
    if (m_firstPending) {
        m_first = point;
        m_last = point;
        m_firstPending = false;
        return;
    }
    if (!m_obd) {
        m_distance += GetGeoDistance(
            trk::Get<int32_t>(point, trk::kLat) / 1000000.0, trk::Get<int32_t>(point, trk::kLng) / 1000000.0,
            trk::Get<int32_t>(m_last, trk::kLat) / 1000000.0, trk::Get<int32_t>(m_last, trk::kLng) / 1000000.0);
    }
    // Replaced only after the leg was measured from it.
    m_last = point;
    m_result = true;
}

double CMileageAccumulator::ResultKm() const
{
    if (!m_obd)
        return m_distance;
    const uint32_t first = trk::Get<uint32_t>(m_first, trk::kObdMileage);
    const uint32_t last = trk::Get<uint32_t>(m_last, trk::kObdMileage);
    // A counter that went back (replaced unit, reset) gives no distance
    // rather than the unsigned wrap.
    if (last < first)
        return 0.0;
    // Counters 120000 and 120350 give 3.5 km.
    return (last - first) / 100.0;
}

std::string FormatPackedTime(uint32_t packed)
{
    SYSTEMTIME time{};
    DecodePackedTime(packed, &time);
    return FormatDateTime(time);
}

void CAddressGate::Reset()
{
    m_lastTime = 0;
    m_metres = 0;
    m_hasLast = false;
    m_lastLng = m_lastLat = 0;
}

void CAddressGate::Move(double longitude, double latitude)
{
    // Adds the leg from the previous point, cut to whole metres, so the sum follows the path
    // driven and not the straight line from the last lookup.
    m_metres += static_cast<int>(GetGeoDistance(latitude, longitude, m_lastLat, m_lastLng) * 1000);
}

bool CAddressGate::Decide(int64_t t, double longitude, double latitude)
{
    const AddressGateSettings& s = m_settings;
    bool lookup = false;
    switch (s.type) {
    case 0:
        if (s.seconds == 0)
            return true;
        // The limit itself still reuses: with 60 seconds, a point 60 seconds later is refused and
        // one 61 seconds later is looked up.
        if (t - m_lastTime <= s.seconds)
            return false;
        m_lastTime = t;
        return true;
    case 1:
        if (s.metres == 0)
            return true;
        // Without a previous position there is no leg to measure, so the first point is looked up.
        if (!m_hasLast) {
            m_metres = 0;
            lookup = true;
        } else {
            Move(longitude, latitude);
            if (m_metres > s.metres) {
                m_metres = 0;
                lookup = true;
            }
        }
        break;
    case 2:
        if (s.seconds == 0 || s.metres == 0)
            return true;
        // Whichever limit is passed first restarts both measures.
        if (t - m_lastTime > s.seconds || !m_hasLast) {
            m_lastTime = t;
            m_metres = 0;
            lookup = true;
        } else {
            Move(longitude, latitude);
            if (m_metres > s.metres) {
                m_lastTime = t;
                m_metres = 0;
                lookup = true;
            }
        }
        break;
    default:
        return false;
    }
    // The position is stored for reused points too, so that the next leg starts here and nothing
    // is counted twice.
    m_hasLast = true;
    m_lastLng = longitude;
    m_lastLat = latitude;
    return lookup;
}

int64_t PackedTimeSeconds(uint32_t packed)
{
    SYSTEMTIME t{};
    DecodePackedTime(packed, &t);
    int64_t y = t.wYear;
    // A zero month or day counts as 1, which keeps the day arithmetic below from wrapping under
    // zero.
    const unsigned m = t.wMonth ? t.wMonth : 1, d = t.wDay ? t.wDay : 1;
    // The year is counted from March, so January and February belong to the year before and the
    // leap day comes last.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Eras are 400 years of 146097 days. For 1970-01-01 the year becomes 1969, era 4, day 135080
    // of the era: 584388 + 135080 - 719468 = 0.
    const int64_t days = era * 146097 + static_cast<int64_t>(doe) - 719468;
    return days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}
