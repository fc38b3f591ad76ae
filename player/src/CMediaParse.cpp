/*
 * Finds whole packets in a buffer that Append fills at the end and the reader uses up from the
 * front. GetPack hands out a pointer into that buffer, not a copy, so a pack must be used before a
 * later GetPack or Compact moves the bytes. MarkDone then steps past it; without that call GetPack
 * returns the same packet again. The bytes from m_consumed to m_used are the unread part.
 */
#include "player/src/CMediaParse.h"

#include "common/CAutoLock.h"

#include <cstring>

namespace {
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

bool CMediaParse::Create(uint32_t bytes)
{
    m_buffer.assign(bytes, 0);
    m_used = m_consumed = 0;
    return true;
}

int CMediaParse::Append(const uint8_t* data, uint32_t length)
{
    CAutoLock lock(&m_lock);
    if (Capacity() - m_used < length)
        return 1;
    if (length)
        std::memcpy(m_buffer.data() + m_used, data, length);
    m_used += length;
    return 0;
}

int CMediaParse::FindMagic(const uint8_t* data, uint32_t length)
{
    for (uint32_t p = 0; p + sizeof kMagic <= length; ++p)
        if (data[p] == '$' && std::memcmp(data + p, kMagic, sizeof kMagic) == 0)
            return static_cast<int>(p);
    return -1;
}

void CMediaParse::KeepFrom(uint32_t offset)
{
    std::memmove(m_buffer.data(), m_buffer.data() + offset, m_used - offset);
    m_used -= offset;
    m_consumed = 0;
}

CMediaParse::ScanResult CMediaParse::Scan(const uint8_t* data, uint32_t used, uint32_t from, uint32_t capacity,
                                          uint32_t* pos, uint32_t* total)
{
    for (;;) {
        // A magic with its length field present: p + 12 <= used.
        uint32_t p = from;
        while (p + 12 <= used && !(data[p] == '$' && std::memcmp(data + p, kMagic, sizeof kMagic) == 0))
            ++p;
        if (p + 12 > used)
            return ScanResult::None;
        // L is compared with capacity - 16 because L + 16 could wrap around for a huge length
        // field and pass the test.
        const uint32_t l = Get32(data + p + 8);
        // L must cover the frame header, and the packet must fit the buffer.
        if (l < kPackHeadBytes || l > capacity - 16) {
            from = p + 1; // a false magic: look on after it
            continue;
        }
        *pos = p;
        *total = l + 16;
        return *total <= used - p ? ScanResult::Packet : ScanResult::Incomplete;
    }
}

bool CMediaParse::GetPack(MediaPack* pack)
{
    if (m_used - m_consumed < 12)
        return false;
    uint32_t p = 0, total = 0;
    switch (Scan(m_buffer.data(), m_used, m_consumed, Capacity(), &p, &total)) {
    case ScanResult::Packet:
        pack->data = &m_buffer[p];
        pack->length = total;
        pack->type = TypeOf(pack->data);
        pack->position = p;
        return true;
    case ScanResult::Incomplete:
        // Moving the packet to offset 0 also frees the most room behind it for the bytes still to
        // come.
        if (p > 0)
            KeepFrom(p); // the bytes before an incomplete packet are garbage
        return false;
    case ScanResult::None:
        break;
    }
    // Scan has ruled out every start up to m_used - 12, so only the last 11 bytes can still begin
    // a packet.
    if (m_used >= kKeepBytes)
        KeepFrom(m_used - kKeepBytes); // may hold the start of a magic
    return false;
}

// A packet with L = 120 takes 136 bytes in all; with 100 of them present the answer is 36.
uint32_t CMediaParse::PendingNeed() const
{
    const uint32_t pending = m_used - m_consumed;
    if (pending < 12 || std::memcmp(&m_buffer[m_consumed], kMagic, sizeof kMagic) != 0)
        return 0;
    const uint32_t l = Get32(&m_buffer[m_consumed + 8]);
    if (l < kPackHeadBytes || l > Capacity() - 16 || l + 16 <= pending)
        return 0;
    return l + 16 - pending;
}

void CMediaParse::Compact()
{
    if (m_consumed != 0 && m_used != 0) {
        KeepFrom(m_consumed);
    } else if (m_consumed != 0) {
        m_consumed = 0;
    }
}

void CMediaParse::Reset()
{
    CAutoLock lock(&m_lock);
    m_used = m_consumed = 0;
}
