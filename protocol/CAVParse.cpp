/*
 * Keeps received bytes in one heap buffer and finds frames in it by magic and length. m_consumed
 * and m_used bound the unread bytes: Append moves the end, NextFrame searches from the start
 * without moving past the frame it returns, and only Consume steps over that frame. MoveToStart
 * shifts the unread tail down, which makes room for the next Append.
 */
#include "protocol/CAVParse.h"

#include "common/CAutoLock.h"
#include "protocol/PacketHeader.h"

#include <cstring>
#include <new>

namespace {
constexpr char kMagic[5] = {'@', '@', '@', 'd', 'c'};
// Bytes of a header that may begin at the end of a chunk without magic.
constexpr size_t kKeepTail = kFrameHeaderBytes - 1;
} // namespace

CAVParse::~CAVParse()
{
    delete[] m_buffer;
}

bool CAVParse::SetBufferSize(size_t n)
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_capacity = 0;
    Reset();
    if (n == 0)
        return true;
    m_buffer = new (std::nothrow) uint8_t[n];
    if (!m_buffer)
        return false;
    m_capacity = n;
    return true;
}

void CAVParse::Reset()
{
    m_used = 0;
    m_consumed = 0;
}

bool CAVParse::Append(const void* data, size_t length)
{
    CAutoLock lock(&m_lock);
    // m_used stays within m_capacity, so this subtraction cannot wrap, whereas m_used + length
    // could.
    if (!m_buffer || length > m_capacity - m_used)
        return false;
    if (length)
        memcpy(m_buffer + m_used, data, length);
    m_used += length;
    return true;
}

void CAVParse::MoveToStart(size_t from)
{
    memmove(m_buffer, m_buffer + from, m_used - from);
    m_used -= from;
    m_consumed = 0;
}

bool CAVParse::NextFrame(Frame* frame)
{
    if (m_used < m_consumed + kFrameHeaderBytes)
        return false;
    for (size_t p = m_consumed; p + kFrameHeaderBytes <= m_used; ++p) {
        if (memcmp(m_buffer + p, kMagic, sizeof(kMagic)) != 0)
            continue;
        uint16_t frameLength;
        memcpy(&frameLength, m_buffer + p + 6, 2);
        // A frame larger than the buffer could never be completed, so waiting for it would stall
        // the stream.
        if (frameLength < kFrameHeaderBytes || frameLength > m_capacity)
            continue; // a false magic: skip one byte and search on
        if (p + frameLength <= m_used) {
            frame->data = m_buffer + p;
            frame->length = frameLength;
            frame->type = m_buffer[p + 5] & 0x3F;
            frame->offset = static_cast<uint32_t>(p);
            return true;
        }
        // The frame is incomplete; moving it to the start leaves the rest of the capacity for its
        // remainder.
        if (p > 0)
            MoveToStart(p);
        else
            m_consumed = 0;
        return false;
    }
    // No magic: keep only the bytes that may begin a header.
    if (m_used >= kKeepTail)
        MoveToStart(m_used - kKeepTail);
    return false;
}

void CAVParse::Consume(Frame* frame)
{
    // Bytes skipped before the frame go too: offset 10 and length 20 give 30.
    m_consumed = frame->offset + frame->length;
    *frame = Frame{};
}

void CAVParse::Compact()
{
    if (m_consumed > 0 && m_used > 0)
        MoveToStart(m_consumed);
}
