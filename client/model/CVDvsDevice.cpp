/*
 * Reads and writes one device's fixed-layout records by byte offset and derives texts, limits and
 * alarm states from them. Status records enter through ApplyStatus, which may refuse them;
 * HasStatusTime and HasShownAlarm then judge the stored one. The maintenance flag lives in both
 * the service and the device record, and the setters here keep the two equal.
 */
#include "client/model/CVDvsDevice.h"

#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/LangTexts.h"
#include "common/CommonHelpers.h"

#include <algorithm>
#include <cstdio>

namespace {

uint32_t StatusWord1(const _IDNVehicleRunning& status)
{
    return rec::Get<uint32_t>(&status, rec::kRunGps + rec::kGpsStatus1);
}

uint32_t PackedTime(const _IDNVehicleRunning& status)
{
    return rec::Get<uint32_t>(&status, rec::kRunGps + rec::kGpsTime);
}

} // namespace

CVDvsDevice::CVDvsDevice() : m_status{}, m_statusTime{}, m_service{}, m_info{} {}

CVDvsDevice::CVDvsDevice(const _tagDeviceInfo& info) : m_status{}, m_statusTime{}, m_service{}, m_info(info) {}

int CVDvsDevice::GetChannelCount() const
{
    // The count byte can be up to 255; the cap keeps it within the channel names the record holds.
    return std::min<int>(rec::Get<uint8_t>(&m_info, rec::kDevChnCount), rec::kMaxChannels);
}

std::string CVDvsDevice::GetChannelName(int i) const
{
    if (i < 0 || i >= rec::kMaxChannels)
        return {};
    return rec::Text(&m_info, rec::kDevChnNames + static_cast<size_t>(i) * rec::kTextBytes);
}

std::string CVDvsDevice::GetInputName(int i) const
{
    if (i < 0 || i >= rec::kMoreNames)
        return {};
    return rec::Text(&m_info, rec::kDevMoreNames + static_cast<size_t>(i) * rec::kTextBytes);
}

void CVDvsDevice::SetServiceRecord(const _tagVehicleOnline& record)
{
    m_service = record;
    // Mirrors the flag into the device record, so that copies of GetInfo carry it too.
    rec::Put<uint8_t>(&m_info, rec::kDevMaintenance, rec::Get<uint8_t>(&m_service, rec::kSvcMaintenance));
}

void CVDvsDevice::SetMaintenance(bool inMaintenance)
{
    uint8_t flag = inMaintenance ? 1 : 0;
    rec::Put<uint8_t>(&m_service, rec::kSvcMaintenance, flag);
    rec::Put<uint8_t>(&m_info, rec::kDevMaintenance, flag);
}

bool CVDvsDevice::IsOfflineDamaged() const
{
    int damage = GetDamageState();
    return GetOnline() == 0 && (damage == 2 || damage == 3);
}

std::string CVDvsDevice::GetNetFlowText() const
{
    uint32_t limitMb = rec::Get<uint32_t>(&m_service, rec::kSvcFlowLimitMb);
    if (limitMb == 0)
        return {};
    uint32_t usedKb = rec::Get<uint32_t>(&m_service, rec::kSvcFlowUsedKb);
    char text[64];
    // Used is in KB and the limit in MB, hence two divisions against one: 1572864 KB of 2048 MB
    // gives " (1.500G/2.000G)".
    snprintf(text, sizeof text, " (%.3fG/%.3fG)", usedKb / 1024.0 / 1024.0, limitMb / 1024.0);
    return text;
}

bool CVDvsDevice::IsNetFlowOverLimit() const
{
    uint64_t limitMb = rec::Get<uint32_t>(&m_service, rec::kSvcFlowLimitMb);
    uint64_t usedKb = rec::Get<uint32_t>(&m_service, rec::kSvcFlowUsedKb);
    // In 64 bits, as the limit in KB passes 32 bits from 4194304 MB on. A limit of 2048 MB is
    // exceeded from 2097153 KB; exactly 2097152 is not over.
    return limitMb != 0 && limitMb * 1024 < usedKb;
}

int CVDvsDevice::ApplyStatus(const _IDNVehicleRunning& record, bool onlyNewer, bool lastValidOnly)
{
    uint32_t packed = PackedTime(record);
    // A record with a day or an hour carries its own time; otherwise the
    // arrival time stands in. Done before any refusal.
    if (packed & 0x000FFC00u)
        DecodePackedTime(packed, &m_statusTime);
    else
        GetLocalTime(&m_statusTime);

    // Bit 0 of the first status word marks a valid position.
    if (lastValidOnly && (StatusWord1(record) & 1u) == 0)
        return 0;
    if (onlyNewer) {
        SYSTEMTIME incoming{};
        SYSTEMTIME stored{};
        DecodePackedTime(packed, &incoming);
        DecodePackedTime(PackedTime(m_status), &stored);
        // Only a strictly later time passes, so a repeat with the same time is refused.
        if (CompareSystemTime(&incoming, &stored) != 1)
            return 0;
    }
    m_status = record;
    return 1;
}

bool CVDvsDevice::HasStatusTime() const
{
    // Year (less 2000) and month fields of the packed time.
    uint32_t packed = PackedTime(m_status);
    // The year is in bits 0-5 and the month in bits 6-9: March 2024 packs to 24 + 3 * 64 = 216,
    // and both fields are non-zero.
    return (packed & 0x3F) != 0 && ((packed >> 6) & 0x0F) != 0;
}

bool CVDvsDevice::HasShownAlarm(const CDevModelSettings& settings) const
{
    if (!HasStatusTime())
        return false;
    uint32_t word = StatusWord1(m_status);
    struct AlarmClass {
        int index;
        bool active;
    };
    // Bits 8 and 30 mean an alarm when clear, the other two when set. An all-zero word would
    // therefore show classes 1 and 3, which is why a status without a time is turned away first.
    const AlarmClass classes[] = {
        {1, (word & (1u << 8)) == 0},
        {2, (word & (1u << 24)) != 0},
        {3, (word & (1u << 30)) == 0},
        {4, (word & (1u << 26)) != 0},
    };
    for (const AlarmClass& c : classes) {
        if (c.active && !settings.IsAlarmImageHidden(c.index))
            return true;
    }
    return false;
}

void CVDvsDevice::RemoveAlarm(_IDNAlarmInfo* row)
{
    auto it = std::find(m_alarms.begin(), m_alarms.end(), row);
    // Drops the first match only and does not free the row; an unknown row changes nothing.
    if (it != m_alarms.end())
        m_alarms.erase(it);
}
