// Words for a device's status and for every alarm record: the status-word
// items, the extended values, the GPS status line, and each alarm type's
// title and description.
//
// Free functions without state; words are language texts by id, numbers
// and formats fixed here; the operator's choices come as FormatSettings. Texts
// are UTF-8. User-interface thread.
#pragma once

#include "client/core/format/FormatLookup.h"
#include "client/core/format/FormatSettings.h"
#include "client/core/records/DeviceRecords.h"

#include <string>

// Named states of status word 1, joined with ",".
std::string GetDevStatusText(const _IDNGpsStatus& status, const FormatSettings& settings);
// The seven extended values of the 28-byte block at status offset 52, each
// followed by ",".
std::string GetDevValuesText(const uint8_t* extBlock);
// Link, position source, direction, speed, oil, states and (withValues)
// the extended values.
std::string GetGpsStatusText(const _IDNGpsStatus& status, bool withValues, const FormatSettings& settings);

// Title and description of an alarm. fromStatus points at the 204 bytes of
// an alarm record after its identity number (status block, time, type, sub
// value, parameter blocks). The device supplies channel, input and driver
// names; without it (null) those parts are left out. Students and map marks
// are looked up. Speeds follow the settings' unit, unload kinds are named
// by them. Outputs a case does not write keep what the caller put in them.
void GetAlarmDescText(const void* fromStatus, std::string* title, std::string* description, const FormatDevice* device,
                      const IFormatLookup& lookup, const FormatSettings& settings);
inline void GetAlarmDescText(const _IDNAlarmInfo& alarm, std::string* title, std::string* description,
                             const FormatDevice* device, const IFormatLookup& lookup, const FormatSettings& settings)
{
    GetAlarmDescText(reinterpret_cast<const uint8_t*>(&alarm) + rec::kAlarmGps, title, description, device, lookup,
                     settings);
}

std::string GetAlarmSourceText(int kind);
std::string GetAlarmStateText(int kind);
std::string GetAlarmSubKindText(int subValue);
std::string GetRecAlarmTypeText(int value, bool alarmFile);
