#include "simserver/CSimVehicles.h"

#include "base/CodePage.h"
#include "base/TickClock.h"
#include "protocol/AlarmRows.h"
#include "protocol/ConfigPackets.h"
#include "protocol/StatusPackets.h"
#include "serverclient/include/VaderId.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {
constexpr uint32_t kPushRunning = 2;
constexpr uint32_t kPushAlarm = 3;
constexpr uint16_t kAlarmOnline = 17;
constexpr uint16_t kAlarmOffline = 67;
constexpr uint16_t kAlarmEndOffset = 50; // an alarm's end partner is its type + 50
constexpr uint16_t kAlarmHardDisk = 10;
constexpr uint16_t kAlarmParkingTooLong = 14;

// Status word 1 of a sound vehicle: bit 7 set, SD card 1 present and sound
// (bits 8-9 = 1), hard disk 1 present and sound (bits 30-31 = 1), mobile
// network link (bits 28-29 = 1). A vehicle with a route adds a valid
// position (bit 0) from GPS (bits 17-18 = 2).
constexpr uint32_t kStatusSound = (1u << 7) | (1u << 8) | (1u << 28) | (1u << 30);
constexpr uint32_t kPositionFromGps = 1u | (2u << 17);
constexpr uint32_t kAccOn = 1u << 1;
constexpr uint32_t kHardDisk1Mask = 3u << 30;
constexpr uint32_t kHardDisk1Error = 2u << 30;

// Whether the legacy code page writes ASCII as itself, as every code page
// of a server's records does; looked at again when the page changes.
bool PageKeepsAscii()
{
    static std::mutex mutex;
    static std::string page;
    static bool keeps = false;
    const std::string current = GetLegacyCodePage();
    std::lock_guard lock(mutex);
    if (current != page) {
        std::string ascii;
        for (char c = 1; c < 0x7F; ++c)
            ascii += c;
        keeps = Utf8ToAnsi(ascii) == ascii;
        page = current;
    }
    return keeps;
}

bool IsAscii(const std::string& text)
{
    for (const char c : text)
        if (c == 0 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

// The fleet's UTF-8 texts go out in the legacy code page, as a server's
// records carry them. ASCII text in a page that keeps it is copied as it
// is (encoding every id-no of 10,000 devices costs milliseconds).
void CopyText(char* field, size_t fieldBytes, const std::string& text, bool keepsAscii)
{
    if (fieldBytes > 0 && keepsAscii && IsAscii(text)) {
        const size_t n = std::min(text.size(), fieldBytes - 1);
        memcpy(field, text.data(), n);
        memset(field + n, 0, fieldBytes - n);
        return;
    }
    Utf8ToAnsiField(text, field, fieldBytes);
}

void CopyText(char* field, size_t fieldBytes, const std::string& text)
{
    CopyText(field, fieldBytes, text, PageKeepsAscii());
}

// The local time of wall-clock ms.
std::tm LocalTime(int64_t wallMs)
{
    const time_t seconds = static_cast<time_t>(wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}
} // namespace

CSimVehicles::CSimVehicles(const CSimFleet& fleet) : m_fleet(fleet)
{
    IClock& clock = GetClock();
    m_originMs = clock.WallSeconds() * 1000 + clock.WallMillis();
    // One plan per distinct route (a line's buses share theirs).
    std::map<std::vector<std::pair<double, double>>, std::shared_ptr<const CSimRoutePlan>> plans;
    for (const SimCompany& company : m_fleet.Companies())
        for (const SimDevice& device : company.devices) {
            Vehicle v;
            v.device = &device;
            auto& plan = plans[device.route];
            if (!plan)
                plan = std::make_shared<const CSimRoutePlan>(device.route);
            v.plan = plan;
            v.groupId = device.group;
            v.online = device.online;
            v.maintenance = device.maintenance;
            v.nextOfflineMs = device.offlineEveryS * 1000ull;
            v.nextAlarmMs = (device.alarmFirstS > 0 ? device.alarmFirstS : device.alarmEveryS) * 1000ull;
            // A vehicle whose alarm lasts is in it from the start, so a
            // client that logs in at once sees it.
            if (device.alarmEveryS > 0 && device.alarmForS > 0 && device.alarmType < kAlarmEndOffset) {
                v.alarmActive = true;
                v.alarmEndMs = device.alarmForS * 1000ull;
            }
            Place(&v);
            // Parking too long only while the vehicle stands.
            if (device.alarmType == kAlarmParkingTooLong && v.speed > 0)
                v.alarmActive = false;
            v.parkingStoodS = v.parkingForS = v.stoodS;
            m_vehicles[device.idNo] = v;
        }
    for (const SimCompany& company : m_fleet.Companies())
        for (const SimDevice& device : company.devices) {
            const auto it = m_vehicles.find(device.idNo);
            m_index.emplace(it->first, m_order.size());
            m_order.push_back(it);
        }
}

CSimVehicles::VehicleMap::iterator CSimVehicles::FindLocked(const std::string& idNo)
{
    const auto found = m_index.find(idNo);
    return found == m_index.end() ? m_vehicles.end() : m_order[found->second];
}

CSimVehicles::VehicleMap::const_iterator CSimVehicles::FindLocked(const std::string& idNo, size_t* next) const
{
    if (next && *next < m_order.size() && m_order[*next]->first == idNo)
        return m_order[(*next)++];
    const auto found = m_index.find(idNo);
    if (found == m_index.end())
        return m_vehicles.cend();
    if (next)
        *next = found->second + 1;
    return m_order[found->second];
}

void CSimVehicles::SetPushFunction(PushFunction push)
{
    std::lock_guard lock(m_mutex);
    m_push = std::move(push);
}

uint64_t CSimVehicles::NowMs() const
{
    std::lock_guard lock(m_mutex);
    return m_nowMs;
}

int64_t CSimVehicles::WallMs() const
{
    std::lock_guard lock(m_mutex);
    return m_originMs + static_cast<int64_t>(m_nowMs);
}

void CSimVehicles::RoutePosition(const std::vector<std::pair<double, double>>& route, uint64_t ms, double* longitude,
                                 double* latitude, double* metresPerSecond, double* heading)
{
    const SimMotion m = CSimRoutePlan(route).At(static_cast<int64_t>(ms));
    *longitude = m.longitude, *latitude = m.latitude, *metresPerSecond = m.metresPerSecond, *heading = m.heading;
}

void CSimVehicles::Place(Vehicle* v) const
{
    if (!v->plan->HasPlace()) {
        v->stoodS = static_cast<uint32_t>(m_nowMs / 1000); // never moves
        return;
    }
    const int64_t wallMs = m_originMs + static_cast<int64_t>(m_nowMs);
    const SimMotion m = v->plan->At(SimRouteClockMs(*v->device, wallMs));
    v->longitude = static_cast<int32_t>(std::lround(m.longitude * 1e6));
    v->latitude = static_cast<int32_t>(std::lround(m.latitude * 1e6));
    v->speed = static_cast<uint32_t>(std::lround(m.metresPerSecond * 36.0)); // m/s to 0.1 km/h
    v->heading = static_cast<uint32_t>(m.heading) % 360;
    v->mileage = SimOdometerMetres(*v->device, m);
    v->parkedS = m.layover ? static_cast<uint32_t>(m.stoppedS) + 1 : 0;
    v->stoodS = v->speed == 0 ? static_cast<uint32_t>(m.stoppedS) + 1 : 0;
    v->placedAtMs = wallMs;
}

void CSimVehicles::RaiseAlarms(const std::string& idNo, Vehicle* v, PushList* pushes) const
{
    const SimDevice& device = *v->device;
    const uint16_t type = static_cast<uint16_t>(device.alarmType);
    // An alarm with a duration and an end partner lasts; the events of one
    // step are taken in time order.
    const bool lasts = device.alarmForS > 0 && type < kAlarmEndOffset;
    // Parking too long holds only while the vehicle stands: a start that
    // falls due while it drives waits until it stands, and a lasting one
    // ends when it drives on.
    const bool parking = type == kAlarmParkingTooLong;
    const bool driving = v->speed > 0;
    if (parking && driving && v->alarmActive) {
        v->alarmActive = false;
        v->parkingForS = v->parkingStoodS + static_cast<uint32_t>((m_nowMs - v->parkingFromMs) / 1000);
        pushes->push_back({kPushAlarm, {idNo, static_cast<uint16_t>(type + kAlarmEndOffset)}});
    }
    for (;;) {
        const bool ends = v->alarmActive && v->alarmEndMs <= v->nextAlarmMs;
        const uint64_t at = ends ? v->alarmEndMs : v->nextAlarmMs;
        if (at > m_nowMs)
            return;
        if (ends) {
            v->alarmActive = false;
            if (parking)
                v->parkingForS = v->parkingStoodS + static_cast<uint32_t>((at - v->parkingFromMs) / 1000);
            pushes->push_back({kPushAlarm, {idNo, static_cast<uint16_t>(type + kAlarmEndOffset)}});
            continue;
        }
        if (parking && driving)
            return; // due, and raised once the vehicle stands
        // A parking alarm may have waited for the vehicle to stand: it
        // starts now, once.
        const uint64_t start = parking ? m_nowMs : at;
        v->nextAlarmMs += device.alarmEveryS * 1000ull;
        if (parking && v->nextAlarmMs <= m_nowMs)
            v->nextAlarmMs = m_nowMs + device.alarmEveryS * 1000ull;
        if (lasts) {
            v->alarmActive = true;
            v->alarmEndMs = start + device.alarmForS * 1000ull;
            // A start that waited for the vehicle to stand may leave the
            // next one due before this one ends: the next then counts from
            // this start, so starts and ends alternate.
            if (v->nextAlarmMs < v->alarmEndMs)
                v->nextAlarmMs = start + device.alarmEveryS * 1000ull;
        }
        if (parking) {
            v->parkingStoodS = v->stoodS;
            v->parkingForS = v->stoodS;
            v->parkingFromMs = start;
        }
        pushes->push_back({kPushAlarm, {idNo, type}});
    }
}

void CSimVehicles::Advance(uint64_t ms)
{
    PushList pushes;
    PushFunction push;
    {
        std::lock_guard lock(m_mutex);
        m_nowMs += ms;
        for (auto& [idNo, v] : m_vehicles) {
            Place(&v);
            if (v.device->offlineEveryS > 0)
                while (v.nextOfflineMs <= m_nowMs) {
                    v.online = !v.online;
                    v.nextOfflineMs += v.device->offlineEveryS * 1000ull;
                    pushes.push_back({kPushAlarm, {idNo, v.online ? kAlarmOnline : kAlarmOffline}});
                }
            if (v.device->alarmEveryS > 0)
                RaiseAlarms(idNo, &v, &pushes);
            if (v.online && !v.device->route.empty())
                pushes.push_back({kPushRunning, {idNo, 0}});
        }
        push = m_push;
    }
    if (!push)
        return;
    // The records are built once the step is done, each with the state the
    // vehicle has now.
    for (const auto& [kind, item] : pushes)
        push(kind, item.first, kind == kPushAlarm ? AlarmRecord(item.first, item.second) : RunningRecord(item.first));
}

uint32_t CSimVehicles::PackedTime() const
{
    // The local time of the fleet clock: year - 2000 bits 0-5, month 6-9,
    // day 10-14, hour 15-19, minute 20-25, second 26-31.
    // A status poll stamps thousands of rows with the same clock reading:
    // the local time is worked out once per reading.
    const int64_t wallMs = m_originMs + static_cast<int64_t>(m_nowMs);
    if (m_packedValid && m_packedAtMs == wallMs)
        return m_packedTime;
    const std::tm t = LocalTime(wallMs);
    const uint32_t year = t.tm_year >= 100 ? static_cast<uint32_t>(t.tm_year - 100) : 0u;
    m_packedTime = (year & 0x3F) | (static_cast<uint32_t>(t.tm_mon + 1) << 6) |
                   (static_cast<uint32_t>(t.tm_mday) << 10) | (static_cast<uint32_t>(t.tm_hour) << 15) |
                   (static_cast<uint32_t>(t.tm_min) << 20) | (static_cast<uint32_t>(t.tm_sec) << 26);
    m_packedAtMs = wallMs;
    m_packedValid = true;
    return m_packedTime;
}

void CSimVehicles::FillStatus(const Vehicle& v, uint8_t* status) const
{
    _IDNGpsStatus gps{};
    gps.dateTime = PackedTime();
    gps.speedOil = v.speed & 0x3FFF;
    gps.mileage = v.mileage;
    gps.status1 = v.device->status1 >= 0 ? static_cast<uint32_t>(v.device->status1)
                                         : kStatusSound | (v.device->route.empty() ? 0u : kPositionFromGps);
    if (v.alarmActive && v.device->alarmType == kAlarmHardDisk)
        gps.status1 = (gps.status1 & ~kHardDisk1Mask) | kHardDisk1Error;
    gps.status2 = v.heading << 23;
    gps.longitude = v.longitude;
    gps.latitude = v.latitude;
    if (v.plan->HasPlace()) {
        // Parked at an end of the route (bit 13, for how long), the oil in
        // the tank (litres x 100 above the speed) and the cabin temperature.
        // The engine runs (ACC on) but while parked at an end.
        if (v.parkedS > 0) {
            gps.status1 |= 1u << 13;
            gps.duration = v.parkedS;
        } else {
            gps.status1 |= kAccOn;
        }
        SimMotion motion;
        motion.metresPerSecond = v.speed / 36.0;
        motion.stopped = v.speed == 0;
        const SimReadings r = SimReadingsAt(*v.device, v.placedAtMs, motion, v.mileage);
        gps.speedOil |= (r.fuelCentipercent * 2) << 14; // a 200 l tank
        gps.vehicleValue = r.temperature;
    }
    memcpy(status, &gps, 52); // rows carry the first 52 bytes
}

std::vector<uint8_t> CSimVehicles::GroupRecords(uint32_t* count) const
{
    std::vector<uint8_t> out;
    *count = 0;
    for (const SimCompany& company : m_fleet.Companies())
        for (const SimGroup& group : company.groups) {
            _tagDeviceGroup record{};
            record.groupId = group.id;
            CopyText(record.name, sizeof(record.name), group.name);
            record.parentId = group.parent;
            const auto* p = reinterpret_cast<const uint8_t*>(&record);
            out.insert(out.end(), p, p + sizeof(record));
            ++*count;
        }
    return out;
}

void CSimVehicles::EncodeFleetRecordsLocked() const
{
    const std::string page = GetLegacyCodePage();
    if (m_fleetRecordsValid && page == m_fleetRecordsPage)
        return;
    m_fleetRecords.clear();
    m_fleetRecordVehicles.clear();
    m_fleetRecordIdNos.clear();
    for (const SimCompany& company : m_fleet.Companies())
        for (const SimDevice& device : company.devices) {
            _tagDeviceInfo record{};
            record.deviceId = device.id;
            CopyText(record.name, sizeof(record.name), device.name);
            CopyText(record.idNo, sizeof(record.idNo), device.idNo);
            record.channelCount = static_cast<uint8_t>(std::min(device.channels, 16));
            record.deviceType = device.type;
            record.groupId = device.group;
            CopyText(record.vehicleName, sizeof(record.vehicleName), device.name);
            // Every simulated device has a SIM card: 138 and its id-no.
            CopyText(record.simNo, sizeof(record.simNo), "138" + device.idNo.substr(0, 28));
            const std::pair<const char*, char*> texts[] = {
                {"vehicleName", record.vehicleName}, {"company", record.company},
                {"line", record.lineText},           {"sim", record.simNo},
                {"icCard", record.icCardNo},         {"serial", record.serialNo},
                {"driver", record.driver},           {"phone", record.phone}};
            for (const auto& [key, field] : texts) {
                auto text = device.texts.find(key);
                if (text != device.texts.end())
                    CopyText(field, 32, text->second);
            }
            const auto channelWord = device.texts.find("channel");
            const std::string word = channelWord != device.texts.end() ? channelWord->second : "CH";
            for (int c = 0; c < record.channelCount; ++c)
                CopyText(record.channelNames[c], 32, word + std::to_string(c + 1));
            const auto it = FindLocked(device.idNo);
            m_fleetRecords.push_back(record);
            m_fleetRecordVehicles.push_back(it != m_vehicles.end() ? &it->second : nullptr);
            m_fleetRecordIdNos.push_back(&device.idNo);
        }
    m_fleetRecordsPage = page;
    m_fleetRecordsValid = true;
}

void CSimVehicles::AppendDeviceRecords(std::vector<uint8_t>* out, uint32_t* count) const
{
    std::lock_guard lock(m_mutex);
    EncodeFleetRecordsLocked();
    const size_t first = out->size();
    out->resize(first + m_fleetRecords.size() * sizeof(_tagDeviceInfo));
    CopyDeviceRecordsLocked(0, m_fleetRecords.size(), out->data() + first);
    *count = static_cast<uint32_t>(m_fleetRecords.size());
}

size_t CSimVehicles::DeviceRecordCount() const
{
    std::lock_guard lock(m_mutex);
    EncodeFleetRecordsLocked();
    return m_fleetRecords.size();
}

size_t CSimVehicles::CopyDeviceRecords(size_t first, size_t count, uint8_t* out) const
{
    std::lock_guard lock(m_mutex);
    EncodeFleetRecordsLocked();
    if (first >= m_fleetRecords.size())
        return 0;
    count = std::min(count, m_fleetRecords.size() - first);
    CopyDeviceRecordsLocked(first, count, out);
    return count;
}

void CSimVehicles::CopyDeviceRecordsLocked(size_t first, size_t count, uint8_t* out) const
{
    // The fleet's encoded records in one piece, then what varies set in
    // place: the online and maintenance states, and the information an
    // operator changed.
    memcpy(out, m_fleetRecords.data() + first, count * sizeof(_tagDeviceInfo));
    for (size_t i = first; i < first + count; ++i) {
        uint8_t* at = out + (i - first) * sizeof(_tagDeviceInfo);
        const Vehicle* vehicle = m_fleetRecordVehicles[i];
        const int32_t online = (vehicle && vehicle->online) ? 1 : 0;
        const uint8_t maintenance = (vehicle && InMaintenance(*m_fleetRecordIdNos[i], *vehicle)) ? 1 : 0;
        memcpy(at + offsetof(_tagDeviceInfo, online), &online, sizeof(online));
        memcpy(at + offsetof(_tagDeviceInfo, maintenance), &maintenance, sizeof(maintenance));
        if (m_changedInfo.empty())
            continue;
        const _tagDeviceInfo& record = m_fleetRecords[i];
        auto changed = m_changedInfo.find(record.deviceId);
        if (changed != m_changedInfo.end()) {
            _tagDeviceInfo info = changed->second;
            info.deviceId = record.deviceId;
            memcpy(info.idNo, record.idNo, sizeof(info.idNo));
            info.channelCount = record.channelCount;
            info.deviceType = record.deviceType;
            info.groupId = record.groupId;
            info.online = online;
            memcpy(info.channelNames, record.channelNames, sizeof(info.channelNames));
            memcpy(at, &info, sizeof(info));
        }
    }
}

void CSimVehicles::SetDeviceInfo(int deviceId, const _tagDeviceInfo& info)
{
    std::lock_guard lock(m_mutex);
    for (const SimCompany& company : m_fleet.Companies())
        for (const SimDevice& device : company.devices)
            if (device.id == deviceId)
                m_changedInfo[deviceId] = info;
}

bool CSimVehicles::StatusRow(const std::string& idNo, uint8_t* row, uint8_t* flag) const
{
    std::lock_guard lock(m_mutex);
    return StatusRowLocked(idNo, row, flag, nullptr);
}

void CSimVehicles::StatusRows(const std::vector<std::string>& idNos, uint8_t* rows, uint8_t* flags) const
{
    std::lock_guard lock(m_mutex);
    size_t next = 0;
    for (size_t i = 0; i < idNos.size(); ++i)
        StatusRowLocked(idNos[i], rows + i * kStatusRowBytes, flags + i, &next);
}

bool CSimVehicles::StatusRowLocked(const std::string& idNo, uint8_t* row, uint8_t* flag, size_t* next) const
{
    memset(row, 0, kStatusRowBytes);
    memcpy(row, idNo.data(), std::min<size_t>(idNo.size(), 31));
    *flag = 0;
    auto it = FindLocked(idNo, next);
    if (it == m_vehicles.end())
        return false;
    FillStatus(it->second, row + 32);
    *flag = it->second.online ? 1 : 0;
    return true;
}

void CSimVehicles::OnlineRecord(const std::string& idNo, uint8_t* out) const
{
    std::lock_guard lock(m_mutex);
    OnlineRecordLocked(idNo, out, PageKeepsAscii(), nullptr);
}

void CSimVehicles::OnlineRecords(const std::vector<std::string>& idNos, uint8_t* records) const
{
    std::lock_guard lock(m_mutex);
    const bool keepsAscii = PageKeepsAscii();
    size_t next = 0;
    for (size_t i = 0; i < idNos.size(); ++i)
        OnlineRecordLocked(idNos[i], records + i * kVehicleOnlineBytes, keepsAscii, &next);
}

void CSimVehicles::OnlineRecordLocked(const std::string& idNo, uint8_t* out, bool keepsAscii, size_t* next) const
{
    _tagVehicleOnline record{};
    CopyText(record.idNo, sizeof(record.idNo), idNo, keepsAscii);
    // Service states vary by the number's last digit: 3 damaged for some
    // days, 7 damaged for good, 5 in maintenance; the others in service.
    // A fleet's "damage", "damageS" and "maintenance" keys (and maintenance
    // commands) take their place.
    const int n = idNo.empty() ? 0 : idNo.back() - '0';
    record.damageState = n == 3 ? 2 : n == 7 ? 3 : 1;
    record.duration = record.damageState == 1 ? 0 : 86400 * (2 + n);
    const uint32_t count = static_cast<uint32_t>(n) * 3 + 1;
    memcpy(record.unused1, &count, sizeof(count));
    record.maintenance = n == 5 ? 1 : 0;
    auto it = FindLocked(idNo, next);
    if (it != m_vehicles.end()) {
        if (it->second.device->damage > 0) {
            record.damageState = it->second.device->damage;
            record.duration = it->second.device->damageS;
        }
        record.maintenance = InMaintenance(idNo, it->second) ? 1 : 0;
    }
    record.flowLimitMb = 1024 * static_cast<uint32_t>(1 + n % 3);
    record.flowUsedKb = static_cast<uint32_t>(m_nowMs / 1000) + static_cast<uint32_t>(n) * 150000;
    memcpy(out, &record, sizeof(record));
}

void CSimVehicles::LastStatusRecord(const std::string& idNo, uint8_t* out) const
{
    std::lock_guard lock(m_mutex);
    memset(out, 0, 348);
    memcpy(out + 4, idNo.data(), std::min<size_t>(idNo.size(), 31));
    auto it = FindLocked(idNo);
    if (it == m_vehicles.end())
        return;
    const Vehicle& v = it->second;
    const uint32_t n = static_cast<uint32_t>(std::strtoul(idNo.c_str(), nullptr, 10));
    auto put = [out](size_t at, uint32_t value) { memcpy(out + at, &value, 4); };
    char text[32];
    std::snprintf(text, sizeof(text), "10.%u.%u.%u", (n >> 16) & 255, (n >> 8) & 255, n & 255);
    memcpy(out + 68, text, strlen(text));
    put(100, 6600 + n % 100);
    put(104, v.online ? 1 : 0);
    put(108, kStatusSound | (v.device->route.empty() ? 0u : kPositionFromGps));
    put(112, v.speed);
    put(116, static_cast<uint32_t>(v.longitude));
    put(120, static_cast<uint32_t>(v.latitude));
    put(124, v.heading);
    put(128, v.mileage);
    put(132, 0);
    put(136, static_cast<uint32_t>(m_nowMs / 1000));
    // The position's time is the fleet clock's; the device logged in a
    // few minutes before the fleet clock started.
    auto putTime = [out](size_t at, const std::tm& t) {
        const uint16_t fields[8] = {static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                                    static_cast<uint16_t>(t.tm_wday),        static_cast<uint16_t>(t.tm_mday),
                                    static_cast<uint16_t>(t.tm_hour),        static_cast<uint16_t>(t.tm_min),
                                    static_cast<uint16_t>(t.tm_sec),         0};
        memcpy(out + at, fields, sizeof fields);
    };
    putTime(148, LocalTime(m_originMs + static_cast<int64_t>(m_nowMs)));
    putTime(164, LocalTime(m_originMs - int64_t{60000} * (1 + n % 60)));
    const char* const texts[5] = {"V2.1", "CH4", "SD", "GB", "OK"};
    for (size_t i = 0; i < 5; ++i) {
        std::snprintf(text, 16, "%s-%u", texts[i], n % 10);
        memcpy(out + 196 + 16 * i, text, strlen(text));
    }
    put(276, n % 7); // 6: a kind the client does not name
    put(280, n % 5); // 0 no link named, 4 a kind the client does not name
}

std::vector<uint8_t> CSimVehicles::RunningRecord(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> out(kVehicleRunningBytes, 0);
    memcpy(out.data(), idNo.data(), std::min<size_t>(idNo.size(), 31));
    auto it = FindLocked(idNo);
    if (it != m_vehicles.end())
        FillStatus(it->second, out.data() + 32);
    return out;
}

std::vector<uint8_t> CSimVehicles::AlarmRecord(const std::string& idNo, uint16_t type) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> out(kAlarmInfoBytes + (type == kAlarmTypeWithExt ? kAlarmExtInfoBytes : 0), 0);
    auto* alarm = reinterpret_cast<_IDNAlarmInfo*>(out.data());
    CopyText(alarm->idNo, sizeof(alarm->idNo), idNo);
    auto it = FindLocked(idNo);
    if (it != m_vehicles.end())
        FillStatus(it->second, reinterpret_cast<uint8_t*>(&alarm->gps));
    alarm->alarmTime = PackedTime();
    alarm->alarmType = type;
    if (type == kAlarmTypeWithExt && it != m_vehicles.end()) {
        auto* ext = reinterpret_cast<_IDNAlarmExtInfo*>(out.data() + kAlarmInfoBytes);
        CopyText(ext->deviceName, sizeof(ext->deviceName), it->second.device->name);
        CopyText(ext->idNo, sizeof(ext->idNo), idNo);
        ext->channelCount = static_cast<uint8_t>(std::min(it->second.device->channels, 16));
    }
    // Parking too long: how long the vehicle had stood when the alarm
    // started (the sub-value, a 16-bit field) and how long it has stood
    // (parameter 1; at the end, in all).
    if ((type == kAlarmParkingTooLong || type == kAlarmParkingTooLong + kAlarmEndOffset) && it != m_vehicles.end()) {
        alarm->subValue = static_cast<uint16_t>(std::min<uint32_t>(it->second.parkingStoodS, 32767));
        const uint32_t forS = type == kAlarmParkingTooLong ? it->second.parkingStoodS : it->second.parkingForS;
        memcpy(out.data() + 140, &forS, 4);
    }
    return out;
}

std::vector<uint8_t> CSimVehicles::AlarmRecord(const std::string& idNo, uint16_t type, const AlarmFields& fields) const
{
    std::vector<uint8_t> out = AlarmRecord(idNo, type);
    auto* alarm = reinterpret_cast<_IDNAlarmInfo*>(out.data());
    alarm->subValue = fields.subValue;
    auto put = [&](size_t offset, int32_t value) { memcpy(out.data() + offset, &value, 4); };
    put(140, fields.param1);
    put(144, fields.param2);
    put(148, fields.value3);
    put(152, fields.value4);
    put(164, fields.stateKind);
    CopyText(reinterpret_cast<char*>(out.data() + 172), 32, fields.text1);
    CopyText(reinterpret_cast<char*>(out.data() + 204), 32, fields.text2);
    return out;
}

int CSimVehicles::CommandResult(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    auto it = FindLocked(idNo);
    return it == m_vehicles.end() ? -1 : it->second.device->commandResult;
}

void CSimVehicles::SetOnline(const std::string& idNo, bool online)
{
    PushFunction push;
    {
        std::lock_guard lock(m_mutex);
        auto it = FindLocked(idNo);
        if (it == m_vehicles.end() || it->second.online == online)
            return;
        it->second.online = online;
        push = m_push;
    }
    // A vehicle that comes or goes raises its online or offline alarm.
    if (push)
        push(kPushAlarm, idNo, AlarmRecord(idNo, online ? kAlarmOnline : kAlarmOffline));
}

bool CSimVehicles::IsKnown(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    return m_vehicles.count(idNo) != 0;
}

bool CSimVehicles::LiveState(const std::string& idNo, int* channels, bool* online) const
{
    std::lock_guard lock(m_mutex);
    const auto it = FindLocked(idNo);
    if (it == m_vehicles.end())
        return false;
    *channels = it->second.device->channels;
    *online = it->second.online;
    return true;
}

void CSimVehicles::SetMaintenance(const std::vector<uint32_t>& deviceIds, bool inMaintenance)
{
    std::lock_guard lock(m_mutex);
    for (auto& [idNo, vehicle] : m_vehicles) {
        for (uint32_t id : deviceIds) {
            if (static_cast<uint32_t>(vehicle.device->id) == id)
                vehicle.maintenance = inMaintenance ? 1 : 0;
        }
    }
}

bool CSimVehicles::IsInMaintenance(const std::string& idNo) const
{
    std::lock_guard lock(m_mutex);
    auto it = FindLocked(idNo);
    return it != m_vehicles.end() && InMaintenance(idNo, it->second);
}

bool CSimVehicles::InMaintenance(const std::string& idNo, const Vehicle& v)
{
    if (v.maintenance >= 0)
        return v.maintenance > 0;
    return !idNo.empty() && idNo.back() == '5';
}
