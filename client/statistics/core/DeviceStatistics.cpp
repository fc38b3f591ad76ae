/*
 * Turns last-status records, device records and student records into rows of display texts, with
 * the column lists that go with them. A last-status row is read from fixed byte offsets, and its
 * status text comes from a status block rebuilt out of the same record. The device information
 * rows look each identity number up in the model, filter by kind and fill the cells the kind has.
 * Cells are addressed by position, so a column list and the code filling its rows must change
 * together.
 */
#include "client/statistics/core/DeviceStatistics.h"

#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/FormatLookup.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"

#include <cstdio>

namespace {

// Output beyond 511 characters is cut off. Strings must be passed through c_str(), since the
// values go straight to snprintf.
std::string Printf(const char* format, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof(text), format, values...);
    return text;
}

SYSTEMTIME TimeAt(const _IDNLastStatusInfo& record, size_t offset)
{
    SYSTEMTIME time{};
    std::memcpy(&time, record.data + offset, sizeof(time));
    return time;
}

} // namespace

std::vector<StatColumn> DevStatusColumns()
{
    // The order here matches the indexes row[0] to row[19] in FormatDevStatusRow.
    return {{80003, 70},  {kStatTextVehicle, 110},
            {39789, 140}, {80161, 100},
            {39783, 100}, {62002, 120},
            {20012, 120}, {20008, 90},
            {20009, 90},  {20007, 100},
            {80286, 120}, {80287, 120},
            {20013, 120}, {80294, 120},
            {80295, 120}, {80296, 120},
            {80297, 120}, {80298, 120},
            {80299, 120}, {80300, 120}};
}

// Lets the last-status list use GetGpsStatusText, which takes a status block. Fields that are not
// assigned here stay zero.
_IDNGpsStatus BuildStatusFromLastStatus(const _IDNLastStatusInfo& record)
{
    _IDNGpsStatus status{};
    const SYSTEMTIME t = TimeAt(record, lst::kGpsTime);
    // Six bits hold the years since 2000, so 2000 to 2063 fit; an earlier year, such as that of a
    // zeroed time, becomes 0 instead of wrapping.
    const uint32_t year = t.wYear >= 2000 ? t.wYear - 2000u : 0u;
    // From the lowest bit up: year 6 bits, month 4, day 5, hour 5, minute 6, second 6, filling all
    // 32. For 2024-03-05 the low 15 bits are 24 + 3 * 64 + 5 * 1024 = 5336.
    status.dateTime = (year & 0x3F) | (uint32_t{t.wMonth} & 0xF) << 6 | (uint32_t{t.wDay} & 0x1F) << 10 |
                      (uint32_t{t.wHour} & 0x1F) << 15 | (uint32_t{t.wMinute} & 0x3F) << 20 |
                      (uint32_t{t.wSecond} & 0x3F) << 26;
    const int32_t speed = rec::Get<int32_t>(record.data, lst::kSpeed);
    // The speed takes the low 14 bits, so it is masked to 16383 to keep a larger or negative value
    // out of the field above it.
    status.speedOil = rec::Get<uint32_t>(record.data, lst::kSpeedHigh) << 14 | (static_cast<uint32_t>(speed) & 0x3FFF);
    status.mileage = rec::Get<uint32_t>(record.data, lst::kMileage);
    status.status1 = rec::Get<uint32_t>(record.data, lst::kStatus1);
    // The heading sits in the top 9 bits, which hold 0 to 511.
    status.status2 = rec::Get<uint32_t>(record.data, lst::kHeading) << 23;
    status.longitude = rec::Get<int32_t>(record.data, lst::kLng);
    status.latitude = rec::Get<int32_t>(record.data, lst::kLat);
    status.duration = rec::Get<uint32_t>(record.data, lst::kDuration);
    return status;
}

std::vector<std::string> FormatDevStatusRow(const _IDNLastStatusInfo& record, const StatDeviceTexts& device,
                                            int rowIndex, const FormatSettings& settings)
{
    // All 20 cells exist from the start, so a device that was not found or a code out of range
    // leaves its cell empty without moving the others.
    std::vector<std::string> row(20);
    row[0] = Printf("%d", rowIndex + 1);
    if (device.found) {
        row[1] = device.name;
        row[2] = device.company;
        row[3] = device.line;
    }
    row[4] = rec::Text(record.data, lst::kIdno);
    row[5] = Printf("%s:%d", rec::Text(record.data, lst::kAddress).c_str(), rec::Get<int32_t>(record.data, lst::kPort));
    row[6] = GetLangText(rec::Get<int32_t>(record.data, lst::kFlag) ? 80141 : 80142);
    row[7] = Printf("%.6f", rec::Get<int32_t>(record.data, lst::kLng) / 1000000.0);
    row[8] = Printf("%.6f", rec::Get<int32_t>(record.data, lst::kLat) / 1000000.0);
    // The stored speed is in tenths, so 605 shows as 60.5 km/h; this column does not follow the
    // settings.
    row[9] = Printf("%.1f km/h", rec::Get<int32_t>(record.data, lst::kSpeed) / 10.0);
    row[10] = FormatDateTime(TimeAt(record, lst::kGpsTime));
    row[11] = FormatDateTime(TimeAt(record, lst::kSecondTime));
    row[12] = GetGpsStatusText(BuildStatusFromLastStatus(record), true, settings);
    for (size_t i = 0; i < 5; ++i)
        row[13 + i] = rec::Text(record.data, lst::kTexts + 16 * i, 16);
    static const char* const kNetworks[] = {"2G", "3G-EVDO", "3G-WCDMA", "3G-EDGE", "4G-LTE-TDD", "4G-LTE-FDD"};
    const int32_t network = rec::Get<int32_t>(record.data, lst::kNetwork);
    // The code comes from the record, so it is checked before it indexes the table.
    if (network >= 0 && network < 6)
        row[18] = kNetworks[network];
    static const char* const kLinks[] = {"", "2G/3G/4G", "WIFI", "ETHER"};
    const int32_t link = rec::Get<int32_t>(record.data, lst::kLink);
    if (link >= 0 && link < 4)
        row[19] = kLinks[link];
    return row;
}

std::vector<StatColumn> DevInfoColumns(int kind)
{
    switch (kind) {
    case 1:
        return {{80003, 70},  {39784, 110}, {39789, 140}, {80161, 100},
                {39783, 140}, {39785, 140}, {80124, 140}, {80125, 140}};
    case 2:
        return {{80003, 70}, {39784, 110}, {39789, 140}, {80161, 100}, {68010, 140}, {68012, 140}, {68017, 140}};
    case 3:
        return {{80003, 70}, {39784, 110}, {39789, 140}, {80161, 100}, {80094, 140}};
    case 4:
        return {{80003, 70}, {80099, 120}, {80101, 120}, {80102, 120}, {80103, 120}};
    case 5:
        return {{80003, 70}, {39784, 110}, {39789, 140}, {80161, 100}};
    default:
        return {};
    }
}

int DevInfoTitle(int kind)
{
    static const int kTitles[] = {80082, 80093, 89084, 80104, 80129};
    return kind >= 1 && kind <= 5 ? kTitles[kind - 1] : 0;
}

std::vector<std::vector<std::string>> BuildDevInfoRows(int kind, CVMgrDevice& model,
                                                       const std::vector<std::string>& idnos)
{
    std::vector<std::vector<std::string>> rows;
    // The row width comes from the column list, and row[0] is written for every row, so the kind
    // must be one that has columns.
    const size_t columns = DevInfoColumns(kind).size();
    for (const std::string& idno : idnos) {
        CVDvsDevice* device = model.FindDeviceByIdno(idno);
        const _tagVehicleOnline* service = device ? &device->GetServiceRecord() : nullptr;
        const bool maintenance = service && rec::Get<uint8_t>(service, rec::kSvcMaintenance) != 0;
        // Kinds 3 and 5 list devices by condition, so an unknown identity number is skipped. The
        // other kinds keep a row for it with just the number filled in.
        if (kind == 3 || kind == 5) {
            if (!device)
                continue;
            const int32_t damage = rec::Get<int32_t>(service, rec::kSvcDamage);
            // Kind 3 takes damage values 2 and 3 but leaves out devices under maintenance, which
            // kind 5 lists.
            if (kind == 3 && (maintenance || (damage != 2 && damage != 3)))
                continue;
            if (kind == 5 && !maintenance)
                continue;
        }
        std::vector<std::string> row(columns);
        // Numbered from the rows already kept, so skipped devices leave no gaps.
        row[0] = Printf("%d", static_cast<int>(rows.size()) + 1);
        if (device) {
            const StatDeviceTexts texts = DeviceTextsOf(device);
            row[1] = texts.name;
            row[2] = texts.company;
            row[3] = texts.line;
            if (kind == 1) {
                row[4] = idno;
                row[5] = rec::Text(&device->GetInfo(), rec::kDevSim);
                row[6] = rec::Text(&device->GetInfo(), offsetof(_tagDeviceInfo, icCardNo));
                row[7] = rec::Text(&device->GetInfo(), offsetof(_tagDeviceInfo, serialNo));
            } else if (kind == 2) {
                // Kilobytes are divided twice: 1572864 shows as 1.500 G. The limit below is in
                // megabytes and is divided once.
                row[4] = Printf("%.3f G", rec::Get<uint32_t>(service, rec::kSvcFlowUsedKb) / 1024.0 / 1024.0);
                row[5] = Printf("%.3f G", rec::Get<uint32_t>(service, rec::kSvcFlowLimitMb) / 1024.0);
                row[6] = Printf("%d", rec::Get<int32_t>(service, 40));
            } else if (kind == 3) {
                const int32_t damage = rec::Get<int32_t>(service, rec::kSvcDamage);
                // Value 3 has a fixed text; value 2 shows whole days, so a duration of 200000
                // seconds shows 2.
                if (damage == 3)
                    row[4] = GetLangText(80095);
                else
                    row[4] = Printf("%s %d", GetLangText(80118).c_str(),
                                    rec::Get<int32_t>(service, offsetof(_tagVehicleOnline, duration)) / 86400);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::vector<std::string>> BuildStudentRows(const std::vector<FormatStudent>& students,
                                                       const std::string& filter1, const std::string& filter2)
{
    std::vector<std::vector<std::string>> rows;
    for (const FormatStudent& student : students) {
        // Both filters must match, and an empty one lets every student pass.
        if (!filter1.empty() && student.texts[0].find(filter1) == std::string::npos)
            continue;
        if (!filter2.empty() && student.texts[1].find(filter2) == std::string::npos)
            continue;
        std::vector<std::string> row(5);
        row[0] = Printf("%d", static_cast<int>(rows.size()) + 1);
        for (int i = 0; i < 4; ++i)
            row[static_cast<size_t>(i) + 1] = student.texts[i];
        rows.push_back(std::move(row));
    }
    return rows;
}
