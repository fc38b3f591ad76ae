// The entries of the main window's Devices menu, by name: the menu's plan
// (CDeviceCommandMenu builds the menu from this list, in its order), its
// dispatch and the tests read them from here.
#pragma once

#include <cstddef>
#include <iterator>

namespace devmenu {

enum class Command {
    Text = 1,        // the text command window with the selection
    Speech,          // the speech command window with the selection
    JT808Text,       // JT/T 808 text to the selection
    Params,          // parameters of one device by its type
    Upload,          // upload of files
    PosUpgrade,      // POS terminal upgrade
    Upgrade,         // the firmware upgrade window with the selection
    DevInfo,         // information of one device by its type
    ZoneLine,        // areas and routes to a terminal
    ZoneLineDelete,  // areas and routes removed
    DriverIdentity,  // the driver's identity
    TerminalControl, // the five collectors of a terminal
    VehicleControl,
    CallBack,
    LocationTrack,
    AckAlarm,
    FormatDisk, // recorders
    ModifyVehiInfo,
    GpsInterval,
    FlowConfig,
    FlowStatistic, // every recorder, or the one chosen
    Motion,
    SmsSend, // short messages
    SmsModNum,
    JT809, // the superior-platform message window
};

// Where an entry sits: the menu itself or one of its submenus.
enum class Submenu { None, Terminal, Recorder, Sms };

// What an entry acts on: the device tree's selection as it is (kind, id),
// one device (the tree's, else the picker asks; cancelled: nothing), or
// nothing (every device, or none).
enum class Target { Selection, Device, Nothing };

struct Entry {
    Command command;
    const char* name; // the action's object name
    int textId;
    Submenu submenu;
    Target target;
    bool separatorBefore;
};

struct SubmenuEntry {
    Submenu submenu;
    const char* name; // the menu's object name
    int textId;
};

constexpr const char* kMenuName = "devicesMenu";
constexpr int kMenuTextId = 83340;

constexpr SubmenuEntry kSubmenus[] = {
    {Submenu::Terminal, "deviceTerminalMenu", 83415},
    {Submenu::Recorder, "deviceRecorderMenu", 83419},
    {Submenu::Sms, "deviceSmsMenu", 83420},
};

constexpr Entry kEntries[] = {
    {Command::Text, "deviceText", 83341, Submenu::None, Target::Selection, false},
    {Command::Speech, "deviceSpeech", 83342, Submenu::None, Target::Selection, false},
    {Command::JT808Text, "deviceJT808Text", 83343, Submenu::None, Target::Selection, false},
    {Command::Params, "deviceParams", 83344, Submenu::None, Target::Device, true},
    {Command::Upload, "deviceUpload", 83345, Submenu::None, Target::Selection, true},
    {Command::PosUpgrade, "devicePos", 83346, Submenu::None, Target::Selection, false},
    {Command::Upgrade, "deviceUpgrade", 83347, Submenu::None, Target::Selection, false},
    {Command::DevInfo, "deviceInfo", 83414, Submenu::None, Target::Device, true},
    {Command::ZoneLine, "deviceZoneLine", 83416, Submenu::Terminal, Target::Device, false},
    {Command::ZoneLineDelete, "deviceZoneLineDelete", 83417, Submenu::Terminal, Target::Device, false},
    {Command::DriverIdentity, "deviceDriver", 83418, Submenu::Terminal, Target::Device, false},
    {Command::TerminalControl, "deviceTerminalControl", 80414, Submenu::Terminal, Target::Device, false},
    {Command::VehicleControl, "deviceVehicleControl", 80438, Submenu::Terminal, Target::Device, false},
    {Command::CallBack, "deviceCallBack", 83413, Submenu::Terminal, Target::Device, false},
    {Command::LocationTrack, "deviceTrack", 83411, Submenu::Terminal, Target::Device, false},
    {Command::AckAlarm, "deviceAckAlarm", 83412, Submenu::Terminal, Target::Device, false},
    {Command::FormatDisk, "deviceFormatDisk", 80175, Submenu::Recorder, Target::Device, false},
    {Command::ModifyVehiInfo, "deviceVehicleInfo", 80162, Submenu::Recorder, Target::Device, false},
    {Command::GpsInterval, "deviceGpsInterval", 83410, Submenu::Recorder, Target::Device, false},
    {Command::FlowConfig, "deviceFlowConfig", 68001, Submenu::Recorder, Target::Device, false},
    {Command::FlowStatistic, "deviceFlowStatistic", 68000, Submenu::Recorder, Target::Nothing, false},
    {Command::Motion, "deviceMotion", 67000, Submenu::Recorder, Target::Device, false},
    {Command::SmsSend, "deviceSmsSend", 61002, Submenu::Sms, Target::Nothing, false},
    {Command::SmsModNum, "deviceSmsModNum", 83421, Submenu::Sms, Target::Device, false},
    {Command::JT809, "deviceJT809", 83390, Submenu::None, Target::Nothing, false},
};

// The entry of a command; null for none.
constexpr const Entry* Find(Command command)
{
    for (const Entry& entry : kEntries)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

// Each command has exactly one entry.
constexpr bool EachCommandOnce()
{
    for (size_t i = 0; i < std::size(kEntries); ++i)
        for (size_t j = i + 1; j < std::size(kEntries); ++j)
            if (kEntries[i].command == kEntries[j].command)
                return false;
    return std::size(kEntries) == static_cast<size_t>(Command::JT809);
}
static_assert(EachCommandOnce(), "every Devices menu command is listed once");

} // namespace devmenu
