// What the operator chose of the texts this folder builds: the speed unit,
// the device states the status text names, the values it adds and the
// unload kinds' names. The texts take it as an argument: whoever calls them
// hands it down (the session keeps it among its text settings, a window
// asks the settings store for it, CurrentFormatSettings).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FormatSettings {
    // The unit of speeds and distances: 1 miles (an hour), else kilometres.
    int speedUnit = 0;
    // The device texts name these parts' states.
    bool aacStatus = false;
    bool sdCard1Status = false;
    bool sdCard2Status = false;
    bool hardDisk1Status = false;
    bool hardDisk2Status = false;
    // The status text shows the device's and the vehicle's measured value.
    bool deviceValueShown = false;
    bool vehicleValueShown = false;
    // The GPS status text shows the current oil.
    bool currentOilShown = false;
    // The names of the unload kinds, kind 1 first.
    std::vector<std::string> unloadNames;

    bool SpeedInMiles() const { return speedUnit == 1; }
    // The name of the unload kind (from 1); empty when it has none.
    std::string UnloadName(int kind) const
    {
        if (kind < 1 || static_cast<size_t>(kind) > unloadNames.size())
            return {};
        return unloadNames[static_cast<size_t>(kind) - 1];
    }
};
