/*
 * Turns device records into display text: the value column for one device, two tables of devices
 * picked by damage state or by alarm bits, and the counts and rates of a group. DeviceValues
 * copies text fields by offset and leaves the position rows to StatusValues. Both tables get their
 * devices from DevicesOf, which resolves a group id to device pointers. Nothing is kept between
 * calls, so each result shows the model as it was at the call.
 */
#include "client/model/DevInfoRows.h"

#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "common/CommonHelpers.h"

#include <cstddef>

namespace devinfo {

// Language text ids in the order of the indices 0 to 16 that DeviceValues fills; moving a label
// means moving its value too.
const std::array<int, kRowCount> kRowLabels = {39783, 39784, 39789, 80161, 39785, 80124, 80125, 39790, 39791,
                                               20010, 20007, 20076, 20008, 20009, 80287, 34005, 84900};

namespace {

std::string Field(const CVDvsDevice& device, size_t offset)
{
    return rec::Text(&device.GetInfo(), offset);
}

const _IDNGpsStatus& Gps(const _IDNVehicleRunning& record)
{
    return record.gps;
}

uint32_t Status1(const _IDNVehicleRunning& record)
{
    // The two offsets add up: the GPS block within the running record, then the status word within
    // that block.
    return rec::Get<uint32_t>(&record, rec::kRunGps + rec::kGpsStatus1);
}

} // namespace

// Writes rows 9 to 13 only, so the other rows of the caller's array keep their content; row 10 is
// also left alone when no speed formatter is set.
void StatusValues(const _IDNVehicleRunning& record, const Settings& settings, Values* out)
{
    const _IDNGpsStatus& gps = Gps(record);
    SYSTEMTIME time{};
    DecodeDevTime(&time, gps);
    (*out)[9] = FormatDateTime(time);
    // The mask keeps the low 14 bits, at most 16383, so the cast to int16_t cannot turn negative.
    // A raw 0x4064 gives 0x64, which is 100.
    const uint32_t speed = rec::Get<uint32_t>(&gps, rec::kGpsSpeed) & 0x3FFF;
    if (settings.speedText)
        (*out)[10] = settings.speedText(static_cast<int16_t>(speed));
    // The direction sits in the top 9 bits: 0x2D000000 >> 23 is 90. The word is unsigned, so the
    // shift brings in zeros.
    const uint32_t status2 = rec::Get<uint32_t>(&gps, rec::kGpsStatus2);
    (*out)[11] = GetDirectionText(static_cast<int>(status2 >> 23));
    std::string lng;
    std::string lat;
    FormatGpsLngLat(gps, &lng, &lat);
    (*out)[12] = lng;
    (*out)[13] = lat;
}

std::string StatusTimeText(const CVDvsDevice& device)
{
    // This is the time the device object holds, while row 9 shows the one decoded from the GPS
    // block.
    return FormatDateTime(device.GetStatusTime());
}

std::string AlarmValue(const CVDvsDevice& device, const IFormatLookup& lookup)
{
    const _IDNAlarmInfo* alarm = device.GetLastAlarm();
    // A device without a last alarm gets a fixed text, and the formatter below is not reached, as
    // it needs a record to work on.
    if (!alarm)
        return GetLangText(26017);
    std::string title;
    std::string description;
    const FormatDevice formatDevice = MakeFormatDevice(device);
    // Only the title is shown, and no setting changes a title.
    GetAlarmDescText(*alarm, &title, &description, &formatDevice, lookup, FormatSettings());
    return title;
}

std::string AlarmLampValue(const _IDNVehicleRunning& record)
{
    return GetLangText((Status1(record) & 0x2) ? 62006 : 62007);
}

Values DeviceValues(const CVDvsDevice& device, const IFormatLookup& lookup, const Settings& settings)
{
    Values v;
    v[0] = device.GetIdno();
    v[1] = Field(device, offsetof(_tagDeviceInfo, vehicleName));
    v[2] = Field(device, offsetof(_tagDeviceInfo, company));
    v[3] = Field(device, offsetof(_tagDeviceInfo, lineText));
    v[4] = Field(device, offsetof(_tagDeviceInfo, simNo));
    v[5] = Field(device, offsetof(_tagDeviceInfo, icCardNo));
    v[6] = Field(device, offsetof(_tagDeviceInfo, serialNo));
    v[7] = Field(device, offsetof(_tagDeviceInfo, driver));
    v[8] = Field(device, offsetof(_tagDeviceInfo, phone));
    StatusValues(device.GetStatus(), settings, &v);
    v[14] = StatusTimeText(device);
    // When these rows are off, 15 and 16 keep their initial value and the alarm lookup is not run.
    if (settings.alarmRows) {
        v[15] = AlarmValue(device, lookup);
        v[16] = AlarmLampValue(device.GetStatus());
    }
    return v;
}

std::vector<CVDvsDevice*> DevicesOf(CVMgrDevice& model, int groupId)
{
    std::vector<CVDvsDevice*> out;
    // -1 selects every device of the model. In both branches the pointers are borrowed from the
    // model, not owned by the list.
    if (groupId == -1) {
        CVMgrDevice::DeviceMap map;
        model.CopyDeviceMap(&map);
        out.reserve(map.size());
        for (const auto& [id, device] : map)
            out.push_back(device);
        return out;
    }
    CVMgrDevice::DeviceInfoMap records;
    model.GetDevicesOfGroups(groupId, {}, &records);
    for (const auto& [id, info] : records) {
        // A group's records may name an id the model has no device object for; skipping it here
        // keeps null pointers out of what the callers dereference.
        if (CVDvsDevice* device = model.FindDevice(id))
            out.push_back(device);
    }
    return out;
}

std::vector<ListRow> DamagedRows(CVMgrDevice& model, int groupId)
{
    std::vector<ListRow> rows;
    for (CVDvsDevice* device : DevicesOf(model, groupId)) {
        const int damage = device->GetDamageState();
        // Only states 2 and 3 make a row, and a device in maintenance is left out whatever its
        // state.
        if (device->IsInMaintenance() || (damage != 2 && damage != 3))
            continue;
        std::string state;
        if (damage == 3) {
            state = GetLangText(80095);
        } else {
            const int32_t seconds =
                rec::Get<int32_t>(&device->GetServiceRecord(), offsetof(_tagVehicleOnline, duration));
            // Integer division gives whole days: 200000 seconds show as 2, and anything under
            // 86400 as 0.
            state = GetLangText(80118) + " " + std::to_string(seconds / 86400);
        }
        // Numbered by the rows already accepted, so skipped devices leave no gaps: the first row
        // is 1.
        rows.push_back({{std::to_string(rows.size() + 1), device->GetName(),
                         Field(*device, offsetof(_tagDeviceInfo, company)), state}});
    }
    return rows;
}

std::string DiskAlarmText(const CVDvsDevice& device, const Settings& settings)
{
    // Without a status time the word says nothing about the device, and an all-zero word would
    // still produce text below. The empty result makes DiskAlarmRows drop the device.
    if (!device.HasStatusTime())
        return {};
    const uint32_t word = Status1(device.GetStatus());
    struct Part {
        int alarmClass;
        int shift;
        int textFor0, textFor1, textFor2, textFor3;
    };
    // Each entry describes a 2-bit field: the class that can hide it, its lowest bit, and a text
    // id for each value 0 to 3, where id 0 means no text. The order of the entries is the order of
    // the texts.
    static constexpr Part kParts[] = {
        {1, 8, 80288, 0, 80290, 0},
        {3, 30, 63012, 0, 63014, 0},
        {2, 24, 0, 80291, 0, 80293},
        {4, 26, 0, 80033, 0, 80035},
    };
    std::string text;
    for (const Part& part : kParts) {
        if (settings.IsAlarmImageHidden(part.alarmClass))
            continue;
        // For the word 0x01000100 the fields read 1, 0, 1 and 0, so with nothing hidden the result
        // is text 63012 followed by 80291, with no separator added.
        const int value = static_cast<int>((word >> part.shift) & 0x3);
        const int ids[4] = {part.textFor0, part.textFor1, part.textFor2, part.textFor3};
        if (ids[value])
            text += GetLangText(ids[value]);
    }
    return text;
}

std::vector<ListRow> DiskAlarmRows(CVMgrDevice& model, int groupId, const Settings& settings)
{
    std::vector<ListRow> rows;
    for (CVDvsDevice* device : DevicesOf(model, groupId)) {
        std::string alarm = DiskAlarmText(*device, settings);
        if (alarm.empty())
            continue;
        SYSTEMTIME time{};
        // Reached only with a non-empty alarm text, which implies the device has a status time.
        DecodeDevTime(&time, device->GetStatus().gps);
        rows.push_back(
            {{std::to_string(rows.size() + 1), device->GetName(), Field(*device, offsetof(_tagDeviceInfo, company)),
              device->GetOnline() ? GetLangText(20012) : std::string(), FormatDateTime(time), std::move(alarm)}});
    }
    return rows;
}

GroupSummary SummarizeGroup(CVMgrDevice& model, int groupId)
{
    GroupSummary s;
    s.online = model.CountGroupOnline(groupId);
    s.damaged = model.CountGroupOfflineDamaged(groupId);
    s.maintenance = model.CountGroupInMaintenance(groupId);
    s.total = model.CountGroupDevices(groupId);
    s.alarming = model.CountGroupAlarming(groupId);
    const int inService = s.total - s.maintenance;
    // Devices in maintenance are taken out of the base of both rates. With 10 devices, 2 in
    // maintenance and 2 damaged, 8 are in service and the rates are 75% and 25%. An empty group,
    // or one wholly in maintenance, skips the division by zero and keeps the default rates.
    if (inService > 0) {
        s.intactRate = (inService - s.damaged) * 100.0 / inService;
        s.damagedRate = s.damaged * 100.0 / inService;
    }
    s.countsText = FormatText("%s:%d / %s:%d / %s:%d / %s:%d     %s:%.2f%% / %s:%.2f%%", GetLangText(80105).c_str(),
                              s.online, GetLangText(80106).c_str(), s.damaged, GetLangText(80133).c_str(),
                              s.maintenance, GetLangText(80107).c_str(), s.total, GetLangText(80108).c_str(),
                              s.intactRate, GetLangText(80109).c_str(), s.damagedRate);
    s.alarmText = FormatText("%s:%d", GetLangText(80137).c_str(), s.alarming);
    return s;
}

} // namespace devinfo
