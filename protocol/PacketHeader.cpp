/*
 * Turns header values into wire bytes and back by copying packed structures, and translates server
 * result bytes through a table built at compile time. IsValidPacket reads through
 * ReadPacketHeader, so both share one length check. BuildDataFrame puts its sub-header behind what
 * BuildFrameHeader writes. The builders write headers only; bodies and payloads are left to the
 * caller.
 */
#include "protocol/PacketHeader.h"

#include <array>
#include <cstring>

void BuildPacketHeader(_IDNPacketHeader* header, uint8_t mainType, uint16_t command, uint32_t totalLength,
                       const char* sessionId, uint16_t sequence, uint8_t extra)
{
    header->version = kPacketVersion;
    header->mainType = mainType;
    header->command = command;
    header->totalLength = totalLength;
    if (sessionId) {
        // The id fills up to all 36 bytes; the terminator byte follows it.
        const size_t length = strnlen(sessionId, sizeof(header->sessionId));
        memcpy(header->sessionId, sessionId, length);
        memset(header->sessionId + length, 0, sizeof(header->sessionId) - length);
        header->terminator = 0;
    } else {
        // The other 35 id bytes and the terminator keep the caller's values, hence the need for a
        // zeroed header.
        header->sessionId[0] = 0;
    }
    // A reply builder has to set its result after this call, as BuildLoginReply does.
    header->result = 0;
    header->sequence = sequence;
    header->extra = extra;
}

bool ReadPacketHeader(const void* data, size_t length, _IDNPacketHeader* out)
{
    if (!data || length < kPacketHeaderBytes)
        return false;
    memcpy(out, data, kPacketHeaderBytes);
    return true;
}

bool IsValidPacket(const void* data, size_t receivedLength)
{
    _IDNPacketHeader header;
    // On failure the local header is still uninitialized, so it must not be looked at.
    if (!ReadPacketHeader(data, receivedLength, &header))
        return false;
    // The lengths must be equal: a packet announcing 472 bytes is refused at 471 and at 473.
    return header.version == kPacketVersion && header.totalLength == receivedLength;
}

bool IsReplyTo(const _IDNPacketHeader* header, uint16_t command)
{
    // Compares the command alone; the same number under another main type also matches, so the
    // main type is the caller's to check.
    return header && header->command == command;
}

void BuildFrameHeader(void* frame, uint8_t type, uint16_t frameLength)
{
    _IDNFrameHeader head;
    memcpy(head.magic, "@@@dc", 5);
    // Type 16 (data) becomes 0x50; the mask keeps the type out of the two top bits.
    head.typeByte = static_cast<uint8_t>(0x40 | (type & 0x3F));
    head.frameLength = frameLength;
    memcpy(frame, &head, sizeof(head));
}

uint32_t BuildDataFrame(void* frame, uint32_t payloadLength, uint32_t value, uint32_t kind)
{
    // A payload of 100 bytes gives 100 + 8 + 8 = 116. The u16 length field can express payloads up
    // to 65519 bytes.
    const uint32_t frameLength = payloadLength + kFrameHeaderBytes + kDataSubHeaderBytes;
    BuildFrameHeader(frame, kFrameData, static_cast<uint16_t>(frameLength));
    auto* bytes = static_cast<uint8_t*>(frame);
    memcpy(bytes + 8, &value, 4); // sub-header value (offset or row value)
    memcpy(bytes + 12, &kind, 4); // sub-header kind
    return frameLength;
}

namespace {

// Server result byte -> interface error code; every byte not listed is 9.
constexpr std::array<uint8_t, 256> MakeResultTable()
{
    std::array<uint8_t, 256> table{};
    // The default goes in first and the pairs then overwrite it, so gaps such as 22, 36 and 72 to
    // 75 keep 9.
    for (auto& code : table)
        code = 9;
    // Each pair is {server byte, error code}. Codes may repeat: 51 and 52 both give 59.
    constexpr uint8_t pairs[][2] = {
        {0, 0},   {1, 2},   {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},   {8, 10},  {9, 18},  {10, 13},
        {11, 14}, {12, 15}, {13, 16}, {14, 17}, {15, 19}, {16, 20}, {17, 23}, {18, 21}, {19, 22}, {20, 24}, {21, 25},
        {23, 26}, {24, 29}, {25, 30}, {26, 32}, {27, 33}, {28, 34}, {29, 35}, {30, 36}, {31, 37}, {32, 38}, {33, 40},
        {34, 41}, {35, 42}, {37, 43}, {38, 44}, {39, 28}, {40, 47}, {41, 46}, {42, 48}, {43, 50}, {44, 51}, {45, 52},
        {46, 54}, {47, 55}, {48, 56}, {49, 57}, {50, 58}, {51, 59}, {52, 59}, {53, 61}, {54, 62}, {55, 63}, {56, 64},
        {57, 65}, {58, 66}, {59, 67}, {60, 68}, {61, 69}, {62, 70}, {63, 71}, {64, 72}, {65, 73}, {66, 74}, {67, 75},
        {68, 76}, {69, 77}, {70, 78}, {71, 79}, {76, 83}, {77, 84}, {78, 85}, {79, 86},
    };
    for (const auto& pair : pairs)
        table[pair[0]] = pair[1];
    return table;
}

constexpr std::array<uint8_t, 256> kResultTable = MakeResultTable();

} // namespace

int MapServerResult(uint8_t resultByte)
{
    // A uint8_t cannot exceed the table's 256 entries, so no range check is needed: 8 gives 10 and
    // 200 gives 9.
    return kResultTable[resultByte];
}
