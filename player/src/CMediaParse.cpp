#include "CMediaParse.h"

#include "CAutoLock.h"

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

bool CMediaParse::GetPack(MediaPack* pack)
{
    if (m_used - m_consumed < 12)
        return false;
    uint32_t from = m_consumed;
    for (;;) {
        // A magic with its length field present: p + 12 <= used.
        uint32_t p = from;
        bool found = false;
        for (; p + 12 <= m_used; ++p) {
            if (m_buffer[p] == '$' && std::memcmp(&m_buffer[p], kMagic, sizeof kMagic) == 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            if (m_used >= kKeepBytes)
                KeepFrom(m_used - kKeepBytes);
            return false;
        }
        const uint32_t l = Get32(&m_buffer[p + 8]);
        // L must cover the frame header, and the packet must fit the buffer.
        if (l < kPackHeadBytes || l > Capacity() - 16) {
            from = p + 1; // a false magic: look on after it
            continue;
        }
        const uint32_t total = l + 16;
        if (total <= m_used - p) {
            if (m_used - p < 14)
                return false;
            pack->data = &m_buffer[p];
            pack->length = total;
            pack->type = static_cast<uint16_t>(m_buffer[p + 12] | m_buffer[p + 13] << 8);
            pack->position = p;
            return true;
        }
        if (p > 0)
            KeepFrom(p); // the bytes before an incomplete packet are garbage
        return false;
    }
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
