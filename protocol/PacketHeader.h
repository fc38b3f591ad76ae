// The two envelopes of the central-server protocol.
//
// A request or reply is a 52-byte control header (_IDNPacketHeader) and a
// body, sent as one UDP datagram or as a byte run on a TCP connection. On an
// open TCP data connection both sides exchange frames opened by the 8-byte
// _IDNFrameHeader with the magic "@@@dc". Every integer on the wire is
// little-endian; texts are 8-bit, NUL-padded in fixed fields.
//
// Everything here is a pure function of its arguments and keeps no state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "wire records are copied as little-endian structures");

#pragma pack(push, 1)
struct _IDNPacketHeader {
    uint8_t version;      // always 6
    uint8_t mainType;     // 1 login, 2 devices, 3 data servers, 4 queries, 6 configuration
    uint16_t command;     // request or reply command within the main type
    uint32_t totalLength; // header plus body, in bytes
    char sessionId[36];   // session id of the login, not necessarily terminated
    uint8_t terminator;   // 0
    uint8_t result;       // 0 in requests; the server's result byte in replies
    uint16_t sequence;    // request counter or command sequence number
    uint8_t extra;        // link address type in login and addressing requests
    uint8_t reserved[3];  // 0
};

struct _IDNFrameHeader {
    char magic[5];        // "@@@dc"
    uint8_t typeByte;     // 0x40 | frame type (low six bits)
    uint16_t frameLength; // whole frame, these 8 bytes included
};
#pragma pack(pop)
static_assert(sizeof(_IDNPacketHeader) == 52);
static_assert(sizeof(_IDNFrameHeader) == 8);

constexpr uint8_t kPacketVersion = 6;
constexpr size_t kPacketHeaderBytes = 52;
constexpr size_t kFrameHeaderBytes = 8;
// One datagram or TCP chunk of an exchange.
constexpr size_t kPacketBufferBytes = 1460;
// A device's identity number (id-no) field in requests and records.
constexpr size_t kIdNoBytes = 32;

enum MainType : uint8_t {
    kMainLogin = 1,
    kMainDevice = 2,
    kMainDataServer = 3,
    kMainQuery = 4,
    kMainConfig = 6,
};

enum FrameType : uint8_t {
    kFrameKeepAlive = 6,
    kFrameStop = 8,
    kFrameEnd = 14,
    kFrameError = 15,
    kFrameData = 16,
    kFrameUploadResult = 18,
    kFrameResultCode = 19,
    kFrameProgress = 20,
    kFramePlaybackRecord = 21,
    kFramePlaybackControl = 22,
};

// Every frame type the protocol knows, in one list for dispatch and tests.
constexpr FrameType kAllFrameTypes[] = {
    kFrameKeepAlive,    kFrameStop,       kFrameEnd,      kFrameError,          kFrameData,
    kFrameUploadResult, kFrameResultCode, kFrameProgress, kFramePlaybackRecord, kFramePlaybackControl,
};

constexpr size_t kDataSubHeaderBytes = 8; // {u32 value, u32 kind}
constexpr size_t kPlaybackSubHeaderBytes = 48;
constexpr size_t kUploadResultBytes = 268;

// Writes version 6 and the given values into a zeroed header. With a
// session id, at most 36 characters are copied (the rest of the field
// zeroed) and offset 44 is 0; without one only its first byte is zeroed.
// The result byte is always 0.
void BuildPacketHeader(_IDNPacketHeader* header, uint8_t mainType, uint16_t command, uint32_t totalLength,
                       const char* sessionId, uint16_t sequence, uint8_t extra);

// True when the bytes hold a header of version 6 whose totalLength equals
// the number of bytes received.
bool IsValidPacket(const void* data, size_t receivedLength);
// True when the header's command is the expected reply command.
bool IsReplyTo(const _IDNPacketHeader* header, uint16_t command);

// Reads a header from raw bytes (no alignment needed); false when fewer
// than 52 bytes are given.
bool ReadPacketHeader(const void* data, size_t length, _IDNPacketHeader* out);

// Frame helpers write into a buffer of at least frameLength bytes.
void BuildFrameHeader(void* frame, uint8_t type, uint16_t frameLength);
// Frame header of type Data with length payloadLength + 16 and the
// sub-header {value, kind}. Returns the frame length; the payload is the
// caller's to copy behind the 16 bytes.
uint32_t BuildDataFrame(void* frame, uint32_t payloadLength, uint32_t value, uint32_t kind);

// The interface error code of a server result byte; unknown bytes give 9.
int MapServerResult(uint8_t resultByte);
