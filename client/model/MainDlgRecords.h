// Records and small rules of the main window that touch no window: the
// superior-platform message block, bounded reads of alarm records and of
// command results, the copy an alarm callback posts, and the status bar's
// online time and device rates.
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A message pushed by the superior platform (JT/T 809) on the login channel.
#pragma pack(push, 1)
struct _tagJT809Message {
    int32_t command;   // always 4097
    uint8_t data[285]; // the first bytes of the pushed data, zero-filled
    uint8_t unused[3];
};
#pragma pack(pop)
static_assert(sizeof(_tagJT809Message) == 292);

constexpr int kJT809PushCommand = 4097;
constexpr int kJT809ReplyCommand = 4098;

// A new block with at most the bytes that arrived (never more than 285) and
// zeros after them. Null for a negative length or null data with a length.
std::unique_ptr<_tagJT809Message> MakeJT809Message(const void* data, int length);

// ---- Alarm records (fields by their offsets in the 236-byte record) -------
constexpr size_t kAlarmInfoBytes = sizeof(_IDNAlarmInfo);
constexpr size_t kAlarmExtInfoBytes = sizeof(_IDNAlarmExtInfo);
constexpr uint16_t kAlarmTypeOnline = 17;
constexpr uint16_t kAlarmTypeOffline = 67;
constexpr uint16_t kAlarmTypeMessage = 112;
constexpr uint16_t kAlarmTypeDeviceInfo = 128;

// A legacy text of a fixed field: the bytes up to the terminator, never
// past the field.
std::string FieldText(const char* field, size_t width);
// The identity number of an alarm record or a device information block.
std::string AlarmIdno(const _IDNAlarmInfo& record);
std::string ExtInfoIdno(const _IDNAlarmExtInfo& block);
// Signed 32-bit value at an offset of the record (148, 152, 164).
int32_t AlarmInt(const _IDNAlarmInfo& record, size_t offset);
// Legacy text of 32 bytes at an offset of the record (172, 204).
std::string AlarmText(const _IDNAlarmInfo& record, size_t offset);

// What the alarm callback posts for one record: a 236-byte copy, or for
// type 128 the 1132-byte block behind the head. Nothing for a record shorter
// than 236 bytes, or a type-128 record shorter than 236 + 1132 bytes.
struct PostedAlarm {
    std::unique_ptr<_IDNAlarmInfo> info;
    std::unique_ptr<_IDNAlarmExtInfo> extInfo;
};
PostedAlarm CopyAlarmForPost(const _IDNAlarmInfo* record, int length);

// Fills a 236-byte record of the current local time for a device that went
// online (17) or offline (67), with its status block.
void MakeOnlineAlarm(_IDNAlarmInfo* out, const std::string& idno, const _IDNGpsStatus& status, bool online);
// The same from the device's raw identity bytes and a packed local time
// (a status batch gives all its records one).
void MakeOnlineAlarmRaw(_IDNAlarmInfo* out, std::string_view rawIdno, const _IDNGpsStatus& status, bool online,
                        uint32_t packedTime);
// The local time packed as the device time word.
uint32_t PackLocalTime();

// ---- Command results -----------------------------------------------------
// Longest text read through a result word.
constexpr size_t kResultTextMaxBytes = 256;
// The text a result word points to, at most maxBytes bytes (legacy bytes
// converted to UTF-8); empty for a null word.
std::string ResultText(const _IDNMngCmdMsg& message, int index, size_t maxBytes = kResultTextMaxBytes);
// The u32 a result word points to; 0 for a null word.
uint32_t ResultU32(const _IDNMngCmdMsg& message, int index);

// ---- Status bar ------------------------------------------------------------
// Seconds online as "%D:%H:%M:%S": days as a plain number, the others two
// digits ("0:00:00:05", "1:02:03:04").
std::string FormatOnlineTime(uint64_t seconds);

struct DeviceRates {
    double intact; // (D - B) × 100 / D
    double damage; // B × 100 / D
};
// D = total - inMaintenance; both rates 100 when D is 0 or less. Computed in
// floating point.
DeviceRates ComputeDeviceRates(int offlineDamaged, int inMaintenance, int total);
