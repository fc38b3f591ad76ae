/*
 * Builds the texts that vehicle markers show and pushes them to the map, working on the rows that
 * CMonitorRows holds. Texts is the common builder, and what it fills depends on the caller's
 * flags, the map's kind and the settings. Routine updates go through UpdateRowMarker, which draws
 * from the row's last valid status rather than the device's current one. Bit 0 of status1 is the
 * test for a usable status throughout. No marker state is kept here: the row is looked up on each
 * call, so a row that has gone ends the work quietly.
 */
#include "client/session/CMonitorMarkers.h"

#include "client/core/format/TextFormat.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/session/DeviceTexts.h"
#include "client/session/VehicleStatusTexts.h"

#include <algorithm>
#include <cstring>

// Ends in one of three forms: the two summary texts, a finished HTML tooltip in textA, or a
// buildTip callback with only the icon state. With map kind 1 and clientLabels on, the summaries
// win even if tipOnHover is set. The device is used unchecked, so callers rule out null first.
VehicleMarkerTexts CMonitorMarkers::Texts(CVDvsDevice* device, const _IDNGpsStatus& status, bool summaryAlways,
                                          bool tipOnHover)
{
    const CSessionSettings& settings = m_rows.Settings();
    IMonitorMap* map = m_rows.Map();
    VehicleMarkerTexts texts;
    texts.name = device->GetName();
    FormatGpsLngLat(status, &texts.longitude, &texts.latitude);
    texts.speed = FormatGpsSpeed(status, settings.texts.speedUnit);
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    texts.deviceTime = FormatSystemTime(time);
    // The heading starts at bit 23 of status2, so the shift drops the 23 bits below it: a field
    // holding 90 comes out as 90.
    texts.heading = static_cast<int>(status.status2 >> 23);
    // Without a map the kind counts as 0, so the texts take the same path as on a map of that
    // kind.
    const int mapKind = map ? map->GetMapKind() : 0;
    const bool summary = summaryAlways || (mapKind == 1 && settings.clientLabels);
    if (!summary && tipOnHover && mapKind != 1) {
        // The icon needs only the online state; the HTML tooltip of the
        // row's last valid status is built when shown.
        VehicleTextDevice online;
        online.online = device->GetOnline();
        texts.iconState = GetVehicleIconState(online, status, mapKind, settings.texts);
        // The callback keeps the id, not the pointer, because the device may be gone by the time
        // the map asks; Tip then gets null and returns an empty text. It also holds this, so the
        // markers object has to outlive the texts.
        const int deviceId = device->GetId();
        texts.buildTip = [this, deviceId] { return Tip(m_rows.FindById(deviceId)); };
        return texts;
    }
    const VehicleTextDevice textDevice = DeviceTextFields(device, CModelFormatLookup(m_rows.Model()));
    texts.iconState = GetVehicleIconState(textDevice, status, mapKind, settings.texts);
    if (summary) {
        FormatVehicleSummary(texts.longitude, texts.latitude, status, textDevice, &texts.textA, &texts.textB,
                             settings.texts);
    } else {
        texts.textA = FormatVehicleTipHtml(DeviceCompany(device), DeviceLine(device), texts.deviceTime, texts.longitude,
                                           texts.latitude, EventSpeedText(status, settings.texts), status, textDevice,
                                           mapKind, settings.texts);
    }
    return texts;
}

// Reads the row's last valid status at the moment of the call, so a hover shows newer data than
// the marker's last update. A null device, a missing row, a status without the valid bit or a
// position that does not format gives an empty string.
std::string CMonitorMarkers::Tip(CVDvsDevice* device)
{
    const MonitorRow* row = device ? m_rows.Row(m_rows.IndexOf(device->GetId())) : nullptr;
    if (!row || (row->lastValid.status1 & 1u) == 0)
        return std::string();
    const _IDNGpsStatus& status = row->lastValid;
    std::string longitude, latitude;
    if (!FormatGpsLngLat(status, &longitude, &latitude))
        return std::string();
    SYSTEMTIME time{};
    DecodeDevTime(&time, status);
    const CSessionSettings& settings = m_rows.Settings();
    return FormatVehicleTipHtml(DeviceCompany(device), DeviceLine(device), FormatSystemTime(time), longitude, latitude,
                                EventSpeedText(status, settings.texts), status,
                                DeviceTextFields(device, CModelFormatLookup(m_rows.Model())),
                                m_rows.Map() ? m_rows.Map()->GetMapKind() : 0, settings.texts);
}

// Takes the device's current status if its position formats, else the row's last valid one. The
// outputs are written only on success, and the summaries are filled whatever the map's kind.
bool CMonitorMarkers::GetTexts(CVDvsDevice* device, _tagVehicleMarker** marker, VehicleMarkerTexts* texts)
{
    MonitorRow* row = device ? m_rows.Row(m_rows.IndexOf(device->GetId())) : nullptr;
    if (!row || !row->marker || !marker || !texts)
        return false;
    std::string longitude, latitude;
    const _IDNGpsStatus& current = device->GetStatus().gps;
    const _IDNGpsStatus* status = nullptr;
    if (FormatGpsLngLat(current, &longitude, &latitude))
        status = &current;
    else if (FormatGpsLngLat(row->lastValid, &longitude, &latitude))
        status = &row->lastValid;
    if (!status)
        return false;
    *marker = row->marker;
    *texts = Texts(device, *status, true);
    return true;
}

// The alarm argument can only start the flash; false leaves a running one alone, and
// OnDeviceAlarmsChanged stops it.
void CMonitorMarkers::UpdateRowMarker(int index, CVDvsDevice* device, bool alarm)
{
    MonitorRow* row = m_rows.Row(index);
    if (!row || !device)
        return;
    IMonitorMap* map = m_rows.Map();
    if (row->marker && map && (row->lastValid.status1 & 1u) != 0) {
        map->UpdateVehicleMarker(row->marker, Texts(device, row->lastValid, false, true));
        if (alarm && m_rows.Settings().alarmFlash)
            map->SetVehicleAlarm(row->marker, 1);
    }
    // Outside the marker test on purpose: the tree's image follows the row even with no map or no
    // marker.
    m_rows.DeviceImage(device, &row->lastValid);
}

void CMonitorMarkers::Refresh(CVDvsDevice* device, bool alarm)
{
    if (!device)
        return;
    const int index = m_rows.IndexOf(device->GetId());
    if (index >= 0)
        UpdateRowMarker(index, device, alarm);
}

// An alarm still in the device's list counts as an alarm here, so the refresh sets the flash again
// if alarmFlash is on.
void CMonitorMarkers::RefreshSelected(CVDvsDevice* device)
{
    IMonitorMap* map = m_rows.Map();
    if (!map || map->GetMapKind() != 1 || !m_rows.Settings().clientLabels || !device || !device->IsMapSelected())
        return;
    const int index = m_rows.IndexOf(device->GetId());
    if (index < 0)
        return;
    m_rows.UpdateStatusText(device);
    UpdateRowMarker(index, device, !device->IsAlarmListEmpty());
}

// The flash stops only once a confirmation leaves the list empty: with two alarms open, confirming
// one keeps it going. Followers are told in either case.
void CMonitorMarkers::OnDeviceAlarmsChanged(CVDvsDevice* device, bool confirmed)
{
    if (!device)
        return;
    const MonitorRow* row = m_rows.Row(m_rows.IndexOf(device->GetId()));
    IMonitorMap* map = m_rows.Map();
    if (confirmed && row && row->marker && map && device->IsAlarmListEmpty() && m_rows.Settings().alarmFlash)
        map->SetVehicleAlarm(row->marker, 0);
    for (IVehicleFollower* follower : m_rows.Followers())
        follower->UpdateAlarmAddress(device);
    RefreshSelected(device);
}

// Rows without a marker or a valid status are skipped. The next UpdateRowMarker returns a marker
// to the form its map kind and settings call for.
void CMonitorMarkers::ShowSummaries()
{
    IMonitorMap* map = m_rows.Map();
    if (!map)
        return;
    for (int index = 0; index < m_rows.Count(); ++index) {
        MonitorRow* row = m_rows.Row(index);
        CVDvsDevice* device = row ? m_rows.FindById(row->deviceId) : nullptr;
        if (!device || !row->marker || (row->lastValid.status1 & 1u) == 0)
            continue;
        map->UpdateVehicleMarker(row->marker, Texts(device, row->lastValid, true));
    }
}

void CMonitorMarkers::UpdateDeviceBlock(const _IDNAlarmExtInfo* block, CVDvsDevice* device)
{
    if (!block || !device)
        return;
    // Done before the map is checked, so the list's vehicle cell is rewritten even without a map.
    m_rows.UpdateStatusText(device);
    const MonitorRow* row = m_rows.Row(m_rows.IndexOf(device->GetId()));
    IMonitorMap* map = m_rows.Map();
    if (!row || !map)
        return;
    // The channel count comes from the device: at most 16 names, all inside
    // the block.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block);
    int32_t count = 0;
    std::memcpy(&count, bytes + 68, 4);
    // The clamp bounds the loop below: a count of -3 gives no names and 40 gives 16.
    count = std::clamp(count, 0, kMaxInfoChannels);
    // Sixteen names of 32 bytes from offset 364 end at 876, which the block must cover; the third
    // name, for example, starts at 428.
    static_assert(364 + kMaxInfoChannels * 32 <= sizeof(_IDNAlarmExtInfo));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(rec::Text(bytes, 364 + static_cast<size_t>(i) * 32, 32));
    map->SetMarkerMenu(row->marker, device->GetName(), names);
}

void CMonitorMarkers::Centre(int index, bool select)
{
    MonitorRow* row = m_rows.Row(index);
    IMonitorMap* map = m_rows.Map();
    if (!row || !row->marker || !map)
        return;
    // The newest record is used only if it exists and carries the valid bit; otherwise the last
    // valid status stands in.
    const _IDNGpsStatus& status =
        row->latest && (row->latest->gps.status1 & 1u) != 0 ? row->latest->gps : row->lastValid;
    std::string longitude, latitude;
    if (FormatGpsLngLat(status, &longitude, &latitude)) {
        map->CenterOnGpsPosition(longitude, latitude);
        if (select)
            map->SelectVehicleMarker(row->marker, 0);
    }
}

// On map kind 1 the setting decides; on other kinds, or with no map, the answer is true.
bool CMonitorMarkers::SelectFlag() const
{
    if (m_rows.Map() && m_rows.Map()->GetMapKind() == 1)
        return m_rows.Settings().selectAfterTreeSelect;
    return true;
}

// Picks the status the same way as Centre, so the two agree on whether a row has a position.
bool CMonitorMarkers::HasStoredPosition(const MonitorRow& row)
{
    const _IDNGpsStatus& status = row.latest && (row.latest->gps.status1 & 1u) != 0 ? row.latest->gps : row.lastValid;
    std::string longitude, latitude;
    return FormatGpsLngLat(status, &longitude, &latitude) != 0;
}
