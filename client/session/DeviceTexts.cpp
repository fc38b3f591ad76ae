/*
 * Gathers what the vehicle texts show of a device into plain values and builds the marker tooltip
 * from them. DeviceTextFields copies the model's device into a VehicleTextDevice, and
 * FormatDeviceTipHtml joins that with the company and line, leaving the layout to
 * FormatVehicleTipHtml. A null device gives default fields and empty strings, so the tooltip can
 * still be built for it.
 */
#include "client/session/DeviceTexts.h"

#include "client/core/format/AlarmDescribe.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"

VehicleTextDevice DeviceTextFields(CVDvsDevice* device, const IFormatLookup& lookup)
{
    VehicleTextDevice d;
    if (!device)
        return d;
    d.online = device->GetOnline();
    d.name = device->GetName();
    d.sim = rec::Text(&device->GetInfo(), rec::kDevSim);
    d.driver = device->GetDriver();
    d.phone = device->GetPhone();
    d.mapSelected = device->IsMapSelected();
    // The flag and the title are filled in together: FormatVehicleSummary shows lastAlarmTypeText
    // only while hasPendingAlarm is set.
    if (_IDNAlarmInfo* last = device->GetLastAlarm()) {
        d.hasPendingAlarm = true;
        FormatDevice formatDevice = MakeFormatDevice(*device);
        // Only the title is kept, and no setting changes a title.
        std::string title, description;
        GetAlarmDescText(*last, &title, &description, &formatDevice, lookup, FormatSettings());
        d.lastAlarmTypeText = title;
    }
    return d;
}

std::string DeviceCompany(CVDvsDevice* device)
{
    return device ? rec::Text(&device->GetInfo(), rec::kDevCompany) : "";
}

std::string DeviceLine(CVDvsDevice* device)
{
    return device ? rec::Text(&device->GetInfo(), rec::kDevLine) : "";
}

std::string FormatDeviceTipHtml(CVDvsDevice* device, const std::string& deviceTime, const std::string& longitude,
                                const std::string& latitude, const std::string& speed, const _IDNGpsStatus& status,
                                int mapKind, const IFormatLookup& lookup, const CStatusTextSettings& settings)
{
    // The fields are gathered anew on each call, so the tip shows the device as it is at that
    // moment.
    return FormatVehicleTipHtml(DeviceCompany(device), DeviceLine(device), deviceTime, longitude, latitude, speed,
                                status, DeviceTextFields(device, lookup), mapKind, settings);
}
