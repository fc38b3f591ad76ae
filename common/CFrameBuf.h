// A locked first-in, first-out queue of media frames between a producer and
// a consumer thread. All frame data lives in one byte ring and all headers in
// a circle of descriptors, both allocated by Create, so putting and taking a
// frame never allocate and copy the data once (in at most two pieces).
//
// Every operation takes the object's lock for its whole length; any thread
// may call any operation. Results are 1 for success and 0 for refusal unless
// said otherwise.
#pragma once

#include "common/CMutexLock.h"

#include <cstdint>

// The header of one frame at the interface (16 bytes).
struct _tagFrameHead {
    uint32_t kind;      // frame tag, compared only for equality
    int32_t length;     // bytes of frame data, 0 allowed
    uint64_t timeStamp; // microseconds
};
static_assert(sizeof(_tagFrameHead) == 16);

class CFrameBuf {
public:
    CFrameBuf() = default;
    virtual ~CFrameBuf();
    CFrameBuf(const CFrameBuf&) = delete;
    CFrameBuf& operator=(const CFrameBuf&) = delete;

    // Allocates room for `capacity` frames in a ring of `ringBytes` bytes,
    // releasing what the queue held. Refused for sizes of 0 or less, or when
    // the memory cannot be had (the queue is then empty and unusable).
    int Create(int32_t capacity, int32_t ringBytes);
    // Releases the storage; queued frames are lost. 1.
    int Free();

    // Queues a copy of the frame. Refused when capacity frames are queued,
    // the length is negative or exceeds the free bytes, or before Create.
    // The mark is the caller's own value that travels with the frame (for
    // instance when it arrived); 0 without one.
    int PutFrame(const _tagFrameHead* head, const void* data, uint64_t mark = 0);
    // Takes the oldest frame: its header into head, its data into data, which
    // holds `capacity` bytes, and its mark into mark when not null. Refused
    // (frame kept) when empty or when the frame does not fit. A null data
    // drops the frame's data and still returns the header.
    int GetFrame(_tagFrameHead* head, void* data, int32_t capacity, uint64_t* mark = nullptr);

    int PeekFrameKind(uint32_t* kind);
    int PeekFrameInfo(uint32_t* kind, uint64_t* timeStamp);
    // With skip 0 the oldest frame's time; otherwise the oldest frame whose
    // kind is not `kind`. 0 when there is no such frame.
    int PeekTimeStamp(uint64_t* timeStamp, int32_t skip, uint32_t kind);

    int32_t GetFrameCount();
    int32_t GetSlotCount();
    int IsFull();
    int32_t GetFreeSize();
    int32_t GetUsedSize();
    // (newest - oldest) / 1000 ms, or 0xFFFFFFFF when the newest is older
    // than the oldest; 0 when empty (out untouched).
    int GetBufferedTime(uint32_t* ms);
    // (newest - oldest) / 1000, unsigned, low 32 bits; 0 when empty.
    uint32_t GetTimeSpan();
    // (second oldest - oldest) / 1000 ms, signed; 0 with fewer than 2 frames.
    int GetFrameInterval(int32_t* ms);
    // Empties the queue, keeping the storage. 1.
    int Reset();

    // Drops the oldest frames until at most n remain.
    void TrimToCount(int32_t n);
    // Drops the oldest frames up to and including the first one later than t.
    void DropToTime(uint64_t t);
    // Keeps only the frames of `kind`, in order, then the newest n of them.
    void KeepOnlyKind(uint32_t kind, int32_t n);

    // Spellings used by some callers.
    int WriteFrame(const _tagFrameHead* head, const void* data, uint64_t mark = 0)
    {
        return PutFrame(head, data, mark);
    }
    int32_t GetFrameNum() { return GetFrameCount(); }
    int PeekFrame(uint32_t* kind, uint64_t* timeStamp) { return PeekFrameInfo(kind, timeStamp); }
    void KeepKeyFrames(uint32_t kind, int32_t n) { KeepOnlyKind(kind, n); }
    void DropToTime(uint32_t timeLow, uint32_t timeHigh)
    {
        DropToTime(static_cast<uint64_t>(timeHigh) << 32 | timeLow);
    }

private:
    struct Descriptor {
        uint32_t kind;
        int32_t length;
        uint64_t timeStamp;
        uint64_t mark;
    };

    int32_t Next(int32_t slot) const { return slot + 1 == m_slotCount ? 0 : slot + 1; }
    void CopyIn(int32_t offset, const uint8_t* data, int32_t length);
    void CopyOut(int32_t offset, uint8_t* data, int32_t length) const;
    void DropOldest();

    // Every field is guarded by m_lock and written by whichever thread calls.
    uint8_t* m_ring = nullptr;
    int32_t m_ringSize = 0;
    int32_t m_readOffset = 0;
    int32_t m_writeOffset = 0;
    int32_t m_freeBytes = 0;
    uint64_t m_newestTime = 0;
    int32_t m_slotCount = 0; // capacity + 1
    Descriptor* m_slots = nullptr;
    int32_t m_count = 0;
    int32_t m_readSlot = 0;
    int32_t m_writeSlot = 0;
    CMutexLock m_lock;
    uint8_t* m_scratch = nullptr; // KeepOnlyKind only
    int32_t m_scratchSize = 0;
};
