// What the device information pane and the pop-ups show, as texts: the
// rows of one device, the damaged and disk-alarm lists of a group (or of
// every device) and a group's summary. Plain functions over the device
// model, so the windows only place the texts. UTF-8; user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

// What the rows show of the client's settings, handed in by the window
// that shows them.
struct Settings {
    // A speed (signed, in 0.1 km/h) in the operator's unit with the unit's
    // name; none: the speed row stays empty.
    std::function<std::string(int16_t)> speedText;
    // The client draws the map's labels (label_client_control): rows 15
    // and 16 are filled.
    bool alarmRows = false;
    // One character per alarm image; one that is not '0' hides that
    // alarm's part of the disk-alarm text.
    std::string hiddenAlarmImages;
    bool IsAlarmImageHidden(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < hiddenAlarmImages.size() &&
               hiddenAlarmImages[static_cast<size_t>(index)] != '0';
    }
};

// Rows 0-14 from the device record, its stored status and status time;
// with settings.alarmRows also row 15 (the last pending alarm, its text
// through lookup) and 16.
Values DeviceValues(const CVDvsDevice& device, const IFormatLookup& lookup, const Settings& settings);
// Rows 9-13 from a status record.
void StatusValues(const _IDNVehicleRunning& record, const Settings& settings, Values* out);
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
std::string DiskAlarmText(const CVDvsDevice& device, const Settings& settings);
std::vector<ListRow> DiskAlarmRows(CVMgrDevice& model, int groupId, const Settings& settings);

struct GroupSummary {
    int online = 0, damaged = 0, maintenance = 0, total = 0, alarming = 0;
    double intactRate = 100, damagedRate = 100;
    std::string countsText; // "%s:%d / ... %s:%.2f%%"
    std::string alarmText;  // "%s:%d"
};
GroupSummary SummarizeGroup(CVMgrDevice& model, int groupId);

} // namespace devinfo
