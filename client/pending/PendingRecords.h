// Stand-in for the server client library's interface records until that
// header lands: the records as opaque blocks of their wire sizes. Code reads
// their fields through DeviceRecords.h only.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct _IDNGpsStatus { uint8_t raw[100]; };
struct _IDNVehicleRunning { char szIDNO[32]; _IDNGpsStatus gpsStatus; };
struct _IDNAlarmInfo { uint8_t raw[236]; };
struct _IDNAlarmExtInfo { uint8_t raw[1132]; };
struct _tagVehicleOnline { uint8_t raw[68]; };
struct _tagDeviceInfo { uint8_t raw[1308]; };
struct _tagDeviceGroup { uint8_t raw[112]; };
struct _IDNRecFileInfo { uint8_t raw[360]; };
#pragma pack(pop)
static_assert(sizeof(_IDNVehicleRunning) == 132);

#pragma pack(push, 1)
struct _IDNMngCmdMsg { uint32_t kind; int32_t error; uint32_t values[6]; void* handle; };
struct _tagMyMapInfo { uint8_t raw[4520]; };
struct _tagStudentInfo { char texts[4][32]; };
#pragma pack(pop)
