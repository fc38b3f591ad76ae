// The server's generic other statistics: the record layouts of each query
// kind, the list columns, the rows, the user-log texts, the per-vehicle
// merge of the mileage report and the day completion and average of the
// damage ratio. Pure functions over their arguments; the rows are plain
// text vectors the page shows.
#pragma once

#include "base/WinTypes.h"
#include "client/statistics/core/ConditionRows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace otherstat {

// One statistic of the page: tree item data, query kind, variant, title.
struct Instance {
    int treeKind;
    int queryKind;
    int variant;
    int titleId;
};
const std::vector<Instance>& Instances();

// The record size of a query kind; 0 for a kind the page does not know.
size_t RecordBytes(int queryKind);
// The list columns of a kind (the two hidden columns not included).
std::vector<StatColumn> Columns(int queryKind);
// Rows per page: 1000 for the damage ratio, else 100.
int PageSize(int queryKind);

// Field readers of a record block.
std::string RecordIdno(const uint8_t* record, int queryKind);
SYSTEMTIME ReadTime(const uint8_t* at);
int32_t ReadI32(const uint8_t* at);

// What a row needs of the vehicle: its texts when the device model knows
// the id-no.
using DeviceLookup = std::function<StatDeviceTexts(const std::string& idno)>;

// The row of a record of kinds 5, 17, 18, 19, 20, 22 (variant 1) and 23,
// numbered index + 1.
std::vector<std::string> FormatRow(int queryKind, const uint8_t* record, int index, const DeviceLookup& lookup,
                                   int speedUnit);

// The user log's type text, event text and description of a record.
void GetUserLogTexts(const uint8_t* record, const DeviceLookup& lookup, std::string* typeText, std::string* eventText,
                     std::string* description);

// ---- Damage ratio (kind 21) ---------------------------------------------------------
// The ratio text of a record: "0%" when c - b <= 0, else "%.2f%%" of
// a x 100 / (c - b).
std::string DamageRatioText(int a, int b, int c);
// The row of a day record, numbered index + 1.
std::vector<std::string> DamageRatioRow(const uint8_t* record, int index);
// The summary row (index 0) before the average is known.
std::vector<std::string> DamageSummaryRow();
// The average of the rows' ratios (a row with c - b < 1 adds 0); 0 without
// day rows.
double DamageAverage(const std::vector<std::array<int32_t, 3>>& abc);
// A 28-byte day record.
std::vector<uint8_t> MakeDayRecord(const SYSTEMTIME& day, int a, int b, int c);

// ---- Mileage by vehicle (kind 22, variant 2) -------------------------------------------
// One vehicle's merged mileage: the earliest day's start and the latest
// day's end, whatever the order the records arrive in.
struct VehicleMileage {
    SYSTEMTIME firstDay{};
    SYSTEMTIME lastDay{};
    uint32_t startMetres = 0;
    uint32_t endMetres = 0;
    int records = 0;
};
VehicleMileage MileageOf(const uint8_t* record);
void MergeMileage(VehicleMileage* merged, const uint8_t* record);
// Columns 4 to 7 of a mileage row: the first day of a single record, the
// latest last day once records merged; start, end and the distance (0 when
// the end lies below the start), in the speed unit's distance unit.
std::vector<std::string> MileageColumns(const VehicleMileage& m, int speedUnit);

} // namespace otherstat
