// Field access to the server's device, group, status and service records.
//
// The records are fixed little-endian byte layouts; the device model and the
// text functions read and write their fields by byte offset through these
// helpers, so every read is bounded by the field's width and a text never
// runs past its field even when the server sent no terminator.
#pragma once

#include "VaderId.h"
#include "WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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
constexpr size_t kDevId = 0;            // i32
constexpr size_t kDevName = 8;          // char[32]
constexpr size_t kDevIdno = 40;         // char[32]
constexpr size_t kDevLine = 104;        // char[32]
constexpr size_t kDevType = 136;        // i32
constexpr size_t kDevChnCount = 142;    // u8
constexpr size_t kDevInfoValue = 144;   // u16
constexpr size_t kDevMaintenance = 146; // u8
constexpr size_t kDevInfoText = 148;    // char[32]
constexpr size_t kDevGroupId = 180;     // i32
constexpr size_t kDevOnline = 184;      // i32
constexpr size_t kDevSim = 220;         // char[32]
constexpr size_t kDevInfoText2 = 252;   // char[32]
constexpr size_t kDevPlateBrand = 284;  // char[32] × 6: plate brand, plate type, nature, company, driver, phone
constexpr size_t kDevCompany = 380;     // char[32]
constexpr size_t kDevDriver = 412;      // char[32]
constexpr size_t kDevPhone = 444;       // char[32]
constexpr size_t kDevChnNames = 540;    // 16 × char[32]
constexpr size_t kDevMoreNames = 1052;  // 8 × char[32]: the input names
constexpr int kMaxChannels = 16;
constexpr int kMoreNames = 8;

// _tagDeviceGroup
constexpr size_t kGroupId = 0;      // i32
constexpr size_t kGroupName = 12;   // char[32]
constexpr size_t kGroupParent = 44; // i32

// _tagVehicleOnline
constexpr size_t kSvcIdno = 0;         // char[32]
constexpr size_t kSvcDamage = 32;      // i32
constexpr size_t kSvcFlowLimitMb = 44; // u32
constexpr size_t kSvcFlowUsedKb = 48;  // u32
constexpr size_t kSvcMaintenance = 52; // u8

// _IDNGpsStatus
constexpr size_t kGpsTime = 0;      // u32 packed date-time
constexpr size_t kGpsSpeed = 4;     // u32: bits 0-13 speed, 14-31 oil × 100
constexpr size_t kGpsMileage = 8;   // u32 metres
constexpr size_t kGpsStatus1 = 12;  // u32
constexpr size_t kGpsStatus2 = 16;  // u32: heading in bits 23-31
constexpr size_t kGpsLng = 20;      // i32, 1e-6 degree
constexpr size_t kGpsLat = 24;      // i32
constexpr size_t kGpsDuration = 28; // u32 seconds
constexpr size_t kGpsDevValue = 32; // i16 × 100
constexpr size_t kGpsCarValue = 34; // i16 × 100
constexpr size_t kGpsExt = 52;      // 28-byte extended values block

// _IDNVehicleRunning
constexpr size_t kRunIdno = 0; // char[32]
constexpr size_t kRunGps = 32; // _IDNGpsStatus

// _IDNAlarmInfo
constexpr size_t kAlarmIdno = 0;     // char[32]
constexpr size_t kAlarmGps = 32;     // _IDNGpsStatus
constexpr size_t kAlarmTime = 132;   // u32 packed
constexpr size_t kAlarmType = 136;   // u16
constexpr size_t kAlarmSub = 138;    // u16
constexpr size_t kAlarmParam1 = 140; // 32-byte parameter block 1

// _IDNAlarmExtInfo
constexpr size_t kExtName = 0;
constexpr size_t kExtIdno = 32;

// _IDNRecFileInfo
constexpr size_t kFileYear = 256;  // u32
constexpr size_t kFileMonth = 260; // u32
constexpr size_t kFileDay = 264;   // u32
constexpr size_t kFileIdno = 276;  // char[32]
constexpr size_t kFileKind = 356;  // u32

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
