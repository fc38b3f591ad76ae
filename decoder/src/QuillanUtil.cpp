/*
 * Holds a frame queue, a path maker and a tick timer. The queue keeps payload bytes in one ring
 * and descriptors with header and offset in another: PutFrame appends to both, and GetFrame copies
 * the oldest frame out, then drops it. Create must give it room before a frame fits. Its methods
 * call each other with the lock held, so that lock must allow the same thread to take it again.
 */
#include "decoder/src/QuillanUtil.h"

#include "base/TickClock.h"
#include "common/CAutoLock.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

// ---- CFrameQueue

int CFrameQueue::Create(int descriptors, int bytes)
{
    CAutoLock lock(&m_lock);
    Free();
    m_ring.assign(size_t(bytes > 0 ? bytes : 0), 0);
    m_descs.assign(size_t(descriptors > 0 ? descriptors : 0), Desc{});
    m_free = uint32_t(m_ring.size());
    return 1;
}

void CFrameQueue::Free()
{
    CAutoLock lock(&m_lock);
    m_ring.clear();
    m_ring.shrink_to_fit();
    m_descs.clear();
    m_read = m_write = m_free = m_first = m_count = 0;
    m_newest = 0;
}

int CFrameQueue::PutFrame(const Header& header, const void* data)
{
    CAutoLock lock(&m_lock);
    const uint32_t n = uint32_t(m_descs.size());
    // One descriptor always stays free: with n = 4 a fourth frame is refused. Testing n < 2 first
    // keeps the unsigned n - 2 from wrapping.
    if (n < 2 || m_count > n - 2 || header.length > m_free)
        return 0;
    Desc& d = m_descs[(m_first + m_count) % n];
    d.header = header;
    d.offset = m_write;
    const uint32_t size = uint32_t(m_ring.size());
    // A payload may wrap. In a ring of 100 with m_write at 90, 25 bytes go in as 10 at the end and
    // 15 at the start, and m_write becomes 15.
    const uint32_t head = std::min(header.length, size - m_write);
    if (header.length) {
        std::memcpy(&m_ring[m_write], data, head);
        if (header.length > head)
            std::memcpy(&m_ring[0], static_cast<const uint8_t*>(data) + head, header.length - head);
    }
    m_write = size ? (m_write + header.length) % size : 0;
    m_free -= header.length;
    ++m_count;
    m_newest = header.time;
    return 1;
}

int CFrameQueue::GetFrame(Header* header, void* data, uint32_t capacity)
{
    CAutoLock lock(&m_lock);
    if (!m_count)
        return 0;
    const Desc& d = m_descs[m_first];
    *header = d.header;
    // The header is already filled in and the frame stays queued, so the caller can read the
    // length and retry with a larger buffer.
    if (d.header.length > capacity)
        return 0;
    const uint32_t size = uint32_t(m_ring.size());
    const uint32_t head = std::min(d.header.length, size - d.offset);
    if (d.header.length) {
        std::memcpy(data, &m_ring[d.offset], head);
        if (d.header.length > head)
            std::memcpy(static_cast<uint8_t*>(data) + head, &m_ring[0], d.header.length - head);
    }
    return DropFrame();
}

int CFrameQueue::DropFrame()
{
    CAutoLock lock(&m_lock);
    if (!m_count)
        return 0;
    const Desc& d = m_descs[m_first];
    const uint32_t size = uint32_t(m_ring.size());
    m_read = size ? (d.offset + d.header.length) % size : 0;
    m_free += d.header.length;
    m_first = (m_first + 1) % uint32_t(m_descs.size());
    --m_count;
    return 1;
}

int CFrameQueue::PeekVideoTime(uint64_t* time)
{
    CAutoLock lock(&m_lock);
    for (uint32_t i = 0; i < m_count; ++i) {
        const Desc& d = m_descs[(m_first + i) % m_descs.size()];
        // Data frames are passed over, so the time belongs to the oldest frame of another kind;
        // nothing is removed.
        if (d.header.kind != kDataKind) {
            *time = d.header.time;
            return 1;
        }
    }
    return 0;
}

int CFrameQueue::GetFrameCount()
{
    CAutoLock lock(&m_lock);
    return int(m_count);
}

void CFrameQueue::Reset()
{
    CAutoLock lock(&m_lock);
    m_read = m_write = m_first = m_count = 0;
    m_free = uint32_t(m_ring.size());
    m_newest = 0;
}

void CFrameQueue::DropToTime(uint64_t t)
{
    CAutoLock lock(&m_lock);
    // A frame at exactly t goes too. The loop stops at the first later one, so frames behind it
    // stay whatever their time.
    while (m_count && m_descs[m_first].header.time <= t)
        DropFrame();
}

// ---- helpers

int CreatePath(const char* path)
{
    if (!path)
        return -1;
    struct stat st {};
    if (::stat(path, &st) == 0)
        return 0;
    std::string p(path);
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return -1;
    // Parents are made first, as mkdir creates one level only. A slash at position 0 means the
    // parent is the root, which ends the recursion.
    if (slash > 0)
        CreatePath(p.substr(0, slash).c_str());
    // For "/a/b/" nothing follows the last slash, and the call above has already made "/a/b".
    if (slash + 1 < p.size())
        ::mkdir(path, 0777); // a failure shows at the file's open
    return 0;
}

bool TickElapsed(DWORD* start, DWORD ms)
{
    const DWORD now = GetTickCount();
    // A count below the start means the tick counter wrapped, so the wait begins again from now.
    // Otherwise start is left unchanged, even once the time is up.
    if (now < *start) {
        *start = now;
        return false;
    }
    return now - *start >= ms;
}
