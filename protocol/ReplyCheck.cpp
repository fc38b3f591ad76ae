/*
 * Builds packets and takes replies apart again. CReplyAssembler::Feed first gathers the header,
 * across chunks if need be, checks its command and length, and then passes body bytes to the sink
 * or to its own buffer until the announced length is reached. Its state moves once from NeedMore
 * to Complete, and surplus bytes or a refusal turn it to Failed. CheckUdpReply does the same
 * checks in one step, as a datagram arrives whole.
 */
#include "protocol/ReplyCheck.h"

#include <algorithm>
#include <cstring>

std::vector<uint8_t> BuildPacket(uint8_t mainType, uint16_t command, const char* sessionId, uint16_t sequence,
                                 uint8_t extra, const void* body, size_t bodyLength)
{
    std::vector<uint8_t> packet(kPacketHeaderBytes + bodyLength, 0);
    _IDNPacketHeader header{};
    BuildPacketHeader(&header, mainType, command, static_cast<uint32_t>(packet.size()), sessionId, sequence, extra);
    memcpy(packet.data(), &header, sizeof(header));
    // An empty body may come with a null pointer, which memcpy must not be given.
    if (bodyLength)
        memcpy(packet.data() + kPacketHeaderBytes, body, bodyLength);
    return packet;
}

CReplyAssembler::CReplyAssembler(uint16_t replyCommand, size_t maxBodyBytes)
    : m_replyCommand(replyCommand), m_maxBodyBytes(maxBodyBytes)
{
}

// Gives the buffer's memory back as well, so a failed reply holds none of it.
ReplyState CReplyAssembler::Fail()
{
    m_state = ReplyState::Failed;
    m_body.clear();
    m_body.shrink_to_fit();
    return m_state;
}

ReplyState CReplyAssembler::Feed(const void* data, size_t length)
{
    if (m_state != ReplyState::NeedMore)
        return length ? Fail() : m_state;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_headerUsed < kPacketHeaderBytes) {
        // Chunks of 30 and 40 bytes: the second gives 22 to the header and leaves 18 for the body.
        const size_t take = std::min(length, kPacketHeaderBytes - m_headerUsed);
        memcpy(m_headerBytes + m_headerUsed, bytes, take);
        m_headerUsed += take;
        bytes += take;
        length -= take;
        if (m_headerUsed < kPacketHeaderBytes)
            return m_state;
        ReadPacketHeader(m_headerBytes, kPacketHeaderBytes, &m_header);
        // The lower bound must hold before the subtractions below, which would wrap around for a
        // smaller length.
        if (!IsReplyTo(&m_header, m_replyCommand) || m_header.totalLength < kPacketHeaderBytes)
            return Fail();
        if (m_header.totalLength - kPacketHeaderBytes > m_maxBodyBytes) {
            m_tooLarge = true;
            return Fail();
        }
        m_bodyLength = m_header.totalLength - kPacketHeaderBytes;
        // Room for the announced body at once (within the bound above), so
        // that a reply of megabytes is not copied as it grows. Pages the
        // bytes never reach are never touched.
        if (!m_sink)
            m_body.reserve(m_bodyLength);
    }
    // m_bodyUsed never passes m_bodyLength, so this difference cannot wrap.
    if (length > m_bodyLength - m_bodyUsed)
        return Fail(); // more than totalLength announced
    if (m_sink) {
        if (length && !m_sink->OnBody(m_header, bytes, length))
            return Fail();
    } else {
        m_body.insert(m_body.end(), bytes, bytes + length);
    }
    m_bodyUsed += length;
    // Reached with no body bytes too: a reply of just a header completes here.
    if (m_bodyUsed == m_bodyLength)
        m_state = ReplyState::Complete;
    return m_state;
}

std::vector<uint8_t> CReplyAssembler::TakeBody()
{
    if (m_state != ReplyState::Complete)
        return {};
    return std::move(m_body);
}

bool CheckUdpReply(const void* data, size_t length, uint16_t replyCommand, uint8_t* result, std::vector<uint8_t>* body)
{
    _IDNPacketHeader header;
    if (!IsValidPacket(data, length) || !ReadPacketHeader(data, length, &header) || !IsReplyTo(&header, replyCommand))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (result)
        *result = header.result;
    if (body)
        body->assign(bytes + kPacketHeaderBytes, bytes + length);
    return true;
}
