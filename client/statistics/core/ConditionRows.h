// The list of a condition statistic: its columns by kind and one row of
// texts from one 236-byte alarm record, as pure functions. The address
// column (8) is filled apart, by the page's address worker.
#pragma once

#include "client/core/format/FormatLookup.h"
#include "client/core/format/FormatSettings.h"
#include "client/core/records/DeviceRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CVDvsDevice;

// The "vehicle" label and column title. Its historical id is the main
// window's channel-name format, so the statistics use an id of their own.
constexpr int kStatTextVehicle = 89006;

struct StatColumn {
    int textId = 0; // 0: an empty title
    int width = 0;
};

// The texts of a device the statistic rows show.
struct StatDeviceTexts {
    bool found = false;
    std::string name, company, line, driver, phone;
    FormatDevice format; // what the alarm texts need of it
};
StatDeviceTexts DeviceTextsOf(const CVDvsDevice* device);

constexpr int kConditionAddressColumn = 8;

// The visible columns of a kind; the address column is 300 wide when the
// address switch is on, else 0.
std::vector<StatColumn> ConditionColumns(int kind, bool addressOn);

// The six unloading sub-type switches; their defaults.
using UnloadSwitches = std::array<int, 6>;
constexpr UnloadSwitches kDefaultUnloadSwitches = {0, 0, 0, 0, 1, 1};

// Whether a kind lists the record: only the unloading kind refuses records
// whose sub value 0-5 has its switch off.
bool AcceptConditionRecord(int kind, const UnloadSwitches& switches, const _IDNAlarmInfo& record);

// The texts of a row (as many as the kind has columns); column 8 stays
// empty. rowIndex numbers the row from 0. The online and ACC kinds describe
// the alarm without the device. Speeds and status texts follow the
// settings, unload kinds are named by them.
std::vector<std::string> FormatConditionRow(int kind, const StatDeviceTexts& device, const _IDNAlarmInfo& record,
                                            int rowIndex, const IFormatLookup& lookup, size_t columnCount,
                                            const FormatSettings& settings);

// Longitude and latitude texts ("%f") of the record's status; false when
// the position is invalid.
bool ConditionRowPosition(const _IDNAlarmInfo& record, std::string* longitude, std::string* latitude);

// Parameter n (1-5) of the record: the 32-bit value at byte 140 + 4 (n - 1).
int32_t AlarmParam(const _IDNAlarmInfo& record, int n);
