// Checks of replies before anything is copied out of them.
//
// A TCP reply is a 52-byte header whose totalLength covers the body that
// follows, arriving in chunks. CReplyAssembler collects them and refuses a
// totalLength below 52 or above the limit, a wrong reply command and bytes
// beyond totalLength. A UDP reply is one datagram that must pass
// IsValidPacket and carry the expected command.
//
// Pure byte functions: no sockets, no state beyond the assembler itself.
#pragma once

#include "protocol/PacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest reply body accepted on a TCP exchange unless the request
// allows more (the device list of a large fleet: ConfigPackets.h).
constexpr size_t kMaxReplyBodyBytes = 64u * 1024 * 1024;

// Builds one packet: header (totalLength = 52 + bodyLength) then body.
std::vector<uint8_t> BuildPacket(uint8_t mainType, uint16_t command, const char* sessionId, uint16_t sequence,
                                 uint8_t extra, const void* body, size_t bodyLength);

enum class ReplyState { NeedMore, Complete, Failed };

// Takes a reply's body as it arrives, in place of the assembler keeping it:
// the complete header (its totalLength announces the body), then the next
// bytes. Returning false fails the reply.
class IReplyBodySink {
public:
    virtual ~IReplyBodySink() = default;
    virtual bool OnBody(const _IDNPacketHeader& header, const uint8_t* data, size_t length) = 0;
};

class CReplyAssembler {
public:
    explicit CReplyAssembler(uint16_t replyCommand, size_t maxBodyBytes = kMaxReplyBodyBytes);

    // Whether a complete header announced a body above the limit (the
    // reply is refused for its size, not for its bytes).
    bool TooLarge() const { return m_tooLarge; }

    // With a sink, the body goes to it as it arrives and is not kept
    // (TakeBody gives nothing); set before the first chunk.
    void SetBodySink(IReplyBodySink* sink) { m_sink = sink; }
    // Memory the body is written into (its bytes dropped, its capacity
    // kept), so one who polls keeps the pages; set before the first chunk.
    // The announced length is bounded as ever before any of it is used.
    void SetBodyStorage(std::vector<uint8_t> storage)
    {
        m_body = std::move(storage);
        m_body.clear();
    }

    // Takes the next chunk of the byte stream. Once Complete or Failed, any
    // further chunk fails the reply (surplus bytes).
    ReplyState Feed(const void* data, size_t length);
    ReplyState State() const { return m_state; }
    uint8_t Result() const { return m_header.result; }
    const _IDNPacketHeader& Header() const { return m_header; }
    // The body once Complete (without a sink); empty otherwise.
    std::vector<uint8_t> TakeBody();

private:
    ReplyState Fail();

    uint16_t m_replyCommand;
    size_t m_maxBodyBytes;
    ReplyState m_state = ReplyState::NeedMore;
    uint8_t m_headerBytes[kPacketHeaderBytes];
    size_t m_headerUsed = 0;
    _IDNPacketHeader m_header{};
    size_t m_bodyLength = 0; // expected, once the header is complete
    bool m_tooLarge = false;
    IReplyBodySink* m_sink = nullptr;
    size_t m_bodyUsed = 0; // body bytes taken so far
    std::vector<uint8_t> m_body;
};

// One datagram as a reply: valid packet with the expected command. On
// success the result byte and a copy of the body are returned.
bool CheckUdpReply(const void* data, size_t length, uint16_t replyCommand, uint8_t* result, std::vector<uint8_t>* body);
