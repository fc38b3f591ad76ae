/*
 * Builds and reads the bodies of configuration requests and replies as plain bytes. A table gives
 * each kind its commands, count header and record size, and the generic record-list functions take
 * their layout from it; the device list, with two counts, and the map-mark store have functions of
 * their own. Parsers check the counts against the body length and then hand out pointers into the
 * caller's body, so that body must outlive the view; id-nos alone are copied out.
 */
#include "protocol/ConfigPackets.h"

#include "protocol/ReplyCheck.h"
#include "protocol/WireBytes.h"

#include <algorithm>
#include <cstring>

const ConfigRequestInfo kConfigRequests[6] = {
    {ConfigKind::DevList, 2, 1, 2, 8, kDeviceInfoBytes},
    {ConfigKind::ArmShield, 6, 3, 4, 4, kAlarmShieldBytes},
    {ConfigKind::MapTab, 6, 5, 6, 4, kMapMarkBytes},
    {ConfigKind::StudentInfo, 6, 9, 10, 4, kStudentInfoBytes},
    {ConfigKind::LastStatusInfo, 6, 18, 19, 16, kLastStatusInfoBytes},
    {ConfigKind::SetMapTab, 6, 16, 17, 0, 0},
};

// Searches by kind, so the order of the rows does not matter, except that the first row also
// answers for a kind that is not in the table.
const ConfigRequestInfo& GetConfigRequestInfo(ConfigKind kind)
{
    for (const auto& info : kConfigRequests)
        if (info.kind == kind)
            return info;
    return kConfigRequests[0];
}

size_t MaxConfigReplyBytes(ConfigKind kind)
{
    switch (kind) {
    case ConfigKind::DevList:
        return kMaxDevListReplyBytes;
    case ConfigKind::LastStatusInfo:
        // The fleet term is 16 + 200000 * 348 = 69600016 bytes; the general bound applies instead
        // if it is larger.
        return std::max(kMaxReplyBodyBytes, 16 + size_t{kMaxFleetDevices} * kLastStatusInfoBytes);
    default:
        return kMaxReplyBodyBytes;
    }
}

namespace {

void AppendU32(std::vector<uint8_t>* out, uint32_t v)
{
    const size_t at = out->size();
    out->resize(at + 4);
    memcpy(out->data() + at, &v, 4);
}

// With length 0 the data pointer is not used, so an empty list may come with a null pointer.
void AppendBytes(std::vector<uint8_t>* out, const void* data, size_t length)
{
    if (length)
        out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
}

// Whether header + count * size bytes fit the body, without overflow.
bool Fits(size_t length, size_t headerBytes, uint64_t count, size_t recordBytes)
{
    // The first test must come first: it keeps the subtraction from wrapping. The 64-bit count
    // keeps the product of a 32-bit count and a record size from overflowing.
    return length >= headerBytes && count * recordBytes <= length - headerBytes;
}

} // namespace

bool ParseDevListReply(const void* body, size_t length, DevListView* view)
{
    const auto* bytes = static_cast<const uint8_t*>(body);
    if (!bytes || length < 8)
        return false;
    const uint32_t groups = GetU32(bytes, 0);  // u32 group count
    const uint32_t devices = GetU32(bytes, 4); // u32 device count
    const uint64_t groupBytes = uint64_t{groups} * kDeviceGroupBytes;
    // The devices start where the groups end, so the group bytes count as header in the second
    // check. One group and one device need 8 + 112 + 1308 = 1428 bytes; a body of 1427 fails. The
    // view is filled only after both checks pass.
    if (!Fits(length, 8, groups, kDeviceGroupBytes) || !Fits(length, 8 + groupBytes, devices, kDeviceInfoBytes))
        return false;
    view->groupCount = groups;
    view->groups = bytes + 8;
    view->deviceCount = devices;
    view->devices = bytes + 8 + groupBytes;
    return true;
}

std::vector<uint8_t> BuildDevListReply(const void* groups, uint32_t groupCount, const void* devices,
                                       uint32_t deviceCount)
{
    std::vector<uint8_t> out;
    out.reserve(8 + size_t{groupCount} * kDeviceGroupBytes + size_t{deviceCount} * kDeviceInfoBytes);
    AppendU32(&out, groupCount);
    AppendU32(&out, deviceCount);
    AppendBytes(&out, groups, size_t{groupCount} * kDeviceGroupBytes);
    AppendBytes(&out, devices, size_t{deviceCount} * kDeviceInfoBytes);
    return out;
}

bool ParseRecordListReply(ConfigKind kind, const void* body, size_t length, RecordListView* view)
{
    const ConfigRequestInfo& info = GetConfigRequestInfo(kind);
    const auto* bytes = static_cast<const uint8_t*>(body);
    // A record size of 0 marks a kind whose reply has no records, such as SetMapTab, and is
    // refused here.
    if (!bytes || info.recordBytes == 0 || length < info.countHeaderBytes)
        return false;
    const uint32_t count = GetU32(bytes, 0); // u32 count
    if (!Fits(length, info.countHeaderBytes, count, info.recordBytes))
        return false;
    view->records = bytes + info.countHeaderBytes;
    view->count = count;
    view->recordBytes = info.recordBytes;
    return true;
}

// A body of headerBytes (the count in its first 4 bytes, zeros after it)
// followed by the records.
static std::vector<uint8_t> BuildCountedBody(size_t headerBytes, uint32_t count, const void* records,
                                             size_t recordBytes)
{
    // recordBytes is the size of all records together, not of one. The zero fill supplies the
    // header bytes after the count.
    std::vector<uint8_t> out(headerBytes + recordBytes, 0);
    if (headerBytes >= sizeof(count)) // a kind without a count header has none
        memcpy(out.data(), &count, sizeof(count));
    if (recordBytes)
        memcpy(out.data() + headerBytes, records, recordBytes);
    return out;
}

std::vector<uint8_t> BuildRecordListReply(ConfigKind kind, const void* records, uint32_t count)
{
    const ConfigRequestInfo& info = GetConfigRequestInfo(kind);
    return BuildCountedBody(info.countHeaderBytes, count, records, size_t{count} * info.recordBytes);
}

std::vector<uint8_t> BuildDevListRequest()
{
    return std::vector<uint8_t>(4, 0);
}

std::vector<uint8_t> BuildLastStatusRequest(const void* idNos, uint32_t count)
{
    return BuildCountedBody(16, count, idNos, size_t{count} * kIdNoBytes); // count, 12 bytes 0, id-nos
}

// The list is cleared before any check, so it is empty after a failure. A header shorter than 4
// bytes is refused because the count is read from its start.
bool ParseIdNoList(const void* body, size_t length, size_t headerBytes, std::vector<std::string>* idNos)
{
    const auto* bytes = static_cast<const uint8_t*>(body);
    idNos->clear();
    if (!bytes || length < headerBytes || headerBytes < 4)
        return false;
    const uint32_t count = GetU32(bytes, 0);
    if (!Fits(length, headerBytes, count, kIdNoBytes))
        return false;
    // Reserving comes after the Fits check, so the count is already limited by the bytes that
    // really arrived.
    idNos->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* field = reinterpret_cast<const char*>(bytes + headerBytes + size_t{i} * kIdNoBytes);
        // strnlen stops at the field's end, so an id-no that fills all its bytes without a zero
        // does not run into the next one.
        idNos->emplace_back(field, strnlen(field, kIdNoBytes));
    }
    return true;
}

std::vector<uint8_t> BuildSetMapTabRequest(const void* records, uint32_t count, uint32_t value)
{
    std::vector<uint8_t> out;
    AppendU32(&out, count);
    AppendU32(&out, value);
    AppendBytes(&out, records, size_t{count} * kMapMarkBytes);
    return out;
}

// The mirror of BuildSetMapTabRequest. The three outputs are written only once the count is known
// to fit; records then points into body and is not a copy.
bool ParseSetMapTabRequest(const void* body, size_t length, uint32_t* count, uint32_t* value, const uint8_t** records)
{
    const auto* bytes = static_cast<const uint8_t*>(body);
    if (!bytes || length < 8)
        return false;
    const uint32_t n = GetU32(bytes, 0);
    if (!Fits(length, 8, n, kMapMarkBytes))
        return false;
    *count = n;
    *value = GetU32(bytes, 4);
    *records = bytes + 8;
    return true;
}
