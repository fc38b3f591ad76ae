// The texts of the event pane's rows: an alarm row, a monitoring row's
// running cells, a system event line and a driving-school message row.
//
// Pure functions of a record, what the row shows of its device, the
// look-ups of the alarm texts, the text settings they are handed
// (CStatusTextSettings: the speed unit, the position and speed cells) and
// the language texts; each row's texts are computed once and the pane only
// puts them into cells. Texts are UTF-8. User-interface thread.
#pragma once

#include "client/core/CObjPool.h"
#include "client/core/format/FormatLookup.h"
#include "client/core/records/DeviceRecords.h"
#include "client/session/SessionSettings.h"

#include <string>
#include <vector>

// What an alarm row shows of its device besides the alarm texts' fields.
struct EventRowDevice {
    FormatDevice fields; // name, driver, channel and input names
    std::string company;
    std::string line;
};

// The cells of an alarm row.
struct AlarmRowTexts {
    std::string vehicle; // the device's name, else the record's identity number
    std::string company;
    std::string line;
    std::string time;
    std::string type;
    std::string description;
    bool hasPosition = false; // longitude and latitude hold a valid position
    std::string longitude;
    std::string latitude;
    std::string speed;
    std::string status;
    std::string obd;
};

// device: null for a device the model does not know (its channel, input
// and driver names are left out of the description).
AlarmRowTexts MakeAlarmRowTexts(const _IDNAlarmInfo& record, const EventRowDevice* device, const IFormatLookup& lookup,
                                const CStatusTextSettings& settings);

// Every title an alarm row's type cell shows in the loaded language, each
// once, for a device whose inputs have no names of their own; a type the
// titles do not know reads as its number, the widest of them among these.
std::vector<std::string> AlarmTypeTitles();

// The running cells of a monitoring row for a device's newest status.
struct MonitorRowTexts {
    std::string time;
    // What becomes of the position cells (longitude, latitude and, unless
    // the list sorts by speed, speed): a status without a valid position
    // shows the last valid one (CStatusTextSettings::lastValidPosition) or
    // clears them; a last valid one without a position keeps them.
    enum Position { kPositionWrite, kPositionClear, kPositionKeep };
    Position position = kPositionClear;
    bool writeSpeed = true; // false: the speed sort writes the speed cell
    std::string longitude;
    std::string latitude;
    std::string speed;
    std::string status;
    std::string obd;
};

// The optional cells a monitoring list shows; those it hides are left
// empty and not formatted (a running stream formats every row often).
struct MonitorRowCells {
    bool status = true;
    bool obd = true;
};

// lastValid: the row's last status with a valid position (zero before one).
MonitorRowTexts MakeMonitorRowTexts(const _IDNGpsStatus& status, const _IDNGpsStatus& lastValid,
                                    const CStatusTextSettings& settings, MonitorRowCells cells = {});

// The speed cell of the speed-sorted list: the last valid status's speed,
// empty before one.
std::string MonitorSortSpeedText(const _IDNGpsStatus& lastValid, const CStatusTextSettings& settings);

// The speed of a status in the unit of the settings.
std::string EventSpeedText(const _IDNGpsStatus& status, const CStatusTextSettings& settings);

// The time cell of a system event line ("YYYY-MM-DD hh:mm:ss").
std::string EventLineTimeText(const _tagEventInfo& line);

// The cells of a driving-school message row (a message record with
// sub value 1), in column order: vehicle, time, the two texts, the two
// numbers, source, state.
struct MessageRowTexts {
    static constexpr int kCells = 8;
    std::string cells[kCells];
};
MessageRowTexts MakeMessageRowTexts(const _IDNAlarmInfo& record, const std::string& deviceName);
