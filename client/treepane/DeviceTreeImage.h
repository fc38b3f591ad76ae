// The image a device shows in the device tree pane, from its state, its
// newest status block and the deployment's settings. A plain rule, tested
// without a tree.
#pragma once

#include "serverclient/include/VaderId.h"

// Images of the tree strip beyond the model's own (2 online, 3 offline).
namespace devtreeimg {
constexpr int kOnlineAlarm = 4;
constexpr int kOnlineBit13 = 5;
constexpr int kOfflineDamaged = 6;
constexpr int kOnlineNoPosition = 14;
constexpr int kOfflineMaintenance = 15;
constexpr int kOnlineMaintenance = 16;
constexpr int kOnlineAlarmMaskA = 17;
constexpr int kOnlineMoving = 18;
} // namespace devtreeimg

struct DeviceImageInput {
    bool online = false;
    bool inMaintenance = false;
    bool offlineDamaged = false;
    const _IDNGpsStatus* status = nullptr; // null: no block
    // Settings.
    bool ackAlarm = false;        // UI_StatisticControl_AckAlarm
    int mapType = 0;              // the map pane's map type
    bool weiHuStatistic = false;  // UI_StatisticControl_DevWeiHuStatistic
    bool damageStatistic = false; // UI_StatisticControl_DevDamageStatistic
    bool classShown[7] = {true, true, true, true, true, true, true};
};

int GetDeviceTreeImage(const DeviceImageInput& in);
