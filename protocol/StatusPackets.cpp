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

bool WidenStatusReply(const void* body, size_t length, uint32_t count, std::vector<uint8_t>* block)
{
    block->clear();
    if (!body || count == 0 || length != size_t{count} * (kStatusRowBytes + 1))
        return false;
    const auto* rows = static_cast<const uint8_t*>(body);
    const uint8_t* flags = rows + size_t{count} * kStatusRowBytes;
    block->assign(size_t{count} * (kVehicleRunningBytes + 1), 0);
    for (uint32_t i = 0; i < count; ++i)
        memcpy(block->data() + size_t{i} * kVehicleRunningBytes, rows + size_t{i} * kStatusRowBytes, kStatusRowBytes);
    memcpy(block->data() + size_t{count} * kVehicleRunningBytes, flags, count);
    return true;
}

bool IsWholeOnlineReply(size_t length, uint32_t count)
{
    return count > 0 && length == size_t{count} * kVehicleOnlineBytes;
}

std::vector<uint8_t> BuildStatusReply(const std::vector<uint8_t>& rows, const std::vector<uint8_t>& flags)
{
    std::vector<uint8_t> out(rows);
    out.insert(out.end(), flags.begin(), flags.end());
    return out;
}
