// The device tree menu's JT/T 808 terminal commands: position query,
// tracking, alarm acknowledgement, text, terminal and vehicle control, call
// back, driver identity, zones and lines. Each is a handler of the menu's
// command table (DevMenuHandler).
//
// User-interface thread only, as the tree.
#pragma once

#include "client/treepane/DevMenuTarget.h"

#include <cstdint>
#include <string>

class CDevMenuJT808 {
public:
    CDevMenuJT808() = delete;

    static void JT808Position(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808Track(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808StopTrack(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808AlarmAck(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808Text(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808Control(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808Vehicle(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808CallBack(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808Driver(const DevMenuContext& menu, const DevMenuTarget& target, int command);
    static void JT808ZoneLine(const DevMenuContext& menu, const DevMenuTarget& target, int command);

private:
    static void SendJT808(const DevMenuContext& c, CVDvsDevice* device, uint32_t messageId, const std::string& body);
};
