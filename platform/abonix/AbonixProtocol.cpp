/*
 * Builds and reads the bytes of the subscription protocol and keeps no state. The request builders
 * lay out a count and raw device entries, which BuildPacket wraps in a packet;
 * ParseSubscribeEntries turns such entries back into texts. Pushed records travel as a 16-byte
 * frame header followed by the payload.
 */
#include "platform/abonix/AbonixProtocol.h"

#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"

#include <cstring>

namespace {
// The count fills the last four header bytes: offset 4 of 8, or offset 0 of 4. With a count of 0
// the entries may be null.
std::vector<uint8_t> WithCount(const void* entries, uint32_t count, size_t headerBytes)
{
    std::vector<uint8_t> body(headerBytes + size_t{count} * kSubscribeEntryBytes, 0);
    memcpy(body.data() + headerBytes - 4, &count, 4);
    if (count)
        memcpy(body.data() + headerBytes, entries, size_t{count} * kSubscribeEntryBytes);
    return body;
}
} // namespace

std::vector<uint8_t> BuildSubscribeRequest(const char* sessionId, uint32_t kind, const void* entries, uint32_t count)
{
    std::vector<uint8_t> body = WithCount(entries, count, 8);
    memcpy(body.data(), &kind, 4); // u32 kind, then u32 count
    return BuildPacket(kSubscribeMainType, kSubscribeRequest, sessionId, 0, 0, body.data(), body.size());
}

std::vector<uint8_t> BuildSetDevicesRequest(const char* sessionId, const void* entries, uint32_t count)
{
    const std::vector<uint8_t> body = WithCount(entries, count, 4);
    return BuildPacket(kSubscribeMainType, kSubscribeSetDevices, sessionId, 0, 0, body.data(), body.size());
}

std::vector<uint8_t> BuildSubscribeKeepAlive(const char* sessionId)
{
    return BuildPacket(kSubscribeMainType, kSubscribeKeepAlive, sessionId, 0, 0, nullptr, 0);
}

bool ParseSubscribeEntries(const void* entries, size_t length, std::vector<std::string>* idNos)
{
    idNos->clear();
    const auto* bytes = static_cast<const uint8_t*>(entries);
    if (!bytes || length < 4)
        return false;
    uint32_t count;
    memcpy(&count, bytes, 4);
    // Multiplied in 64 bits: a count of 0x40000000 times 36 would wrap to 0 in 32 bits and pass.
    if (uint64_t{count} * kSubscribeEntryBytes > length - 4)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const char* field = reinterpret_cast<const char*>(bytes + 4 + size_t{i} * kSubscribeEntryBytes);
        // A field without a terminator gives all 32 bytes and never runs into the next entry.
        idNos->emplace_back(field, strnlen(field, 32));
    }
    return true;
}

std::vector<uint8_t> BuildSubscribeFrame(uint32_t kind, uint32_t value, const void* payload, size_t length)
{
    if (length > kSubscribeMaxPayload)
        return {};
    std::vector<uint8_t> frame(16 + length);
    BuildDataFrame(frame.data(), static_cast<uint32_t>(length), value, kind);
    if (length)
        memcpy(frame.data() + 16, payload, length);
    return frame;
}
