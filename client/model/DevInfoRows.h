// What the device information pane and the pop-ups show, as texts: the
// rows of one device, the damaged and disk-alarm lists of a group (or of
// every device) and a group's summary. Plain functions over the device
// model, so the windows only place the texts. UTF-8; user-interface thread.
#pragma once

#include <array>
#include <string>
#include <vector>

class CVDvsDevice;
class IFormatLookup;
class CVMgrDevice;
struct _IDNVehicleRunning;

namespace devinfo {

constexpr int kRowCount = 17; // rows 15 and 16 only with label_client_control

// The label text ids of the pane's rows.
extern const std::array<int, kRowCount> kRowLabels;

using Values = std::array<std::string, kRowCount>;

// Rows 0-14 from the device record, its stored status and status time;
// with label_client_control also row 15 (the last pending alarm, its text
// through lookup) and 16.
Values DeviceValues(const CVDvsDevice& device, const IFormatLookup& lookup);
// Rows 9-13 from a status record.
void StatusValues(const _IDNVehicleRunning& record, Values* out);
std::string StatusTimeText(const CVDvsDevice& device);
std::string AlarmValue(const CVDvsDevice& device, const IFormatLookup& lookup);
std::string AlarmLampValue(const _IDNVehicleRunning& record);

// One row of the damaged-device or disk-alarm list.
struct ListRow {
    std::vector<std::string> columns;
};

// Devices of the model's group (-1: all) in ascending id.
std::vector<CVDvsDevice*> DevicesOf(CVMgrDevice& model, int groupId);
// Not in maintenance, damage state 2 or 3.
std::vector<ListRow> DamagedRows(CVMgrDevice& model, int groupId);
// The disk-alarm text of a device (empty: not listed).
std::string DiskAlarmText(const CVDvsDevice& device);
std::vector<ListRow> DiskAlarmRows(CVMgrDevice& model, int groupId);

struct GroupSummary {
    int online = 0, damaged = 0, maintenance = 0, total = 0, alarming = 0;
    double intactRate = 100, damagedRate = 100;
    std::string countsText; // "%s:%d / ... %s:%.2f%%"
    std::string alarmText;  // "%s:%d"
};
GroupSummary SummarizeGroup(CVMgrDevice& model, int groupId);

} // namespace devinfo
