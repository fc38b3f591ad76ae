#include "TrackStatistics.h"

#include "DeviceRecords.h"
#include "TextFormat.h"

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
    const bool take = m_obd ? trk::Get<uint32_t>(point, trk::kObdPresent) != 0 : trk::PositionValid(point);
    if (!take)
        return;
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
    return (last - first) / 100.0;
}

std::string FormatPackedTime(uint32_t packed)
{
    SYSTEMTIME time{};
    DecodePackedTime(packed, &time);
    return FormatDateTime(time);
}
