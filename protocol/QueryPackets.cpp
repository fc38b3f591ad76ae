/*
 * Builds the query request packets and parses them back into their conditions. A Build function
 * works out the full size first, gets a zeroed packet with its header from NewRequest and writes
 * the body at fixed offsets. The matching Parse function checks the length of the fixed part,
 * reads the same offsets, and then lets GetTypes and GetIdNos check the announced counts against
 * the length. For the other-normal queries the kind table picks the command and the layout, so
 * builder, parser and OtherNomalIdNoOffset must agree on each layout.
 */
#include "protocol/QueryPackets.h"

#include "protocol/WireBytes.h"

#include <cstring>

namespace {

// The total counts the header and is also the length written into it. Bytes that a builder does
// not write go out as zero.
std::vector<uint8_t> NewRequest(const char* sessionId, uint16_t command, size_t total)
{
    std::vector<uint8_t> packet(total, 0);
    _IDNPacketHeader header{};
    BuildPacketHeader(&header, kMainQuery, command, static_cast<uint32_t>(total), sessionId, 0, 0);
    memcpy(packet.data(), &header, sizeof(header));
    return packet;
}

void PutTime(uint8_t* base, size_t offset, const SYSTEMTIME& time)
{
    // Copied bytewise because the offset need not be aligned for a SYSTEMTIME.
    memcpy(base + offset, &time, sizeof(time));
}

SYSTEMTIME GetTime(const uint8_t* base, size_t offset)
{
    SYSTEMTIME time;
    memcpy(&time, base + offset, sizeof(time));
    return time;
}

void PutIdNos(uint8_t* base, size_t offset, const std::vector<std::string>& idNos)
{
    for (size_t i = 0; i < idNos.size(); ++i)
        PutText(base, offset + i * kIdNoBytes, idNos[i], kIdNoBytes);
}

void PutTypes(uint8_t* base, size_t offset, const std::vector<uint32_t>& types)
{
    for (size_t i = 0; i < types.size(); ++i)
        PutU32(base, offset + i * 4, types[i]);
}

// Reads count id-nos at offset; false when they do not fit the request.
bool GetIdNos(const uint8_t* data, size_t length, size_t offset, uint32_t count, std::vector<std::string>* idNos)
{
    // The cap comes first and keeps the product small: 100000 id-nos take 3200000 bytes, so the
    // sum cannot wrap even where size_t has 32 bits.
    if (count > kMaxQueryItems || offset + size_t{count} * kIdNoBytes > length)
        return false;
    // Cleared only once the count is accepted; a refused request leaves the caller's list as it
    // was.
    idNos->clear();
    for (uint32_t i = 0; i < count; ++i)
        idNos->push_back(GetText(data, offset + i * kIdNoBytes, kIdNoBytes));
    return true;
}

bool GetTypes(const uint8_t* data, size_t length, size_t offset, uint32_t count, std::vector<uint32_t>* types)
{
    if (count > kMaxQueryItems || offset + size_t{count} * 4 > length)
        return false;
    types->clear();
    for (uint32_t i = 0; i < count; ++i)
        types->push_back(GetU32(data, offset + i * 4));
    return true;
}

// Where the id-nos start, just after the fixed fields. Count and times end at 88; page and page
// size bring Plain to 96, one value more makes 100, and three values make 108.
size_t OtherNomalIdNoOffset(OtherNomalLayout layout)
{
    switch (layout) {
    case OtherNomalLayout::Plain:
        return 96;
    case OtherNomalLayout::WithValue:
        return 100;
    case OtherNomalLayout::UserLog:
        return 108;
    }
    return 96;
}

} // namespace

// The result points into the constant table, so it stays valid and must not be freed.
const OtherNomalKind* FindOtherNomalKind(uint32_t kind)
{
    for (const auto& entry : kOtherNomalKinds)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

// The reverse lookup, from the command in a received header to its kind: command 21 finds kind 5.
const OtherNomalKind* FindOtherNomalByRequest(uint16_t command)
{
    for (const auto& entry : kOtherNomalKinds)
        if (entry.request == command)
            return &entry;
    return nullptr;
}

std::vector<uint8_t> BuildAlarmQueryRequest(const char* sessionId, bool extended, const QueryConditions& c)
{
    // With 2 types and 3 id-nos this is 100 + 8 + 96 = 204 bytes, and the id-nos start at 108.
    const size_t total = 100 + 4 * c.types.size() + kIdNoBytes * c.idNos.size();
    auto packet = NewRequest(sessionId, extended ? kQueryAlarmExtended : kQueryAlarm, total);
    uint8_t* p = packet.data();
    PutU32(p, 52, static_cast<uint32_t>(c.idNos.size())); // device count
    PutU32(p, 56, static_cast<uint32_t>(c.types.size())); // type count
    PutTime(p, 60, c.begin);
    PutTime(p, 76, c.end);
    PutU32(p, 92, c.page);
    PutU32(p, 96, c.pageSize);
    PutTypes(p, 100, c.types); // the types come before the id-nos
    PutIdNos(p, 100 + 4 * c.types.size(), c.idNos);
    return packet;
}

std::vector<uint8_t> BuildAckAlarmQueryRequest(const char* sessionId, const QueryConditions& c)
{
    // The fields end at 104 but the lists start at 120; the 16 bytes between stay zero.
    const size_t total = 120 + 4 * c.types.size() + kIdNoBytes * c.idNos.size();
    auto packet = NewRequest(sessionId, kQueryAckAlarm, total);
    uint8_t* p = packet.data();
    PutU32(p, 52, static_cast<uint32_t>(c.idNos.size()));
    PutU32(p, 56, static_cast<uint32_t>(c.types.size()));
    // This extra field moves the times and the paging 4 bytes further than in the alarm request.
    PutU32(p, 60, c.selection);
    PutTime(p, 64, c.begin);
    PutTime(p, 80, c.end);
    PutU32(p, 96, c.page);
    PutU32(p, 100, c.pageSize);
    PutTypes(p, 120, c.types);
    PutIdNos(p, 120 + 4 * c.types.size(), c.idNos);
    return packet;
}

std::vector<uint8_t> BuildOtherNomalQueryRequest(const char* sessionId, uint32_t kind, const QueryConditions& c)
{
    const OtherNomalKind* entry = FindOtherNomalKind(kind);
    // An empty vector is the only sign of an unknown kind, so callers must test for it before
    // sending.
    if (!entry)
        return {};
    const size_t idNoOffset = OtherNomalIdNoOffset(entry->layout);
    auto packet = NewRequest(sessionId, entry->request, idNoOffset + kIdNoBytes * c.idNos.size());
    uint8_t* p = packet.data();
    PutU32(p, 52, static_cast<uint32_t>(c.idNos.size()));
    PutTime(p, 56, c.begin);
    PutTime(p, 72, c.end);
    // The last field written in each case ends exactly at idNoOffset. A field added to a layout
    // must also change OtherNomalIdNoOffset and the switch in ParseOtherNomalQueryRequest.
    switch (entry->layout) {
    case OtherNomalLayout::Plain:
        PutU32(p, 88, c.page);
        PutU32(p, 92, c.pageSize);
        break;
    case OtherNomalLayout::WithValue:
        PutU32(p, 88, c.value);
        PutU32(p, 92, c.page);
        PutU32(p, 96, c.pageSize);
        break;
    case OtherNomalLayout::UserLog:
        PutU32(p, 88, c.userLog[2]); // user-log value 3
        PutU32(p, 92, c.userLog[0]); // value 1
        PutU32(p, 96, c.userLog[1]); // value 2
        PutU32(p, 100, c.page);
        PutU32(p, 104, c.pageSize);
        break;
    }
    PutIdNos(p, idNoOffset, c.idNos);
    return packet;
}

std::vector<uint8_t> BuildTrackQueryRequest(const char* sessionId, const TrackConditions& c)
{
    auto packet = NewRequest(sessionId, kQueryTrack, kTrackRequestBytes);
    uint8_t* p = packet.data();
    PutText(p, 52, c.idNo, kIdNoBytes);
    PutTime(p, 84, c.begin);
    PutTime(p, 100, c.end);
    PutU32(p, 116, c.first);
    PutU32(p, 120, c.second);
    PutU16(p, 124, c.third);
    // The last field; byte 127 stays zero to fill the 128-byte request.
    p[126] = c.fourth;
    return packet;
}

std::vector<uint8_t> BuildServerSearchRequest(const char* sessionId, const ServerSearchConditions& c)
{
    auto packet = NewRequest(sessionId, kQuerySearchFile, kServerSearchRequestBytes);
    uint8_t* p = packet.data();
    PutU32(p, 52, c.selector);
    PutText(p, 56, c.idNo, kIdNoBytes);
    PutU32(p, 88, c.channel);
    PutU32(p, 92, c.recordType);
    PutTime(p, 96, c.begin);
    // Ends at 128, so this request has no spare bytes at its end.
    PutTime(p, 112, c.end);
    return packet;
}

bool ParseAlarmQueryRequest(const uint8_t* data, size_t length, QueryConditions* c)
{
    // Covers the fixed fields only; the lists are checked once their counts are known. The command
    // in the header is not looked at, so the caller must have picked this parser by it.
    if (length < 100)
        return false;
    const uint32_t devices = GetU32(data, 52);
    const uint32_t types = GetU32(data, 56);
    c->begin = GetTime(data, 60);
    c->end = GetTime(data, 76);
    c->page = GetU32(data, 92);
    c->pageSize = GetU32(data, 96);
    // The types must be accepted first, because their count gives the offset of the id-nos. For 2
    // types and 3 id-nos a length of 204 passes and 203 fails. On failure the times and paging in
    // c are already overwritten, so c must not be used then.
    return GetTypes(data, length, 100, types, &c->types) &&
           GetIdNos(data, length, 100 + 4 * size_t{types}, devices, &c->idNos);
}

bool ParseAckAlarmQueryRequest(const uint8_t* data, size_t length, QueryConditions* c)
{
    if (length < 120)
        return false;
    const uint32_t devices = GetU32(data, 52);
    const uint32_t types = GetU32(data, 56);
    c->selection = GetU32(data, 60);
    c->begin = GetTime(data, 64);
    c->end = GetTime(data, 80);
    c->page = GetU32(data, 96);
    c->pageSize = GetU32(data, 100);
    // Same order as for the alarm request, with the lists starting at 120.
    return GetTypes(data, length, 120, types, &c->types) &&
           GetIdNos(data, length, 120 + 4 * size_t{types}, devices, &c->idNos);
}

bool ParseOtherNomalQueryRequest(const uint8_t* data, size_t length, uint32_t kind, QueryConditions* c)
{
    const OtherNomalKind* entry = FindOtherNomalKind(kind);
    if (!entry)
        return false;
    const size_t idNoOffset = OtherNomalIdNoOffset(entry->layout);
    // The minimum depends on the layout: 96, 100 or 108 bytes. It also covers the reads in the
    // switch below.
    if (length < idNoOffset)
        return false;
    const uint32_t devices = GetU32(data, 52);
    c->begin = GetTime(data, 56);
    c->end = GetTime(data, 72);
    // Sets only the fields this layout carries; value and userLog otherwise keep what the caller
    // had in them.
    switch (entry->layout) {
    case OtherNomalLayout::Plain:
        c->page = GetU32(data, 88);
        c->pageSize = GetU32(data, 92);
        break;
    case OtherNomalLayout::WithValue:
        c->value = GetU32(data, 88);
        c->page = GetU32(data, 92);
        c->pageSize = GetU32(data, 96);
        break;
    case OtherNomalLayout::UserLog:
        // Undoes the wire order 3, 1, 2, so that userLog[0] is value 1 again.
        c->userLog[2] = GetU32(data, 88);
        c->userLog[0] = GetU32(data, 92);
        c->userLog[1] = GetU32(data, 96);
        c->page = GetU32(data, 100);
        c->pageSize = GetU32(data, 104);
        break;
    }
    return GetIdNos(data, length, idNoOffset, devices, &c->idNos);
}

bool ParseTrackQueryRequest(const uint8_t* data, size_t length, TrackConditions* c)
{
    // A longer request is accepted and its surplus bytes are ignored.
    if (length < kTrackRequestBytes)
        return false;
    c->idNo = GetText(data, 52, kIdNoBytes);
    c->begin = GetTime(data, 84);
    c->end = GetTime(data, 100);
    c->first = GetU32(data, 116);
    c->second = GetU32(data, 120);
    c->third = GetU16(data, 124);
    c->fourth = data[126];
    return true;
}

bool ParseServerSearchRequest(const uint8_t* data, size_t length, ServerSearchConditions* c)
{
    // The fixed size covers every read below, since this request carries no counts.
    if (length < kServerSearchRequestBytes)
        return false;
    c->selector = GetU32(data, 52);
    c->idNo = GetText(data, 56, kIdNoBytes);
    c->channel = GetU32(data, 88);
    c->recordType = GetU32(data, 92);
    c->begin = GetTime(data, 96);
    c->end = GetTime(data, 112);
    return true;
}
