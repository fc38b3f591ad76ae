// The configuration requests on the login server (TCP, one request and one
// reply each): device list, alarm shields, map marks, student information,
// last known status, and the store of a new map-mark table.
//
// Replies carry a count (or two) and then fixed-size records. A count is
// never trusted: a reply whose counts times the record sizes reach beyond
// its body is refused before anything is read from it. Bytes after the
// last record are ignored.
//
// Pure byte functions shared by the client library and the simulator.
#pragma once

#include "protocol/PacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ConfigKind {
    DevList,        // 2 / 1, reply 2 / 2: groups and devices
    ArmShield,      // 6 / 3, reply 6 / 4: u32 alarm types
    MapTab,         // 6 / 5, reply 6 / 6: map-mark records
    StudentInfo,    // 6 / 9, reply 6 / 10: student records
    LastStatusInfo, // 6 / 18, reply 6 / 19: last-status records
    SetMapTab,      // 6 / 16, reply 6 / 17: no records
};

struct ConfigRequestInfo {
    ConfigKind kind;
    uint8_t mainType;
    uint16_t command;
    uint16_t replyCommand;
    size_t countHeaderBytes; // bytes before the first record of the reply
    size_t recordBytes;      // size of one record of the reply
};

// Every configuration request, in one list for dispatch and tests.
extern const ConfigRequestInfo kConfigRequests[6];
const ConfigRequestInfo& GetConfigRequestInfo(ConfigKind kind);

constexpr size_t kDeviceGroupBytes = 112;
constexpr size_t kDeviceInfoBytes = 1308;
constexpr size_t kMapMarkBytes = 4520;
constexpr size_t kStudentInfoBytes = 128;
constexpr size_t kLastStatusInfoBytes = 348;
constexpr size_t kAlarmShieldBytes = 4;

// The largest fleet a reply may list: the replies with one record per
// device (device list, last status) are accepted up to this many devices,
// and the device list up to as many groups besides. Twice the largest
// control room the client is made for (100,000 vehicles), so a growing
// fleet does not meet the bound at once; every other reply keeps the
// general bound (kMaxReplyBodyBytes).
constexpr uint32_t kMaxFleetDevices = 200000;
constexpr uint32_t kMaxFleetGroups = 50000;
// The largest device-list reply body accepted (about 268 MB).
constexpr size_t kMaxDevListReplyBytes =
    8 + size_t{kMaxFleetGroups} * kDeviceGroupBytes + size_t{kMaxFleetDevices} * kDeviceInfoBytes;
// The largest reply body a configuration download of that kind accepts.
size_t MaxConfigReplyBytes(ConfigKind kind);

// The device-list reply: u32 group count, u32 device count, the 112-byte
// group records, then the 1308-byte device records.
struct DevListView {
    const uint8_t* groups = nullptr;
    uint32_t groupCount = 0;
    const uint8_t* devices = nullptr;
    uint32_t deviceCount = 0;
};
bool ParseDevListReply(const void* body, size_t length, DevListView* view);
std::vector<uint8_t> BuildDevListReply(const void* groups, uint32_t groupCount, const void* devices,
                                       uint32_t deviceCount);

// The other replies: u32 count (and for the last status 12 more bytes),
// then count records of the kind's size.
struct RecordListView {
    const uint8_t* records = nullptr;
    uint32_t count = 0;
    size_t recordBytes = 0;
};
bool ParseRecordListReply(ConfigKind kind, const void* body, size_t length, RecordListView* view);
std::vector<uint8_t> BuildRecordListReply(ConfigKind kind, const void* records, uint32_t count);

// The device-list request body: u32 0.
std::vector<uint8_t> BuildDevListRequest();

// The last-status request body: u32 count, 12 bytes 0, count id-nos of 32
// bytes.
std::vector<uint8_t> BuildLastStatusRequest(const void* idNos, uint32_t count);
// Reads a list of id-nos: u32 count at 0, the 32-byte id-nos from
// headerBytes on. Each comes back as its text (up to its first zero byte).
// False when the count reaches beyond the body.
bool ParseIdNoList(const void* body, size_t length, size_t headerBytes, std::vector<std::string>* idNos);

// The map-mark store request body: u32 count, u32 value, count records.
std::vector<uint8_t> BuildSetMapTabRequest(const void* records, uint32_t count, uint32_t value);
bool ParseSetMapTabRequest(const void* body, size_t length, uint32_t* count, uint32_t* value, const uint8_t** records);
