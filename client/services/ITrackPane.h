// What the settings sheet uses of the track replay pane. The map and track
// subsystem implements it. User-interface thread only.
#pragma once

class ITrackPane {
public:
    virtual ~ITrackPane() = default;
    // The mileage unit label: 0 kilometres, 1 miles.
    virtual void SetMileageUnit(int unit) = 0;
};
