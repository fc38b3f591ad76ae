/*
 * Builds and parses what travels on a live connection: command packets with fixed bodies, made
 * through BuildPacket, and stream packets that begin with kStreamMagic. A stream packet holds its
 * length L at offset 8, the type at 12, the sequence at 16 and its body from 20; L counts from the
 * sequence on, so the packet is L + 16 bytes long. CStreamPacketParser takes bytes in through
 * WriteSpace and Commit, or through Append, and gives packets back from Next, which is called
 * until it returns false.
 */
#include "platform/livrane/LiveProtocol.h"

#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "protocol/WireBytes.h"

#include <algorithm>
#include <cstring>

namespace {
// The 32-byte id and four 32-bit numbers.
constexpr size_t kOpenBodyBytes = 48;
// The 32-byte id and two 32-bit numbers; voice requests use the same layout.
constexpr size_t kSnapshotBodyBytes = 40;
} // namespace

std::vector<uint8_t> BuildLiveOpenRequest(const char* sessionId, uint8_t linkType, const LiveOpenRequest& request)
{
    uint8_t body[kOpenBodyBytes] = {};
    PutText(body, 0, request.idNo, 32); // char[32] id-no
    PutU32(body, 32, request.channel);
    PutU32(body, 36, request.stream);
    PutU32(body, 40, request.mode);
    PutU32(body, 44, request.reserved);
    return BuildPacket(kLiveMainType, kLiveOpen, sessionId, 0, linkType, body, sizeof(body));
}

std::vector<uint8_t> BuildLiveEnableAudio(const char* sessionId)
{
    uint8_t body[4];
    PutU32(body, 0, 1);
    return BuildPacket(kLiveMainType, kLiveEnableAudio, sessionId, 0, 0, body, sizeof(body));
}

std::vector<uint8_t> BuildLiveKeepAlive(const char* sessionId)
{
    return BuildPacket(kLiveMainType, kLiveKeepAlive, sessionId, 0, 0, nullptr, 0);
}

// Takes only a body of exactly 48 bytes; otherwise *out is left as it was.
bool ParseLiveOpenRequest(const uint8_t* body, size_t length, LiveOpenRequest* out)
{
    if (!body || length != kOpenBodyBytes)
        return false;
    out->idNo = GetText(body, 0, 32);
    out->channel = GetU32(body, 32);
    out->stream = GetU32(body, 36);
    out->mode = GetU32(body, 40);
    out->reserved = GetU32(body, 44);
    return true;
}

std::vector<uint8_t> BuildSnapshotOpenRequest(const char* sessionId, uint8_t linkType,
                                              const SnapshotOpenRequest& request)
{
    uint8_t body[kSnapshotBodyBytes] = {};
    PutText(body, 0, request.idNo, 32); // char[32] id-no
    PutU32(body, 32, request.channel);
    PutU32(body, 36, 0); // reserved
    return BuildPacket(kLiveMainType, kSnapshotOpen, sessionId, 0, linkType, body, sizeof(body));
}

bool ParseSnapshotOpenRequest(const uint8_t* body, size_t length, SnapshotOpenRequest* out)
{
    if (!body || length != kSnapshotBodyBytes)
        return false;
    out->idNo = GetText(body, 0, 32);
    out->channel = GetU32(body, 32);
    return true;
}

std::vector<uint8_t> BuildVoiceOpenRequest(uint16_t command, const char* sessionId, uint8_t linkType,
                                           const VoiceOpenRequest& request)
{
    uint8_t body[kSnapshotBodyBytes] = {};
    PutText(body, 0, request.idNo, 32); // char[32] id-no
    PutU32(body, 32, request.channel);
    PutU32(body, 36, 0); // reserved
    return BuildPacket(kLiveMainType, command, sessionId, 0, linkType, body, sizeof(body));
}

bool ParseVoiceOpenRequest(const uint8_t* body, size_t length, VoiceOpenRequest* out)
{
    if (!body || length != kSnapshotBodyBytes)
        return false;
    out->idNo = GetText(body, 0, 32);
    out->channel = GetU32(body, 32);
    return true;
}

// A piece of 100 bytes has L 112 and makes a packet of 128 bytes. The old content of *out is
// replaced, so one buffer can serve many pieces.
void BuildSnapshotPiece(uint32_t sequence, uint32_t offset, const void* data, uint32_t length,
                        std::vector<uint8_t>* out)
{
    out->assign(kSnapshotPieceOffset + length, 0);
    uint8_t* p = out->data();
    memcpy(p, kStreamMagic, 8);
    PutU32(p, 8, length + 12); // L: sequence, piece head, data
    PutU16(p, 12, kStreamSnapshotPiece);
    PutU32(p, 16, sequence);
    PutU32(p, 20, offset);
    PutU32(p, 24, length);
    if (length)
        memcpy(p + kSnapshotPieceOffset, data, length);
}

// A frame of 100 bytes has L 120, which is 4 for the sequence, 16 for the frame head and the data;
// the packet is 136 bytes long.
void BuildMediaPacket(uint32_t sequence, uint32_t tag, uint64_t timeUs, const void* data, uint32_t length,
                      std::vector<uint8_t>* out)
{
    out->assign(kStreamFrameOffset + length, 0);
    uint8_t* p = out->data();
    memcpy(p, kStreamMagic, 8);
    PutU32(p, 8, length + 20);   // L
    PutU16(p, 12, kStreamMedia); // type
    PutU32(p, 16, sequence);
    PutU32(p, 20, tag); // frame head: tag, length, time low, time high
    PutU32(p, 24, length);
    PutU32(p, 28, static_cast<uint32_t>(timeUs));
    PutU32(p, 32, static_cast<uint32_t>(timeUs >> 32));
    if (length)
        memcpy(p + kStreamFrameOffset, data, length);
}

std::vector<uint8_t> BuildSmallStreamPacket(uint16_t type, uint32_t sequence, int32_t value)
{
    std::vector<uint8_t> packet(24, 0);
    memcpy(packet.data(), kStreamMagic, 8);
    // L covers the sequence and the value, 4 bytes each, so the packet has 8 + 16 = 24 bytes.
    PutU32(packet.data(), 8, 8);
    PutU16(packet.data(), 12, type);
    PutU32(packet.data(), 16, sequence);
    PutU32(packet.data(), 20, static_cast<uint32_t>(value));
    return packet;
}

// ---- CStreamPacketParser ---------------------------------------------------

CStreamPacketParser::CStreamPacketParser() : m_buffer(kCapacity) {}

// Forgets the buffered bytes; the count in m_dropped goes on.
void CStreamPacketParser::Reset()
{
    m_used = 0;
    m_read = 0;
}

// Moves the unread bytes to the front, with memmove because the two areas may overlap. A Packet
// from Next points into this buffer, so its pointers are wrong after a move.
void CStreamPacketParser::Compact()
{
    if (m_read == 0)
        return;
    memmove(m_buffer.data(), m_buffer.data() + m_read, m_used - m_read);
    m_used -= m_read;
    m_read = 0;
}

uint8_t* CStreamPacketParser::WriteSpace()
{
    Compact();
    return m_buffer.data() + m_used;
}

// Counts read bytes as free, so the answer is the same before and after Compact: size 1000, used
// 300 and read 100 give 800 both ways.
size_t CStreamPacketParser::WriteSpaceBytes() const
{
    return m_buffer.size() - (m_used - m_read);
}

void CStreamPacketParser::Commit(size_t bytes)
{
    m_used = std::min(m_used + bytes, m_buffer.size());
}

// Takes only what fits and returns that number; the caller must offer the rest again after Next
// has freed space.
size_t CStreamPacketParser::Append(const void* data, size_t length)
{
    uint8_t* space = WriteSpace();
    const size_t n = std::min(length, m_buffer.size() - m_used);
    memcpy(space, data, n);
    Commit(n);
    return n;
}

// Returns one whole packet and moves m_read past it, or false when more bytes are needed. The
// packet's pointers hold until the next WriteSpace or Append.
bool CStreamPacketParser::Next(Packet* packet)
{
    const uint8_t* base = m_buffer.data();
    while (m_used - m_read >= 8) {
        // The next magic; keep a tail that may be the start of one.
        const uint8_t* found =
            std::search(base + m_read, base + m_used, std::begin(kStreamMagic), std::end(kStreamMagic));
        if (found == base + m_used) {
            // The last 7 bytes may begin an 8-byte magic: of 20 unread bytes, 13 are skipped.
            m_read = m_used - 7;
            return false;
        }
        const size_t p = static_cast<size_t>(found - base);
        m_read = p;
        if (m_used - p < kStreamHeadBytes)
            return false;
        const uint32_t l = GetU32(base, p + 8);
        // Checked before waiting for the rest, or a false length would hold up the stream. The
        // search resumes one byte on, since a real packet may start inside the false one.
        if (l < 8 || l > kMaxStreamL) {
            ++m_dropped; // no real packet has this length: resync
            m_read = p + 1;
            continue;
        }
        const size_t total = size_t{l} + 16;
        if (m_used - p < total)
            return false; // the rest has not arrived
        const uint16_t type = GetU16(base, p + 12);
        if (type == kStreamMedia) {
            const uint32_t n = l >= 20 ? GetU32(base, p + 24) : 0;
            // n is limited before 20 is added to it, so a huge n cannot wrap round and pass. L may
            // exceed n + 20; the extra bytes are skipped with the packet.
            if (l < 20 || n > kMaxLiveFrameBytes || l < n + 20) {
                ++m_dropped; // the frame does not fit its packet: resync
                m_read = p + 1;
                continue;
            }
            packet->tag = GetU32(base, p + 20);
            packet->frameLength = n;
            packet->timeLow = GetU32(base, p + 28);
            packet->timeHigh = GetU32(base, p + 32);
            packet->frame = base + p + kStreamFrameOffset;
        } else {
            packet->tag = 0;
            packet->frameLength = 0;
            packet->timeLow = packet->timeHigh = 0;
            packet->frame = nullptr;
        }
        packet->type = type;
        packet->sequence = GetU32(base, p + 16);
        packet->body = base + p + kStreamHeadBytes;
        // L without the sequence: L 8 leaves a body of 4 bytes.
        packet->bodyLength = l - 4;
        m_read = p + total;
        return true;
    }
    return false;
}
