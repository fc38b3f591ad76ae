// What the vehicle texts of the map markers and the monitoring list read of
// a device of the model: the fields of VehicleTextDevice, its company and
// line, and its marker tooltip. User-interface thread only.
#pragma once

#include "client/session/VehicleStatusTexts.h"
#include "serverclient/include/VaderId.h"

#include <string>

class CVDvsDevice;
class IFormatLookup;

// Null: an empty device. lookup: the last alarm's text.
VehicleTextDevice DeviceTextFields(CVDvsDevice* device, const IFormatLookup& lookup);
// Empty for a null device.
std::string DeviceCompany(CVDvsDevice* device);
std::string DeviceLine(CVDvsDevice* device);

// The marker tooltip of a device (FormatVehicleTipHtml over the device's
// company, line and fields): what other map windows show of a vehicle.
std::string FormatDeviceTipHtml(CVDvsDevice* device, const std::string& deviceTime, const std::string& longitude,
                                const std::string& latitude, const std::string& speed, const _IDNGpsStatus& status,
                                int mapKind, const IFormatLookup& lookup, const CStatusTextSettings& settings);
