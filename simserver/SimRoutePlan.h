// How a simulated vehicle drives its route, as one function of time, so the
// live positions, the stored track, the mileage and the readings of a
// vehicle all tell the same story.
//
// A route is a list of stations ([lon, lat] degrees). The vehicle drives
// from the first station to the last and back, again and again: it starts
// and stops at every station (speed 0 there), reaches its peak speed in
// the middle of a leg (40-55 km/h, by leg), stands 20 s at each station
// and 2 minutes at either end (the layover, reported as parked). A route
// of one station stands there; an empty route has no place.
//
// Time is the route's clock in ms (may be negative); a device's clock is
// the wall clock moved by its "phaseS", so the buses of a line spread
// along it. The odometer counts the metres driven since a fixed day plus a
// start value of the device, so it never goes back as time goes on.
#pragma once

#include "simserver/CSimFleet.h"

#include <cstdint>
#include <utility>
#include <vector>

// Where a vehicle is and what it does at one moment.
struct SimMotion {
    double longitude = 0, latitude = 0;
    double metresPerSecond = 0;
    double heading = 0; // degrees clockwise from north
    double metres = 0;  // driven since the route clock's 0 (negative before)
    bool stopped = false;
    bool layover = false; // standing at either end of the route
    double stoppedS = 0;  // seconds standing so far at this stop
};

// The great-circle distance in metres (the radius the client measures with).
double SimGeoMetres(double lon1, double lat1, double lon2, double lat2);

class CSimRoutePlan {
public:
    static constexpr int64_t kStationMs = 20000;
    static constexpr int64_t kLayoverMs = 120000;

    explicit CSimRoutePlan(const std::vector<std::pair<double, double>>& route);
    bool HasPlace() const { return !m_stations.empty(); }
    // One trip there and back, stops included; 0 for a route of one station.
    int64_t CycleMs() const { return m_cycleMs; }
    double CycleMetres() const { return m_cycleMetres; }
    SimMotion At(int64_t routeMs) const;
    // The latest route time at or before routeMs at which the vehicle
    // stands: routeMs itself at a station or an end, else the last moment
    // of the stand it left for the leg it drives.
    int64_t LastStandMs(int64_t routeMs) const;

private:
    struct Step {
        int64_t beginMs = 0, lengthMs = 0;
        size_t from = 0, to = 0; // stations; equal while standing
        double metresBefore = 0, metres = 0;
        bool layover = false;
    };
    std::vector<std::pair<double, double>> m_stations;
    std::vector<Step> m_steps;
    int64_t m_cycleMs = 0;
    double m_cycleMetres = 0;
};

// The wall-clock day the odometers count from (2025-06-01 00:00 UTC).
constexpr int64_t kSimOdometerEpochMs = 1748736000000;

// A device's route clock at a wall-clock time (ms since 1970, UTC).
int64_t SimRouteClockMs(const SimDevice& device, int64_t wallMs);
// The device's odometer in metres for a motion of its route (a start value
// by device, then the metres driven; never below 0).
uint32_t SimOdometerMetres(const SimDevice& device, const SimMotion& motion);

// What a vehicle's sensors read at a moment, derived from its motion: the
// cabin temperature (hundredths of a degree, following the time of day),
// and for OBD devices the engine speed (rpm), coolant (degrees), engine
// load and throttle (%), battery (hundredths of a volt) and fuel level
// (hundredths of %, falling with the distance, filled up every 300 km).
struct SimReadings {
    int16_t temperature = 0;
    uint32_t engineRpm = 0;
    uint32_t coolant = 0, load = 0, throttle = 0, batteryCentivolts = 0, fuelCentipercent = 0;
};
SimReadings SimReadingsAt(const SimDevice& device, int64_t wallMs, const SimMotion& motion, uint32_t odometer);
