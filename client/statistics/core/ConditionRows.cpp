/*
 * Turns alarm records into the text rows of a statistics table, with the columns chosen by a
 * numeric kind. ConditionColumns gives the headings and widths, AcceptConditionRecord says whether
 * a record belongs in the table, and FormatConditionRow fills one row by column index. The first
 * eleven columns are shared and the rest depend on the kind, so the column lists and the row's
 * indexes must be changed together. The functions keep no state; device texts, settings and lookup
 * come from the caller.
 */
#include "client/statistics/core/ConditionRows.h"

#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVDvsDevice.h"

#include <cstdio>

namespace {

// Text longer than 511 bytes is cut to fit the buffer.
std::string Printf(const char* format, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof(text), format, values...);
    return text;
}

const _IDNGpsStatus& Gps(const _IDNAlarmInfo& record)
{
    return record.gps;
}

// Read as signed, so a value can be negative; AcceptConditionRecord checks for that before using
// it as an index.
int16_t SubValue(const _IDNAlarmInfo& record)
{
    return rec::Get<int16_t>(&record, rec::kAlarmSub);
}

} // namespace

// The five parameters are 32-bit values lying side by side from byte 140: n = 1 reads at 140, n =
// 3 at 148 and n = 5 at 156. Any other n gives 0 without touching the record.
int32_t AlarmParam(const _IDNAlarmInfo& record, int n)
{
    if (n < 1 || n > 5)
        return 0;
    return rec::Get<int32_t>(&record, 140 + 4 * static_cast<size_t>(n - 1));
}

// A null device gives empty texts with found left false, which tells FormatConditionRow to fall
// back to the record's own number.
StatDeviceTexts DeviceTextsOf(const CVDvsDevice* device)
{
    StatDeviceTexts texts;
    if (!device)
        return texts;
    texts.found = true;
    texts.name = device->GetName();
    texts.company = rec::Text(&device->GetInfo(), rec::kDevCompany);
    texts.line = rec::Text(&device->GetInfo(), rec::kDevLine);
    texts.driver = device->GetDriver();
    texts.phone = device->GetPhone();
    texts.format = MakeFormatDevice(*device);
    return texts;
}

std::vector<StatColumn> ConditionColumns(int kind, bool addressOn)
{
    // These two kinds get wider direction and speed columns; FormatConditionRow singles out the
    // same two when it asks for the alarm's description.
    const bool pair = kind == 1 || kind == 4;
    // These take indexes 0 to 10 for every kind, so a kind's own columns start at 11. The address
    // column, index 8, is given width 0 when it is off instead of being left out, which keeps the
    // later indexes the same.
    std::vector<StatColumn> columns = {
        {80003, 70},
        {kStatTextVehicle, 80},
        {39789, 140},
        {80161, 100},
        {20001, 130},
        {20002, 150},
        {20008, 90},
        {20009, 90},
        {80071, addressOn ? 300 : 0},
        {20076, pair ? 135 : 60},
        {20007, pair ? 155 : 80},
    };
    auto add = [&columns](std::initializer_list<StatColumn> more) { columns.insert(columns.end(), more); };
    switch (kind) {
    case 1:
        add({{62002, 120}, {20013, 1300}});
        break;
    case 5:
    case 18:
        add({{39797, 90}});
        break;
    case 8:
        add({{62009, 80}});
        break;
    case 12:
        add({{62013, 80}, {62014, 80}});
        break;
    case 3:
        add({{62021, 80}, {62022, 80}});
        break;
    case 16:
        add({{63005, 70}, {63006, 80}});
        break;
    case 19:
        add({{31120, 140}, {31107, 140}, {31108, 120}});
        break;
    case 22:
        add({{80266, 120}});
        break;
    case 23:
        add({{80266, 120}, {80304, 120}});
        break;
    case 24:
        add({{80019, 150}, {80020, 150}, {80266, 120}, {80304, 120}});
        break;
    case 30:
        add({{39790, 100}, {39791, 100}, {80090, 120}, {80091, 120}, {80281, 120}});
        break;
    case 38:
        add({{39790, 100}, {39791, 100}});
        break;
    default:
        break;
    }
    return columns;
}

// Only kind 30 filters. A sub value from 0 to 5 needs its switch on: with switch 3 off, sub value
// 3 is dropped. Values outside that range, such as -1 or 7, have no switch and are kept.
bool AcceptConditionRecord(int kind, const UnloadSwitches& switches, const _IDNAlarmInfo& record)
{
    if (kind != 30)
        return true;
    const int sub = SubValue(record);
    if (sub >= 0 && sub <= 5 && !switches[static_cast<size_t>(sub)])
        return false;
    return true;
}

bool ConditionRowPosition(const _IDNAlarmInfo& record, std::string* longitude, std::string* latitude)
{
    return FormatGpsLngLat(Gps(record), longitude, latitude) != 0;
}

std::vector<std::string> FormatConditionRow(int kind, const StatDeviceTexts& device, const _IDNAlarmInfo& record,
                                            int rowIndex, const IFormatLookup& lookup, size_t columnCount,
                                            const FormatSettings& settings)
{
    // The row starts as empty texts, and what is not set below stays blank. The address, index 8,
    // is not filled here.
    std::vector<std::string> row(columnCount);
    // Drops a text whose index lies past columnCount, so a caller with fewer columns gets a
    // shorter row and no write beyond its end.
    auto set = [&row](size_t column, std::string text) {
        if (column < row.size())
            row[column] = std::move(text);
    };
    set(0, Printf("%d", rowIndex + 1));
    // For an unknown device the record's own number stands in the vehicle column, and company and
    // line stay blank.
    if (device.found) {
        set(1, device.name);
        set(2, device.company);
        set(3, device.line);
    } else {
        set(1, rec::Text(&record, rec::kAlarmIdno));
    }
    SYSTEMTIME time{};
    DecodePackedTime(rec::Get<uint32_t>(&record, rec::kAlarmTime), &time);
    set(4, FormatDateTime(time));
    std::string title, description;
    const bool pair = kind == 1 || kind == 4;
    // The device's format data is held back for kinds 1 and 4 and for an unknown device; the call
    // then gets a null pointer.
    GetAlarmDescText(record, &title, &description, pair || !device.found ? nullptr : &device.format, lookup, settings);
    set(5, title);
    std::string longitude, latitude;
    // A record without a usable position leaves both columns blank.
    if (ConditionRowPosition(record, &longitude, &latitude)) {
        set(6, longitude);
        set(7, latitude);
    }
    set(9, GetGpsDirectionText(Gps(record)));
    set(10, FormatGpsSpeedUnit(Gps(record), settings.speedUnit));
    const int sub = SubValue(record);
    auto param = [&record](int n) { return AlarmParam(record, n); };
    // Any value other than 0 gives text 80306, and 0 gives text 80305.
    auto onOff = [](int32_t value) { return GetLangText(value ? 80306 : 80305); };
    switch (kind) {
    case 1:
        set(11, description);
        set(12, GetGpsStatusText(Gps(record), true, settings));
        break;
    case 5:
    case 18:
        set(11, description);
        break;
    // Replaces the GPS speed set in column 10 with the record's first parameter. The three
    // parameters are in hundredths, so 6050 is passed on as 60.5.
    case 3:
        set(10, FormatSpeedFloat(param(1) / 100.0, settings.speedUnit));
        set(11, FormatSpeedFloat(param(2) / 100.0, settings.speedUnit));
        set(12, FormatSpeedFloat(param(3) / 100.0, settings.speedUnit));
        break;
    case 8:
        set(11, Printf("%d", sub));
        break;
    case 12:
        // A sub value of 0 leaves the column blank, unlike kind 8, which prints it.
        if (sub != 0)
            set(11, Printf("%d", sub));
        break;
    case 16:
        set(11, FormatHms(sub));
        set(12, FormatHms(param(1)));
        break;
    case 19:
        // Only alarm type 9 has its three parameters shown; for other types these columns stay
        // blank. The values are in hundredths: 1234 becomes "12.34" followed by the unit text.
        if (rec::Get<uint16_t>(&record, rec::kAlarmType) == 9) {
            const std::string unit = GetLangText(69202);
            set(11, Printf("%0.2f %s", param(1) / 100.0, unit.c_str()));
            set(12, Printf("%0.2f %s", param(2) / 100.0, unit.c_str()));
            set(13, Printf("%0.2f %s", param(3) / 100.0, unit.c_str()));
        }
        break;
    case 22:
        // Marks count from 1; a lower number means there is no mark to look up.
        if (param(1) >= 1)
            set(11, lookup.GetMarkText(param(1)));
        break;
    case 23:
        // The on or off text describes the mark, so without a mark both columns stay blank.
        if (param(1) >= 1) {
            set(11, lookup.GetMarkText(param(1)));
            set(12, onOff(param(2)));
        }
        break;
    // The speed in column 10 is replaced here too, but by whole numbers: the parameters go in
    // undivided, with 0 as the second part.
    case 24:
        set(10, FormatSpeedParts(param(1), 0, settings.speedUnit));
        set(11, FormatSpeedParts(param(2), 0, settings.speedUnit));
        set(12, FormatSpeedParts(param(3), 0, settings.speedUnit));
        if (param(4) >= 1) {
            set(13, lookup.GetMarkText(param(4)));
            set(14, onOff(param(5)));
        }
        break;
    case 30:
        // Driver and phone come from the device alone, so an unknown device leaves them blank
        // while the record's own values below are still shown.
        if (device.found) {
            set(11, device.driver);
            set(12, device.phone);
        }
        set(13, Printf("%d mm", param(1)));
        set(14, Printf("%d mm", param(2)));
        // The number is shown with its name from the settings in brackets; 0 or less leaves the
        // column blank.
        if (param(3) > 0)
            set(15, Printf("%d (%s)", param(3), settings.UnloadName(param(3)).c_str()));
        break;
    case 38:
        if (device.found) {
            set(11, device.driver);
            set(12, device.phone);
        }
        break;
    default:
        break;
    }
    return row;
}
