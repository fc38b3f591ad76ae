// Cuts "@@@dc" frames out of a TCP byte stream.
//
// One buffer of fixed capacity, chosen by its owner (102400 bytes for
// download sessions, 10240 for upload and query sessions). A session feeds
// each received chunk with Append, loops NextFrame / handle / Consume until
// no frame is left, then calls Compact. Handlers get pointers into the
// buffer, valid until Consume.
//
// A frame header whose length is below 8 or above the capacity cannot open
// a real frame: it is taken as a false magic, one byte is skipped and the
// search goes on, so every byte is looked at a bounded number of times.
//
// Threads: a CAVParse belongs to one session thread; the lock guards Append
// only.
#pragma once

#include "common/CMutexLock.h"

#include <cstddef>
#include <cstdint>

class CAVParse {
public:
    // The current frame: a view into the buffer.
    struct Frame {
        const uint8_t* data = nullptr; // frame start, header included
        uint32_t length = 0;           // whole frame in bytes
        uint8_t type = 0;              // low six bits of the type byte
        uint32_t offset = 0;           // frame start within the buffer
    };

    CAVParse() = default;
    explicit CAVParse(size_t capacity) { SetBufferSize(capacity); }
    virtual ~CAVParse();
    CAVParse(const CAVParse&) = delete;
    CAVParse& operator=(const CAVParse&) = delete;

    // Frees the old buffer and allocates n bytes; everything held is dropped.
    bool SetBufferSize(size_t n);
    size_t Capacity() const { return m_capacity; }
    size_t Used() const { return m_used; }

    void Reset();
    // Copies the chunk behind what is held; false (chunk dropped) when it
    // does not fit the capacity.
    bool Append(const void* data, size_t length);
    // The next complete frame, or false when none is complete yet.
    bool NextFrame(Frame* frame);
    // Marks the frame as consumed.
    void Consume(Frame* frame);
    // Moves the unconsumed tail to the buffer start.
    void Compact();

private:
    void MoveToStart(size_t from);

    CMutexLock m_lock;           // guards Append
    uint8_t* m_buffer = nullptr; // m_capacity bytes
    size_t m_capacity = 0;
    size_t m_used = 0;     // bytes held
    size_t m_consumed = 0; // bytes of frames consumed
};
