#include "client/session/EventRowTexts.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"

#include <cstdio>

namespace {

std::string DateTimeText(const _IDNGpsStatus& status)
{
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    return FormatDateTime(time);
}

std::string PackedTimeText(uint32_t packed)
{
    _IDNGpsStatus status{};
    status.dateTime = packed;
    return DateTimeText(status);
}

} // namespace

std::string EventSpeedText(const _IDNGpsStatus& status)
{
    return theApp.FormatSpeedValue(static_cast<int16_t>(status.speedOil & 0x3FFF));
}

AlarmRowTexts MakeAlarmRowTexts(const _IDNAlarmInfo& record, const EventRowDevice* device, const IFormatLookup& lookup)
{
    AlarmRowTexts texts;
    const _IDNGpsStatus& status = record.gps;
    if (device) {
        texts.vehicle = device->fields.name;
        texts.company = device->company;
        texts.line = device->line;
    } else {
        texts.vehicle = rec::Text(record.idNo, 0, sizeof record.idNo);
    }
    texts.time = PackedTimeText(record.alarmTime);
    GetAlarmDescText(record, &texts.type, &texts.description, device ? &device->fields : nullptr, lookup);
    std::string longitude, latitude;
    texts.hasPosition = FormatGpsLngLat(status, &longitude, &latitude) != 0;
    if (texts.hasPosition) {
        texts.longitude = std::move(longitude);
        texts.latitude = std::move(latitude);
    }
    texts.speed = EventSpeedText(status);
    texts.status = GetGpsStatusText(status, false);
    texts.obd = GetDevValuesText(status.extended);
    return texts;
}

MonitorRowTexts MakeMonitorRowTexts(const _IDNGpsStatus& status, const _IDNGpsStatus& lastValid, MonitorRowCells cells)
{
    MonitorRowTexts texts;
    texts.time = DateTimeText(status);
    texts.writeSpeed = theUIConfig.UI_VehiRealListSortBySpeed == 0;
    const _IDNGpsStatus* position = (status.status1 & 1u) != 0                   ? &status
                                    : theUIConfig.position_display_lastvaliddata ? &lastValid
                                                                                 : nullptr;
    if (!position) {
        texts.position = MonitorRowTexts::kPositionClear;
    } else if (FormatGpsLngLat(*position, &texts.longitude, &texts.latitude)) {
        texts.position = MonitorRowTexts::kPositionWrite;
        if (texts.writeSpeed)
            texts.speed = EventSpeedText(*position);
    } else {
        texts.position = MonitorRowTexts::kPositionKeep;
        texts.longitude.clear();
        texts.latitude.clear();
    }
    if (cells.status)
        texts.status = GetGpsStatusText(status, false);
    if (cells.obd)
        texts.obd = GetDevValuesText(status.extended);
    return texts;
}

std::string MonitorSortSpeedText(const _IDNGpsStatus& lastValid)
{
    return (lastValid.status1 & 1u) != 0 ? EventSpeedText(lastValid) : std::string();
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
