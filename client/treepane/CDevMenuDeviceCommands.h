// The device tree menu's device commands: the control codes (oil, power,
// reboot, factory reset, disks) under the control password, the disk
// format, the device dialogs (information, parameters, vehicle, upgrade,
// uploads, GPS interval, motion detection, 3G settings and traffic, group
// statistics), text and speech, the SMS commands and the maintenance
// request, the operator's own program. Each is a handler of the menu's
// command table (DevMenuHandler).
//
// User-interface thread only, as the tree.
#pragma once

#include "client/treepane/DevMenuTarget.h"

class CDevMenuDeviceCommands {
public:
    CDevMenuDeviceCommands() = delete;

    static void UserProgram(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void SendText(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Control(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void FormatDisk(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void DevInfo(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void ParamConfig(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void ModifyVehicle(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Promote(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void UploadFile(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void GpsInterval(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Sms(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void SmsNumber(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Maintenance(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void GroupStatistics(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void MotionDetect(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Dev3gConfig(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void Dev3gFlow(const DevMenuContext& menu, const DevMenuTarget& target, int command);

private:
    static void SendControl(const DevMenuContext& c, CVDvsDevice* device, int code);
};
