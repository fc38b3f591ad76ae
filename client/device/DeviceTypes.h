// Device types of the device record that the device commands tell apart.
#pragma once

class CVDvsDevice;

constexpr int kDevTypeRecorder3512 = 0x6001;
constexpr int kDevTypeRecorder3515 = 0x6101;
constexpr int kDevTypeJT808 = 0x6201;

// The code of the server's refusal of an order for a device that is offline
// (its result byte 14): the order never reached the device.
constexpr int kCodeDeviceOffline = 17;

// The texts that say an order is not sent to a device of another kind than
// the order's (%1 the device's name).
constexpr int kTextNotATerminalNothingSent = 91160;
constexpr int kTextNotARecorderNothingSent = 91162;

// The kinds of device a configuration goes to: a recorder configuration
// only to recorders (not to JT/T 808 terminals, nor to devices that only
// report positions), a terminal parameter block only to JT/T 808 terminals.
enum class DeviceKind { Any, Recorder, Terminal };
bool IsOfKind(const CVDvsDevice& device, DeviceKind kind);
