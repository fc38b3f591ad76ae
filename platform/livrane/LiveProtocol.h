// The live-media protocol between our live-media library and the simulator
// (PROTOCOL.md): the requests on the central-server envelope and the
// "$$$$$$dc" stream packets that carry the frames.
//
// Pure byte functions and one stream-packet parser; shared by the library
// and the simulator. No state beyond the parser's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t kLiveMainType = 7;

enum LiveCommand : uint16_t {
    kLiveOpen = 1,           // client: 48-byte open body
    kLiveOpenReply = 2,      // server: result byte 0 accepted, 1 refused, 2 offline
    kLiveEnableAudio = 3,    // client: u32 1
    kLiveKeepAlive = 5,      // client: no body
    kSnapshotOpen = 15,      // client: 40-byte snapshot body
    kSnapshotOpenReply = 16, // server: result byte as for kLiveOpenReply
    kVoiceMonitorOpen = 11,  // client: 40-byte voice body
    kVoiceMonitorReply = 12, // server: result byte as for kLiveOpenReply
    kTalkbackOpen = 13,      // client: 40-byte voice body
    kTalkbackReply = 14,     // server: result byte as for kLiveOpenReply
};

// The channel that names the device's own microphone in a voice open.
constexpr uint32_t kDeviceMicrophoneChannel = 98;

enum LiveOpenResult : uint8_t {
    kLiveAccepted = 0,
    kLiveRefused = 1,
    kLiveOffline = 2,
};

enum StreamPacketType : uint16_t {
    kStreamMedia = 0x6001,
    kStreamKeepAlive = 0x6002,
    kStreamEnd = 0x6003,
    kStreamSnapshotPiece = 0x6004, // {u32 file offset, u32 n} then n bytes of the picture file
};

// The end status of a complete snapshot.
constexpr int32_t kSnapshotDone = -12;
// A snapshot piece's data follows its 8-byte head at offset 28.
constexpr size_t kSnapshotPieceOffset = 28;

constexpr char kStreamMagic[8] = {'$', '$', '$', '$', '$', '$', 'd', 'c'};
constexpr size_t kStreamHeadBytes = 20;   // magic, L, type, 0, sequence
constexpr size_t kStreamFrameOffset = 36; // after the 16-byte frame head
constexpr uint32_t kMaxLiveFrameBytes = 409600;
constexpr uint32_t kMaxStreamL = kMaxLiveFrameBytes + 20;

struct LiveOpenRequest {
    std::string idNo; // at most 31 bytes go on the wire
    uint32_t channel = 0;
    uint32_t stream = 0; // 0 main, 1 sub
    uint32_t mode = 0;   // connection mode
    uint32_t reserved = 1;
};

std::vector<uint8_t> BuildLiveOpenRequest(const char* sessionId, uint8_t linkType, const LiveOpenRequest& request);
std::vector<uint8_t> BuildLiveEnableAudio(const char* sessionId);
std::vector<uint8_t> BuildLiveKeepAlive(const char* sessionId);
struct SnapshotOpenRequest {
    std::string idNo; // at most 31 bytes go on the wire
    uint32_t channel = 0;
};
std::vector<uint8_t> BuildSnapshotOpenRequest(const char* sessionId, uint8_t linkType,
                                              const SnapshotOpenRequest& request);
// The server side: false when the body is not 40 bytes.
bool ParseSnapshotOpenRequest(const uint8_t* body, size_t length, SnapshotOpenRequest* out);
// One piece of a snapshot's file at a file offset.
void BuildSnapshotPiece(uint32_t sequence, uint32_t offset, const void* data, uint32_t length,
                        std::vector<uint8_t>* out);
// A voice monitoring (kVoiceMonitorOpen) or talk-back (kTalkbackOpen) open.
struct VoiceOpenRequest {
    std::string idNo; // at most 31 bytes go on the wire
    uint32_t channel = 0;
};
std::vector<uint8_t> BuildVoiceOpenRequest(uint16_t command, const char* sessionId, uint8_t linkType,
                                           const VoiceOpenRequest& request);
// The server side: false when the body is not 40 bytes.
bool ParseVoiceOpenRequest(const uint8_t* body, size_t length, VoiceOpenRequest* out);
// The server side: false when the body is not 48 bytes.
bool ParseLiveOpenRequest(const uint8_t* body, size_t length, LiveOpenRequest* out);

// One media packet: head, frame head and data. Writes into out (resized).
void BuildMediaPacket(uint32_t sequence, uint32_t tag, uint64_t timeUs, const void* data, uint32_t length,
                      std::vector<uint8_t>* out);
// A keep-alive or end packet (u32 body).
std::vector<uint8_t> BuildSmallStreamPacket(uint16_t type, uint32_t sequence, int32_t value);

// Cuts stream packets out of a TCP byte stream, in place.
//
// The owner receives straight into WriteSpace, calls Commit with the
// bytes it got, then loops Next until it yields nothing. A packet's
// pointers stay valid until the next Commit or Reset. A packet with an
// impossible L, or a media packet whose frame does not fit its L or is
// longer than kMaxLiveFrameBytes, is never read: one byte is skipped and
// the search goes on (counted in Dropped). Bytes before a magic are
// skipped.
//
// Threads: one owner thread.
class CStreamPacketParser {
public:
    struct Packet {
        uint16_t type = 0;
        uint32_t sequence = 0;
        const uint8_t* body = nullptr; // at offset 20
        uint32_t bodyLength = 0;       // L - 4
        // Media packets: the frame.
        uint32_t tag = 0;
        uint32_t timeLow = 0, timeHigh = 0;
        const uint8_t* frame = nullptr;
        uint32_t frameLength = 0;
    };

    // The buffer holds the largest packet and a receive chunk.
    static constexpr size_t kCapacity = kMaxStreamL + 16 + 65536;

    CStreamPacketParser();
    void Reset();
    uint8_t* WriteSpace();
    size_t WriteSpaceBytes() const;
    void Commit(size_t bytes);
    // Convenience for tests and small inputs: copies as much as fits and
    // returns the bytes taken.
    size_t Append(const void* data, size_t length);
    bool Next(Packet* packet);

    uint64_t Dropped() const { return m_dropped; }
    size_t Held() const { return m_used - m_read; }

private:
    void Compact();

    std::vector<uint8_t> m_buffer;
    size_t m_used = 0; // bytes held
    size_t m_read = 0; // bytes consumed
    uint64_t m_dropped = 0;
};
