// The device pages' rows as pure functions: the last-status list (one
// 348-byte record a row) and the device information lists by kind (device
// records, service records, students).
#pragma once

#include "client/statistics/core/ConditionRows.h"
#include "serverclient/include/VaderId.h"

#include <string>
#include <vector>

class CVDvsDevice;
class CVMgrDevice;
struct FormatStudent;

namespace lst {
constexpr size_t kIdno = 4;         // char[32]
constexpr size_t kAddress = 68;     // char[32]
constexpr size_t kPort = 100;       // i32
constexpr size_t kFlag = 104;       // i32
constexpr size_t kStatus1 = 108;    // u32
constexpr size_t kSpeed = 112;      // i32 0.1 km/h
constexpr size_t kLng = 116;        // i32
constexpr size_t kLat = 120;        // i32
constexpr size_t kHeading = 124;    // u32
constexpr size_t kMileage = 128;    // u32
constexpr size_t kSpeedHigh = 132;  // u32
constexpr size_t kDuration = 136;   // u32
constexpr size_t kGpsTime = 148;    // SYSTEMTIME
constexpr size_t kSecondTime = 164; // SYSTEMTIME
constexpr size_t kTexts = 196;      // five char[16]
constexpr size_t kNetwork = 276;    // i32
constexpr size_t kLink = 280;       // i32
} // namespace lst

// Columns of the last-status list (20 visible).
std::vector<StatColumn> DevStatusColumns();

// The 100-byte status block rebuilt from a last-status record.
_IDNGpsStatus BuildStatusFromLastStatus(const _IDNLastStatusInfo& record);

// The 20 texts of a last-status row; its status text follows the settings.
std::vector<std::string> FormatDevStatusRow(const _IDNLastStatusInfo& record, const StatDeviceTexts& device,
                                            int rowIndex, const FormatSettings& settings);

// Columns of the device information kinds 1-5.
std::vector<StatColumn> DevInfoColumns(int kind);
// The title text id of a device information kind.
int DevInfoTitle(int kind);

// The rows of a device information kind 1, 2, 3 or 5 for the chosen
// identity numbers, looked up in model.
std::vector<std::vector<std::string>> BuildDevInfoRows(int kind, CVMgrDevice& model,
                                                       const std::vector<std::string>& idnos);
// The rows of the student kind (4): records whose first text contains
// filter1 and second text contains filter2 (case-sensitive; empty passes).
std::vector<std::vector<std::string>> BuildStudentRows(const std::vector<FormatStudent>& students,
                                                       const std::string& filter1, const std::string& filter2);
