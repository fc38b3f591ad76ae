/*
 * Runs the frame queue as two circles that advance together, one of descriptors and one of data
 * bytes. A descriptor stores a length but no data offset, so frames can leave only from the oldest
 * end; GetFrame and the trimming calls both take them off through DropOldest. Create must succeed
 * before PutFrame accepts anything. Calls nest inside one another, which the recursive lock
 * permits, so a compound step such as KeepOnlyKind looks like a single step to other threads.
 */
#include "common/CFrameBuf.h"

#include "common/CAutoLock.h"

#include <cstdlib>
#include <cstring>
#include <new>

CFrameBuf::~CFrameBuf()
{
    Free();
    // The scratch buffer outlives Free and Create, so it is released here and not with the rest of
    // the storage.
    free(m_scratch);
}

int CFrameBuf::Create(int32_t capacity, int32_t ringBytes)
{
    CAutoLock lock(&m_lock);
    // Runs before the sizes are checked, so a refused call also loses the old storage and its
    // frames.
    Free();
    // INT32_MAX is refused because the slot count is capacity + 1, which would overflow.
    if (capacity <= 0 || ringBytes <= 0 || capacity == INT32_MAX)
        return 0;
    m_ring = static_cast<uint8_t*>(malloc(static_cast<size_t>(ringBytes)));
    m_slots = new (std::nothrow) Descriptor[static_cast<size_t>(capacity) + 1]();
    // Either allocation may have failed alone; Free releases whichever succeeded, as freeing null
    // does nothing.
    if (!m_ring || !m_slots) {
        Free();
        return 0;
    }
    m_ringSize = ringBytes;
    m_freeBytes = ringBytes;
    m_slotCount = capacity + 1;
    return 1;
}

int CFrameBuf::Free()
{
    CAutoLock lock(&m_lock);
    free(m_ring);
    delete[] m_slots;
    // The null pointers and zero counts make a second Free harmless and make PutFrame and GetFrame
    // refuse until the next Create.
    m_ring = nullptr;
    m_slots = nullptr;
    m_ringSize = m_readOffset = m_writeOffset = m_freeBytes = 0;
    m_newestTime = 0;
    m_slotCount = m_count = m_readSlot = m_writeSlot = 0;
    return 1;
}

void CFrameBuf::CopyIn(int32_t offset, const uint8_t* data, int32_t length)
{
    // The piece up to the end of the ring goes first and the remainder wraps to the start. With a
    // ring of 10, offset 8 and length 5, 2 bytes land at 8 and 3 at 0. The caller must have
    // checked that length fits the free bytes.
    int32_t first = std::min(length, m_ringSize - offset);
    memcpy(m_ring + offset, data, static_cast<size_t>(first));
    if (length > first)
        memcpy(m_ring, data + first, static_cast<size_t>(length - first));
}

void CFrameBuf::CopyOut(int32_t offset, uint8_t* data, int32_t length) const
{
    int32_t first = std::min(length, m_ringSize - offset);
    memcpy(data, m_ring + offset, static_cast<size_t>(first));
    if (length > first)
        memcpy(data + first, m_ring, static_cast<size_t>(length - first));
}

int CFrameBuf::PutFrame(const _tagFrameHead* head, const void* data, uint64_t mark)
{
    CAutoLock lock(&m_lock);
    // Capacity 3 gives 4 slots, so the test m_count > 2 refuses the fourth frame and one slot
    // stays spare. All refusals come before the first change of state.
    if (!m_slots || !head || m_count > m_slotCount - 2)
        return 0;
    if (head->length < 0 || head->length > m_freeBytes || (head->length > 0 && !data))
        return 0;
    // This is the time of the frame put last, not the largest time seen, so a frame with an
    // earlier stamp moves it back.
    m_newestTime = head->timeStamp;
    Descriptor& slot = m_slots[m_writeSlot];
    slot.kind = head->kind;
    slot.length = head->length;
    slot.timeStamp = head->timeStamp;
    slot.mark = mark;
    if (head->length > 0) {
        CopyIn(m_writeOffset, static_cast<const uint8_t*>(data), head->length);
        // The sum is formed in 64 bits because offset plus length can exceed int32_t in a large
        // ring.
        m_writeOffset = static_cast<int32_t>((static_cast<int64_t>(m_writeOffset) + head->length) % m_ringSize);
    }
    m_freeBytes -= head->length;
    m_writeSlot = Next(m_writeSlot);
    ++m_count;
    return 1;
}

int CFrameBuf::GetFrame(_tagFrameHead* head, void* data, int32_t capacity, uint64_t* mark)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0 || !head)
        return 0;
    const Descriptor& slot = m_slots[m_readSlot];
    // Checked before anything is written, so a caller whose buffer is too small finds its outputs
    // unchanged and can retry.
    if (data && slot.length > capacity)
        return 0;
    head->kind = slot.kind;
    head->length = slot.length;
    head->timeStamp = slot.timeStamp;
    if (mark)
        *mark = slot.mark;
    if (data && slot.length > 0)
        CopyOut(m_readOffset, static_cast<uint8_t*>(data), slot.length);
    // Must follow the copy, since it moves m_readOffset on, or back to 0 when this was the last
    // frame.
    DropOldest();
    return 1;
}

// Takes the oldest frame off without copying its data.
void CFrameBuf::DropOldest()
{
    CAutoLock lock(&m_lock);
    if (m_count == 0)
        return;
    int32_t length = m_slots[m_readSlot].length;
    // The bytes are given back only if that many are in use, which keeps m_freeBytes from
    // exceeding m_ringSize.
    if (length <= m_ringSize - m_freeBytes) {
        m_freeBytes += length;
        m_readOffset = static_cast<int32_t>((static_cast<int64_t>(m_readOffset) + length) % m_ringSize);
    }
    m_readSlot = Next(m_readSlot);
    --m_count;
    // Emptied: the next frame goes to the start of the ring again, so a
    // reader that keeps up works in the same few pages, warm in the cache,
    // rather than walking the whole ring and touching pages never used.
    if (m_count == 0) {
        m_readOffset = m_writeOffset = 0;
        m_freeBytes = m_ringSize;
    }
}

int CFrameBuf::PeekFrameKind(uint32_t* kind)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0)
        return 0;
    *kind = m_slots[m_readSlot].kind;
    return 1;
}

int CFrameBuf::PeekFrameInfo(uint32_t* kind, uint64_t* timeStamp)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0)
        return 0;
    *kind = m_slots[m_readSlot].kind;
    *timeStamp = m_slots[m_readSlot].timeStamp;
    return 1;
}

int CFrameBuf::PeekTimeStamp(uint64_t* timeStamp, int32_t skip, uint32_t kind)
{
    CAutoLock lock(&m_lock);
    for (int32_t i = 0, slot = m_readSlot; i < m_count; ++i, slot = Next(slot)) {
        // With skip 0 the first slot matches at once. Otherwise the walk passes over leading
        // frames of the given kind without removing them.
        if (skip == 0 || m_slots[slot].kind != kind) {
            *timeStamp = m_slots[slot].timeStamp;
            return 1;
        }
    }
    return 0;
}

int32_t CFrameBuf::GetFrameCount()
{
    CAutoLock lock(&m_lock);
    return m_count;
}

int32_t CFrameBuf::GetSlotCount()
{
    CAutoLock lock(&m_lock);
    return m_slotCount;
}

int CFrameBuf::IsFull()
{
    CAutoLock lock(&m_lock);
    return m_slotCount > 0 && m_count + 1 == m_slotCount ? 1 : 0;
}

int32_t CFrameBuf::GetFreeSize()
{
    CAutoLock lock(&m_lock);
    return m_freeBytes;
}

int32_t CFrameBuf::GetUsedSize()
{
    CAutoLock lock(&m_lock);
    return m_ringSize - m_freeBytes;
}

int CFrameBuf::GetBufferedTime(uint32_t* ms)
{
    CAutoLock lock(&m_lock);
    if (m_count == 0)
        return 0;
    uint64_t oldest = m_slots[m_readSlot].timeStamp;
    *ms = m_newestTime >= oldest ? static_cast<uint32_t>((m_newestTime - oldest) / 1000) : 0xFFFFFFFFu;
    return 1;
}

uint32_t CFrameBuf::GetTimeSpan()
{
    CAutoLock lock(&m_lock);
    if (m_count == 0)
        return 0;
    return static_cast<uint32_t>((m_newestTime - m_slots[m_readSlot].timeStamp) / 1000);
}

int CFrameBuf::GetFrameInterval(int32_t* ms)
{
    CAutoLock lock(&m_lock);
    if (m_count < 2)
        return 0;
    int64_t first = static_cast<int64_t>(m_slots[m_readSlot].timeStamp);
    int64_t second = static_cast<int64_t>(m_slots[Next(m_readSlot)].timeStamp);
    *ms = static_cast<int32_t>((second - first) / 1000);
    return 1;
}

int CFrameBuf::Reset()
{
    CAutoLock lock(&m_lock);
    m_readOffset = m_writeOffset = 0;
    m_freeBytes = m_ringSize;
    m_newestTime = 0;
    m_readSlot = m_writeSlot = 0;
    m_count = 0;
    return 1;
}

void CFrameBuf::TrimToCount(int32_t n)
{
    CAutoLock lock(&m_lock);
    // The second condition ends the loop for a negative n, where the first would stay true on an
    // empty queue.
    while (m_count > n && m_count > 0)
        DropOldest();
}

void CFrameBuf::DropToTime(uint64_t t)
{
    CAutoLock lock(&m_lock);
    while (m_count > 0) {
        // Read before the drop, which moves m_readSlot. With times 10, 20, 30 and t = 15, frames
        // 10 and 20 go and 30 stays.
        bool later = m_slots[m_readSlot].timeStamp > t;
        DropOldest();
        if (later)
            break;
    }
}

void CFrameBuf::KeepOnlyKind(uint32_t kind, int32_t n)
{
    CAutoLock lock(&m_lock);
    // The loop makes one turn over the frames present now: a match is taken from the front and
    // queued again at the back, which keeps the order. Reaching the old write slot means each has
    // been seen. The spare slot matters here, because without it a full queue would have equal
    // read and write slots and the loop would not start.
    const int32_t end = m_writeSlot;
    while (m_count > 0 && m_readSlot != end) {
        // A copy, not a reference, because the slot may be written again once its frame is taken
        // off.
        const Descriptor slot = m_slots[m_readSlot];
        if (slot.kind != kind) {
            DropOldest();
            continue;
        }
        // Half as much again is allocated, so slightly larger frames later need no new buffer: a
        // length of 1000 gives 1500 bytes.
        if (slot.length > m_scratchSize) {
            free(m_scratch);
            int32_t size = static_cast<int32_t>(static_cast<int64_t>(slot.length) * 3 / 2);
            m_scratch = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
            m_scratchSize = m_scratch ? size : 0;
            if (!m_scratch) {
                // Without memory for the copy the frame is given up, so the loop still advances.
                DropOldest();
                continue;
            }
        }
        _tagFrameHead head{};
        uint64_t mark = 0;
        GetFrame(&head, m_scratch, m_scratchSize, &mark);
        // The frame just taken freed its slot and bytes, so there is room for it. PutFrame also
        // sets m_newestTime, which ends up as the time of the last frame kept.
        PutFrame(&head, m_scratch, mark);
    }
    TrimToCount(n);
}
