/*
 * Turns alarm, status, event and message records into finished cell texts for the event pane's
 * rows. The alarm and monitoring rows share EventSpeedText for the speed, and packed and status
 * times both end in DateTimeText, so the same value reads alike in different rows. An alarm row
 * merely flags a missing position, while a monitoring row decides whether its position cells are
 * written, cleared or kept. AlarmTypeTitles finds the possible titles by running the alarm text
 * builder over made-up records.
 */
#include "client/session/EventRowTexts.h"

#include "client/core/ClientHelpers.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>

namespace {

std::string DateTimeText(const _IDNGpsStatus& status)
{
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    return FormatDateTime(time);
}

// The decoder takes a whole status, so the packed time travels in one that is otherwise zero.
std::string PackedTimeText(uint32_t packed)
{
    _IDNGpsStatus status{};
    status.dateTime = packed;
    return DateTimeText(status);
}

} // namespace

std::string EventSpeedText(const _IDNGpsStatus& status, const CStatusTextSettings& settings)
{
    // The speed is the low 14 bits, at most 16383, so the cast to int16_t cannot turn negative.
    // Example: 0xC258 masks to 0x0258, which is 600, or 60.0 km/h in tenths.
    return FormatSpeedInUnit(static_cast<int16_t>(status.speedOil & 0x3FFF), settings.speedUnit);
}

AlarmRowTexts MakeAlarmRowTexts(const _IDNAlarmInfo& record, const EventRowDevice* device, const IFormatLookup& lookup,
                                const CStatusTextSettings& settings)
{
    AlarmRowTexts texts;
    const _IDNGpsStatus& status = record.gps;
    if (device) {
        texts.vehicle = device->fields.name;
        texts.company = device->company;
        texts.line = device->line;
    } else {
        // Bounded by the size of the field, the identity number stands in for the name; company
        // and line stay empty.
        texts.vehicle = rec::Text(record.idNo, 0, sizeof record.idNo);
    }
    texts.time = PackedTimeText(record.alarmTime);
    GetAlarmDescText(record, &texts.type, &texts.description, device ? &device->fields : nullptr, lookup, settings);
    std::string longitude, latitude;
    // The texts go through locals so that the row's cells stay empty when the formatter reports no
    // position.
    texts.hasPosition = FormatGpsLngLat(status, &longitude, &latitude) != 0;
    if (texts.hasPosition) {
        texts.longitude = std::move(longitude);
        texts.latitude = std::move(latitude);
    }
    texts.speed = EventSpeedText(status, settings);
    texts.status = GetGpsStatusText(status, false, settings);
    texts.obd = GetDevValuesText(status.extended);
    return texts;
}

std::vector<std::string> AlarmTypeTitles()
{
    // The types the titles tell apart lie below 256; beyond them a title
    // names the type's number (read signed), whose widest form is -32768.
    // The sub values below 8 pick a title's variant; a temperature alarm's
    // level (under, over, between its limits) comes from its first
    // parameters.
    std::vector<int> types;
    for (int type = 0; type < 256; ++type)
        types.push_back(type);
    types.push_back(0x8000);
    const int32_t levels[][3] = {{0, 0, 0}, {2, 1, 0}, {2, 1, 3}};
    const FormatDevice device; // inputs unnamed
    std::set<std::string> titles;
    for (const int type : types) {
        for (int sub = 0; sub < 8; ++sub) {
            // Type 9 runs through all three parameter rows, giving 8 x 3 = 24 records; another
            // type uses only the first row, all zeros, giving 8.
            for (size_t level = 0; level < (type == 9 ? std::size(levels) : 1); ++level) {
                _IDNAlarmInfo record{};
                record.alarmType = static_cast<uint16_t>(type);
                record.subValue = static_cast<uint16_t>(sub);
                std::memcpy(record.param1, levels[level], sizeof levels[level]);
                // No setting changes a title.
                std::string title, description;
                GetAlarmDescText(record, &title, &description, &device, NoFormatLookup(), FormatSettings());
                if (!title.empty())
                    titles.insert(title);
            }
        }
    }
    // The set has dropped the repeats, so the result comes in byte order of the titles, not in
    // order of type.
    return {titles.begin(), titles.end()};
}

MonitorRowTexts MakeMonitorRowTexts(const _IDNGpsStatus& status, const _IDNGpsStatus& lastValid,
                                    const CStatusTextSettings& settings, MonitorRowCells cells)
{
    MonitorRowTexts texts;
    texts.time = DateTimeText(status);
    texts.writeSpeed = !settings.sortBySpeed;
    // Bit 0 of status1 marks a valid position. Without it the row falls back on lastValid if the
    // setting allows, while the time cell still shows the newest status.
    const _IDNGpsStatus* position = (status.status1 & 1u) != 0   ? &status
                                    : settings.lastValidPosition ? &lastValid
                                                                 : nullptr;
    if (!position) {
        texts.position = MonitorRowTexts::kPositionClear;
    } else if (FormatGpsLngLat(*position, &texts.longitude, &texts.latitude)) {
        texts.position = MonitorRowTexts::kPositionWrite;
        // The speed is taken from the status that gave the position, so the three cells describe
        // the same moment.
        if (texts.writeSpeed)
            texts.speed = EventSpeedText(*position, settings);
    } else {
        // Anything the failed call left in the texts is dropped; the caller must leave the cells
        // as they are.
        texts.position = MonitorRowTexts::kPositionKeep;
        texts.longitude.clear();
        texts.latitude.clear();
    }
    if (cells.status)
        texts.status = GetGpsStatusText(status, false, settings);
    if (cells.obd)
        texts.obd = GetDevValuesText(status.extended);
    return texts;
}

std::string MonitorSortSpeedText(const _IDNGpsStatus& lastValid, const CStatusTextSettings& settings)
{
    return (lastValid.status1 & 1u) != 0 ? EventSpeedText(lastValid, settings) : std::string();
}

std::string EventLineTimeText(const _tagEventInfo& line)
{
    char time[64];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", line.time.wYear, line.time.wMonth, line.time.wDay,
                  line.time.wHour, line.time.wMinute, line.time.wSecond);
    return time;
}

MessageRowTexts MakeMessageRowTexts(const _IDNAlarmInfo& record, const std::string& deviceName)
{
    // Offsets are bytes from the start of the record, so a change to its layout must be followed
    // here. The two texts are adjacent 32-byte fields, at 172 to 203 and 204 to 235.
    auto intAt = [&record](size_t offset) { return rec::Get<int32_t>(&record, offset); };
    MessageRowTexts texts;
    texts.cells[0] = deviceName;
    texts.cells[1] = PackedTimeText(record.alarmTime);
    texts.cells[2] = rec::Text(&record, 172, 32);
    texts.cells[3] = rec::Text(&record, 204, 32);
    texts.cells[4] = std::to_string(intAt(148));
    texts.cells[5] = std::to_string(intAt(152));
    texts.cells[6] = GetAlarmSourceText(record.subValue);
    texts.cells[7] = GetAlarmStateText(intAt(164));
    return texts;
}
