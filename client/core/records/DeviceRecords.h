// Field access to the server's device, group, status and service records.
//
// The records are the packed little-endian structs of VaderId.h, the one
// schema of the server's records; every offset below is taken from those
// structs with offsetof. The device model and the text functions read and
// write fields by these offsets through the helpers below, so every read is
// bounded by the field's width and a text never runs past its field even
// when the server sent no terminator.
#pragma once

#include "base/WinTypes.h"
#include "serverclient/include/VaderId.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

static_assert(sizeof(_IDNGpsStatus) == 100);
static_assert(sizeof(_IDNVehicleRunning) == 132);
static_assert(sizeof(_IDNAlarmInfo) == 236);
static_assert(sizeof(_IDNAlarmExtInfo) == 1132);
static_assert(sizeof(_tagVehicleOnline) == 68);
static_assert(sizeof(_tagDeviceInfo) == 1308);
static_assert(sizeof(_tagDeviceGroup) == 112);
static_assert(sizeof(_IDNRecFileInfo) == 360);

namespace rec {

constexpr size_t kTextBytes = 32; // every name and number field of the records

// _tagDeviceInfo
constexpr size_t kDevId = offsetof(_tagDeviceInfo, deviceId);             // i32
constexpr size_t kDevName = offsetof(_tagDeviceInfo, name);               // char[32]
constexpr size_t kDevIdno = offsetof(_tagDeviceInfo, idNo);               // char[32]
constexpr size_t kDevLine = offsetof(_tagDeviceInfo, lineText);           // char[32]
constexpr size_t kDevType = offsetof(_tagDeviceInfo, deviceType);         // i32
constexpr size_t kDevChnCount = offsetof(_tagDeviceInfo, channelCount);   // u8
constexpr size_t kDevInfoValue = offsetof(_tagDeviceInfo, infoValue);     // u16
constexpr size_t kDevMaintenance = offsetof(_tagDeviceInfo, maintenance); // u8
constexpr size_t kDevInfoText = offsetof(_tagDeviceInfo, infoText148);    // char[32]
constexpr size_t kDevGroupId = offsetof(_tagDeviceInfo, groupId);         // i32
constexpr size_t kDevOnline = offsetof(_tagDeviceInfo, online);           // i32
constexpr size_t kDevSim = offsetof(_tagDeviceInfo, simNo);               // char[32]
constexpr size_t kDevInfoText2 = offsetof(_tagDeviceInfo, infoText252);   // char[32]
constexpr size_t kDevPlateBrand =
    offsetof(_tagDeviceInfo, plateBrand); // char[32] × 6: plate brand, plate type, nature, company, driver, phone
constexpr size_t kDevCompany = offsetof(_tagDeviceInfo, company);        // char[32]
constexpr size_t kDevDriver = offsetof(_tagDeviceInfo, driver);          // char[32]
constexpr size_t kDevPhone = offsetof(_tagDeviceInfo, phone);            // char[32]
constexpr size_t kDevChnNames = offsetof(_tagDeviceInfo, channelNames);  // 16 × char[32]
constexpr size_t kDevMoreNames = offsetof(_tagDeviceInfo, furtherNames); // 8 × char[32]: the input names
constexpr int kMaxChannels = static_cast<int>(std::size(_tagDeviceInfo{}.channelNames));
constexpr int kMoreNames = static_cast<int>(std::size(_tagDeviceInfo{}.furtherNames));
static_assert(sizeof(_tagDeviceInfo{}.name) == kTextBytes && sizeof(_tagDeviceInfo{}.channelNames[0]) == kTextBytes);

// _tagDeviceGroup
constexpr size_t kGroupId = offsetof(_tagDeviceGroup, groupId);      // i32
constexpr size_t kGroupName = offsetof(_tagDeviceGroup, name);       // char[32]
constexpr size_t kGroupParent = offsetof(_tagDeviceGroup, parentId); // i32

// _tagVehicleOnline
constexpr size_t kSvcIdno = offsetof(_tagVehicleOnline, idNo);               // char[32]
constexpr size_t kSvcDamage = offsetof(_tagVehicleOnline, damageState);      // i32
constexpr size_t kSvcFlowLimitMb = offsetof(_tagVehicleOnline, flowLimitMb); // u32
constexpr size_t kSvcFlowUsedKb = offsetof(_tagVehicleOnline, flowUsedKb);   // u32
constexpr size_t kSvcMaintenance = offsetof(_tagVehicleOnline, maintenance); // u8

// _IDNGpsStatus
constexpr size_t kGpsTime = offsetof(_IDNGpsStatus, dateTime);         // u32 packed date-time
constexpr size_t kGpsSpeed = offsetof(_IDNGpsStatus, speedOil);        // u32: bits 0-13 speed, 14-31 oil × 100
constexpr size_t kGpsMileage = offsetof(_IDNGpsStatus, mileage);       // u32 metres
constexpr size_t kGpsStatus1 = offsetof(_IDNGpsStatus, status1);       // u32
constexpr size_t kGpsStatus2 = offsetof(_IDNGpsStatus, status2);       // u32: heading in bits 23-31
constexpr size_t kGpsLng = offsetof(_IDNGpsStatus, longitude);         // i32, 1e-6 degree
constexpr size_t kGpsLat = offsetof(_IDNGpsStatus, latitude);          // i32
constexpr size_t kGpsDuration = offsetof(_IDNGpsStatus, duration);     // u32 seconds
constexpr size_t kGpsDevValue = offsetof(_IDNGpsStatus, deviceValue);  // i16 × 100
constexpr size_t kGpsCarValue = offsetof(_IDNGpsStatus, vehicleValue); // i16 × 100
constexpr size_t kGpsExt = offsetof(_IDNGpsStatus, extended);          // 28-byte extended values block

// _IDNVehicleRunning
constexpr size_t kRunIdno = offsetof(_IDNVehicleRunning, idNo); // char[32]
constexpr size_t kRunGps = offsetof(_IDNVehicleRunning, gps);   // _IDNGpsStatus

// _IDNAlarmInfo
constexpr size_t kAlarmIdno = offsetof(_IDNAlarmInfo, idNo);      // char[32]
constexpr size_t kAlarmGps = offsetof(_IDNAlarmInfo, gps);        // _IDNGpsStatus
constexpr size_t kAlarmTime = offsetof(_IDNAlarmInfo, alarmTime); // u32 packed
constexpr size_t kAlarmType = offsetof(_IDNAlarmInfo, alarmType); // u16
constexpr size_t kAlarmSub = offsetof(_IDNAlarmInfo, subValue);   // u16
constexpr size_t kAlarmParam1 = offsetof(_IDNAlarmInfo, param1);  // 32-byte parameter block 1

// _IDNAlarmExtInfo
constexpr size_t kExtName = offsetof(_IDNAlarmExtInfo, deviceName);
constexpr size_t kExtIdno = offsetof(_IDNAlarmExtInfo, idNo);

// _IDNRecFileInfo
constexpr size_t kFileYear = offsetof(_IDNRecFileInfo, year);     // u32
constexpr size_t kFileMonth = offsetof(_IDNRecFileInfo, month);   // u32
constexpr size_t kFileDay = offsetof(_IDNRecFileInfo, day);       // u32
constexpr size_t kFileIdno = offsetof(_IDNRecFileInfo, idNo);     // char[32]
constexpr size_t kFileKind = offsetof(_IDNRecFileInfo, fileKind); // u32

template <class T>
T Get(const void* record, size_t offset)
{
    T value;
    memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

template <class T>
void Put(void* record, size_t offset, T value)
{
    memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

// The raw legacy bytes of a text field, up to its first zero byte or its
// width.
inline std::string_view RawText(const void* record, size_t offset, size_t width = kTextBytes)
{
    const char* field = reinterpret_cast<const char*>(record) + offset;
    const void* zero = memchr(field, 0, width);
    return {field, zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : width};
}

// A text field converted to UTF-8 (bounded by its width).
std::string Text(const void* record, size_t offset, size_t width = kTextBytes);

// Copies a legacy text field into another: up to its NUL, at most
// width - 1 bytes, zero-terminated and zero-filled within the target field.
void CopyText(void* target, size_t targetOffset, const void* source, size_t sourceOffset, size_t width = kTextBytes);

} // namespace rec

// Decodes a packed device time (year - 2000 in bits 0-5, month 6-9, day
// 10-14, hour 15-19, minute 20-25, second 26-31) into year to second of
// out; the day of week and milliseconds are left as they were. The fields
// are taken as they are, without range checks.
void DecodePackedTime(uint32_t packed, SYSTEMTIME* out);
