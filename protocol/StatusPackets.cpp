#include "protocol/StatusPackets.h"

#include "protocol/ConfigPackets.h"

#include <cstring>

std::vector<uint8_t> BuildPollRequest(const void* idNos, uint32_t count)
{
    std::vector<uint8_t> out(kPollRequestHeaderBytes + size_t{count} * kIdNoBytes, 0);
    memcpy(out.data(), &count, 4); // u32 count, then u32 0
    if (count)
        memcpy(out.data() + kPollRequestHeaderBytes, idNos, size_t{count} * kIdNoBytes);
    return out;
}

bool ParsePollRequest(const void* body, size_t length, std::vector<std::string>* idNos)
{
    return ParseIdNoList(body, length, kPollRequestHeaderBytes, idNos);
}

bool WidenStatusReply(const void* body, size_t length, uint32_t count, StatusBlock* block)
{
    if (!body || count == 0 || length != size_t{count} * (kStatusRowBytes + 1)) {
        block->clear();
        return false;
    }
    const auto* rows = static_cast<const uint8_t*>(body);
    const uint8_t* flags = rows + size_t{count} * kStatusRowBytes;
    // Every byte is written once, the row then its zero tail: a block kept
    // by the caller from the last reply (megabytes at 100,000 devices) is
    // neither cleared first nor given fresh pages, and a new one is not
    // zeroed before it is written.
    block->resize(size_t{count} * (kVehicleRunningBytes + 1));
    uint8_t* out = block->data();
    for (uint32_t i = 0; i < count; ++i, out += kVehicleRunningBytes) {
        memcpy(out, rows + size_t{i} * kStatusRowBytes, kStatusRowBytes);
        memset(out + kStatusRowBytes, 0, kVehicleRunningBytes - kStatusRowBytes);
    }
    memcpy(out, flags, count);
    return true;
}

bool IsWholeOnlineReply(size_t length, uint32_t count)
{
    return count > 0 && length == size_t{count} * kVehicleOnlineBytes;
}
