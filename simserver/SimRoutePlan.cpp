#include "simserver/SimRoutePlan.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr double kEarthRadiusMetres = 6378137.0;
constexpr int64_t kMinLegMs = 8000;

double Radians(double degrees)
{
    return degrees * M_PI / 180.0;
}

// The peak speed of a leg: 40-55 km/h, varying by leg.
double PeakMetresPerSecond(size_t leg)
{
    return (40.0 + static_cast<double>((leg * 7) % 16)) / 3.6;
}

double Heading(const std::pair<double, double>& a, const std::pair<double, double>& b)
{
    const double east = (b.first - a.first) * std::cos(Radians((a.second + b.second) / 2));
    const double north = b.second - a.second;
    if (east == 0 && north == 0)
        return 0;
    return std::fmod(std::atan2(east, north) * 180 / M_PI + 360, 360);
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

double SimGeoMetres(double lon1, double lat1, double lon2, double lat2)
{
    const double halfLat = std::sin(Radians(lat1 - lat2) / 2);
    const double halfLon = std::sin(Radians(lon1 - lon2) / 2);
    const double a = halfLat * halfLat + std::cos(Radians(lat1)) * std::cos(Radians(lat2)) * halfLon * halfLon;
    return 2 * std::asin(std::sqrt(std::min(1.0, a))) * kEarthRadiusMetres;
}

CSimRoutePlan::CSimRoutePlan(const std::vector<std::pair<double, double>>& route) : m_stations(route)
{
    if (m_stations.size() < 2)
        return;
    const size_t legs = m_stations.size() - 1;
    auto drive = [this](size_t from, size_t to, size_t leg) {
        const auto& a = m_stations[from];
        const auto& b = m_stations[to];
        Step step;
        step.from = from, step.to = to;
        step.metres = SimGeoMetres(a.first, a.second, b.first, b.second);
        // Peak speed is twice the leg's mean speed (speed rises from 0 and
        // falls back to 0 as a sine square).
        const double seconds = 2 * step.metres / PeakMetresPerSecond(leg);
        step.lengthMs = std::max(kMinLegMs, static_cast<int64_t>(std::ceil(seconds * 1000)));
        m_steps.push_back(step);
    };
    auto stand = [this](size_t at, bool layover) {
        Step step;
        step.from = step.to = at;
        step.layover = layover;
        step.lengthMs = layover ? kLayoverMs : kStationMs;
        m_steps.push_back(step);
    };
    for (size_t leg = 0; leg < legs; ++leg) {
        drive(leg, leg + 1, leg);
        stand(leg + 1, leg + 1 == legs);
    }
    for (size_t leg = legs; leg-- > 0;) {
        drive(leg + 1, leg, leg);
        stand(leg, leg == 0);
    }
    for (Step& step : m_steps) {
        step.beginMs = m_cycleMs;
        step.metresBefore = m_cycleMetres;
        m_cycleMs += step.lengthMs;
        m_cycleMetres += step.metres;
    }
}

SimMotion CSimRoutePlan::At(int64_t routeMs) const
{
    SimMotion m;
    if (m_stations.empty())
        return m;
    if (m_steps.empty()) {
        m.longitude = m_stations[0].first, m.latitude = m_stations[0].second;
        m.stopped = m.layover = true;
        return m;
    }
    const int64_t cycle = FloorDiv(routeMs, m_cycleMs);
    const int64_t inCycle = routeMs - cycle * m_cycleMs;
    // The step under way: the last that began at or before inCycle.
    auto it = std::upper_bound(m_steps.begin(), m_steps.end(), inCycle,
                               [](int64_t ms, const Step& step) { return ms < step.beginMs; });
    const Step& step = *(it - 1);
    const double u = double(inCycle - step.beginMs) / double(step.lengthMs); // 0 ... 1
    const auto& a = m_stations[step.from];
    const auto& b = m_stations[step.to];
    double along = 0;
    if (step.from == step.to) {
        m.stopped = true;
        m.layover = step.layover;
        m.stoppedS = double(inCycle - step.beginMs) / 1000.0;
        // Facing the way the vehicle came in.
        const Step& before = step.beginMs > 0 ? *(it - 2) : m_steps.back();
        m.heading = Heading(m_stations[before.from], m_stations[before.to]);
    } else {
        // Distance as the integral of a sine-square speed curve.
        along = u - std::sin(2 * M_PI * u) / (2 * M_PI);
        m.metresPerSecond = step.metres / (step.lengthMs / 1000.0) * (1 - std::cos(2 * M_PI * u));
        m.heading = Heading(a, b);
    }
    m.longitude = a.first + (b.first - a.first) * along;
    m.latitude = a.second + (b.second - a.second) * along;
    m.metres = double(cycle) * m_cycleMetres + step.metresBefore + step.metres * along;
    return m;
}

int64_t CSimRoutePlan::LastStandMs(int64_t routeMs) const
{
    if (m_steps.empty())
        return routeMs; // one station or none: it never moves
    const int64_t cycle = FloorDiv(routeMs, m_cycleMs);
    const int64_t inCycle = routeMs - cycle * m_cycleMs;
    auto it = std::upper_bound(m_steps.begin(), m_steps.end(), inCycle,
                               [](int64_t ms, const Step& step) { return ms < step.beginMs; });
    const Step& step = *(it - 1);
    if (step.from == step.to)
        return routeMs;
    // Legs and stands take turns, a cycle ending with the stand at the
    // first station: the stand before a leg ends as the leg begins.
    return cycle * m_cycleMs + step.beginMs - 1;
}

int64_t SimRouteClockMs(const SimDevice& device, int64_t wallMs)
{
    return wallMs - kSimOdometerEpochMs + int64_t{device.phaseS} * 1000;
}

uint32_t SimOdometerMetres(const SimDevice& device, const SimMotion& motion)
{
    // Between 20,000 and 60,000 km on the epoch day, by device.
    const double start = 20000000.0 + double(static_cast<uint32_t>(device.id) % 41) * 1000000.0;
    const double metres = std::floor(start + motion.metres);
    return static_cast<uint32_t>(std::clamp(metres, 0.0, 4294967295.0));
}

SimReadings SimReadingsAt(const SimDevice& device, int64_t wallMs, const SimMotion& motion, uint32_t odometer)
{
    SimReadings r;
    const time_t seconds = static_cast<time_t>(FloorDiv(wallMs, 1000));
    // The local hour of the last minute asked on this thread: a status poll
    // or a track asks for thousands of readings of the same minute, and the
    // local-time conversion takes a process-wide lock. Kept only where the
    // zone is a whole number of minutes off, so the minute decides it.
    thread_local bool lastValid = false;
    thread_local time_t lastMinute = 0;
    thread_local double lastHour = 0;
    const time_t minute = static_cast<time_t>(FloorDiv(seconds, 60));
    double hour = lastHour;
    if (!lastValid || minute != lastMinute) {
        std::tm local{};
        localtime_r(&seconds, &local);
        hour = local.tm_hour + local.tm_min / 60.0;
        lastValid = local.tm_sec == static_cast<int>(seconds - minute * 60);
        lastMinute = minute;
        lastHour = hour;
    }
    // 21 °C before dawn, 27 °C in the afternoon; a degree apart by device.
    const double celsius =
        24.0 - 3.0 * std::cos((hour - 3.0) * M_PI / 12.0) + double(static_cast<uint32_t>(device.id) % 5) * 0.25;
    r.temperature = static_cast<int16_t>(std::lround(celsius * 100));
    const double kmh = motion.metresPerSecond * 3.6;
    r.engineRpm = motion.stopped ? 650 : static_cast<uint32_t>(800 + kmh * 28);
    r.coolant = 82 + static_cast<uint32_t>(std::min(8.0, kmh / 7));
    r.load = motion.stopped ? 12 : static_cast<uint32_t>(std::min(95.0, 25 + kmh));
    r.throttle = motion.stopped ? 0 : static_cast<uint32_t>(std::min(80.0, 10 + kmh));
    r.batteryCentivolts = motion.stopped ? 2650 : 2780;
    // 100 % after each fill-up, 10 % left after 300 km.
    const uint32_t sinceFill = odometer % 300000;
    r.fuelCentipercent = 10000 - static_cast<uint32_t>(uint64_t{sinceFill} * 9000 / 300000);
    return r;
}
