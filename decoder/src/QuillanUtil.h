// The small pieces the rest of the library stands on: the locked frame
// queue of a player channel, folder and time helpers (the library's log is
// CLogFile.h).
#pragma once

#include "base/WinTypes.h"
#include "common/CMutexLock.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A queue of frames in one byte ring and a circle of n descriptors; frames
// leave in the order they came. Every operation runs under the queue's lock.
class CFrameQueue {
public:
    struct Header {
        uint32_t kind = 0;
        uint32_t length = 0;
        uint64_t time = 0; // µs
    };
    static constexpr uint32_t kDataKind = 0x63643900u;

    CFrameQueue() = default;
    ~CFrameQueue() { Free(); }
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    int Create(int descriptors, int bytes);
    void Free();
    // 0 (nothing stored) when more than n - 2 frames are held or the bytes do
    // not fit; else 1.
    int PutFrame(const Header& header, const void* data);
    // 0 when empty, or when the oldest frame is longer than capacity (then
    // it stays queued and *header tells its length); else 1 with the frame
    // copied out and removed.
    int GetFrame(Header* header, void* data, uint32_t capacity);
    // Removes the oldest frame without copying it; 0 when empty.
    int DropFrame();
    // 1 with the time of the oldest frame that is not a data frame.
    int PeekVideoTime(uint64_t* time);
    int GetFrameCount();
    void Reset();
    // Discards the frames at or before t; the first frame after t stays.
    void DropToTime(uint64_t t);

private:
    struct Desc {
        Header header;
        uint32_t offset = 0;
    };
    CMutexLock m_lock;
    std::vector<uint8_t> m_ring;
    std::vector<Desc> m_descs;
    uint32_t m_read = 0, m_write = 0; // ring offsets
    uint32_t m_free = 0;
    uint32_t m_first = 0; // oldest descriptor
    uint32_t m_count = 0;
    uint64_t m_newest = 0;
};

// Creates the folder and those above it. 0, or -1 for a path without "/".
int CreatePath(const char* path);
// True when the tick count advanced by ms since *start; a tick count below
// *start (wrapped) restarts *start and gives false.
bool TickElapsed(DWORD* start, DWORD ms);
inline uint32_t UsToSeconds(uint64_t from, uint64_t to)
{
    return uint32_t((to - from) / 1000000u);
}
inline uint32_t UsToMs(uint64_t from, uint64_t to)
{
    return uint32_t((to - from) / 1000u);
}
// A duration from a file's hour, minute and second fields, which a damaged
// file may fill with anything: in whole seconds, at most kMaxDurationSeconds,
// so that it stays an int also in milliseconds.
constexpr int kMaxDurationSeconds = 2147483647 / 1000;
inline int DurationSeconds(uint32_t hours, uint32_t minutes, uint32_t seconds)
{
    const uint64_t total = uint64_t(hours) * 3600 + uint64_t(minutes) * 60 + seconds;
    return total > uint64_t(kMaxDurationSeconds) ? kMaxDurationSeconds : int(total);
}
// Container milliseconds (counted from 10,000) to microseconds.
inline uint64_t ContainerMsToUs(uint64_t ms)
{
    const uint64_t p = ms * 1000u;
    return p <= 10000000u ? 0 : p - 10000616u;
}
