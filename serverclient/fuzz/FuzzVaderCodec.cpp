// Fuzz entry. The first byte picks what reads the rest of the input.
// Below 0x40: the rest is a TCP stream for the frame splitter and the
// reply assembler and a datagram for the login and reply checks; the byte
// picks the chunk size, so frames and headers fall across chunk
// boundaries. From 0x40 on: one parser of what the client reads from a
// server or a file (FuzzParsers.h), by (byte - 0x40) modulo their number.
#include "protocol/CAVParse.h"
#include "protocol/LoginPackets.h"
#include "protocol/ReplyCheck.h"
#include "serverclient/fuzz/FuzzParsers.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

void SplitFrames(const uint8_t* data, size_t size, size_t chunk)
{
    CAVParse parse(512);
    size_t frames = 0;
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        parse.Append(data + at, n);
        CAVParse::Frame frame;
        while (parse.NextFrame(&frame)) {
            // Every byte of a frame handed out must lie inside the buffer.
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < frame.length; ++i)
                sum = sum + frame.data[i];
            parse.Consume(&frame);
            ++frames;
        }
        parse.Compact();
    }
    (void)frames;
}

void AssembleReply(const uint8_t* data, size_t size, size_t chunk)
{
    CReplyAssembler assembler(static_cast<uint16_t>(size > 3 ? data[2] | data[3] << 8 : 0), 4096);
    for (size_t at = 0; at < size && assembler.State() == ReplyState::NeedMore; at += chunk)
        assembler.Feed(data + at, size - at < chunk ? size - at : chunk);
    assembler.TakeBody();
}

void CheckDatagram(const uint8_t* data, size_t size)
{
    uint8_t result;
    std::vector<uint8_t> body;
    CheckUdpReply(data, size, kLoginReply, &result, &body);
    LoginReply reply;
    ParseLoginReply(data, size, &reply);
    _IDNPacketHeader header;
    LoginRequestFields fields;
    ParseLoginRequest(data, size, &header, &fields);
}

using Parser = void (*)(const uint8_t* data, size_t size);
constexpr Parser kParsers[] = {
    FuzzCommandReply, FuzzConfigReply,      FuzzStatusReply,  FuzzAlarmRow,     FuzzQueryRequest,     FuzzQueryRows,
    FuzzDataFrames,   FuzzEntriesAndBlocks, FuzzUpgradeImage, FuzzSubscription, FuzzPlaybackUserData,
};
constexpr uint8_t kFirstParserByte = 0x40;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] >= kFirstParserByte) {
        kParsers[(data[0] - kFirstParserByte) % std::size(kParsers)](data + 1, size - 1);
        return 0;
    }
    const size_t chunk = 1 + data[0] % 64;
    SplitFrames(data + 1, size - 1, chunk);
    AssembleReply(data + 1, size - 1, chunk);
    CheckDatagram(data + 1, size - 1);
    return 0;
}
