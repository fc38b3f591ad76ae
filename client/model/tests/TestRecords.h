// Builders of device, group and status records for the tests.
#pragma once

#include "client/core/records/DeviceRecords.h"

#include <cstring>
#include <string>

// Builds server records for tests by writing at the DeviceRecords.h offsets into a zeroed struct,
// so a field that is not set reads as 0 or as empty text. Names are cut to 31 bytes, which leaves
// a closing zero in a 32-byte field, while id numbers may fill 32 bytes. The channel count is
// stored in one byte and so has to stay within 0 to 255.
inline _tagDeviceInfo MakeDevice(int id, const std::string& name, const std::string& idno, int groupId, int online = 0,
                                 int channels = 0)
{
    _tagDeviceInfo info{};
    rec::Put<int32_t>(&info, rec::kDevId, id);
    memcpy(reinterpret_cast<char*>(&info) + rec::kDevName, name.data(), std::min<size_t>(name.size(), 31));
    memcpy(reinterpret_cast<char*>(&info) + rec::kDevIdno, idno.data(), std::min<size_t>(idno.size(), 32));
    rec::Put<int32_t>(&info, rec::kDevGroupId, groupId);
    rec::Put<int32_t>(&info, rec::kDevOnline, online);
    rec::Put<uint8_t>(&info, rec::kDevChnCount, static_cast<uint8_t>(channels));
    return info;
}

inline _tagDeviceGroup MakeGroup(int id, const std::string& name, int parent)
{
    _tagDeviceGroup group{};
    rec::Put<int32_t>(&group, rec::kGroupId, id);
    memcpy(reinterpret_cast<char*>(&group) + rec::kGroupName, name.data(), std::min<size_t>(name.size(), 31));
    rec::Put<int32_t>(&group, rec::kGroupParent, parent);
    return group;
}

// year - 2000 in bits 0-5, month 6-9, day 10-14, hour 15-19, minute 20-25,
// second 26-31.
constexpr uint32_t PackTime(int year, int month, int day, int hour, int minute, int second)
{
    // 2024-03-05 06:07:08 gives 24 + 192 + 5120 + 196608 + 7340032 + 536870912 = 544412888. The
    // parts are not checked, so a value too large for its bits would spill into the next one; the
    // year has to be 2000 to 2063. The second is made unsigned before the shift because from 32 on
    // it reaches the sign bit of an int.
    return static_cast<uint32_t>((year - 2000) | (month << 6) | (day << 10) | (hour << 15) | (minute << 20)) |
           (static_cast<uint32_t>(second) << 26);
}

inline _IDNVehicleRunning MakeStatus(const std::string& idno, uint32_t packedTime, uint32_t status1 = 1)
{
    _IDNVehicleRunning run{};
    memcpy(run.idNo, idno.data(), std::min<size_t>(idno.size(), 32));
    // The two offsets add up because the GPS block lies inside the running record.
    rec::Put<uint32_t>(&run, rec::kRunGps + rec::kGpsTime, packedTime);
    rec::Put<uint32_t>(&run, rec::kRunGps + rec::kGpsStatus1, status1);
    return run;
}

inline void SetText(void* record, size_t offset, const std::string& text, size_t width = 32)
{
    char* field = static_cast<char*>(record) + offset;
    // Clearing the whole field first keeps the tail of a longer old text from showing behind a
    // shorter one. A text of the full width is stored without a closing zero.
    memset(field, 0, width);
    memcpy(field, text.data(), std::min(text.size(), width));
}
