// The consumer side of a live stream: every part of the client that joins
// a stream of the live-stream registry (CVideoDataRecv) derives from it.
//
// Threads: both calls come on the live-media library's thread under the
// stream's consumer lock (OnStatus also on the thread that joins a
// stream that has a status already). An implementation must not join or
// leave any stream from inside them, and takes its own lock only after
// the stream's (lock order: stream, then consumer).
#pragma once

#include <cstdint>

class CPVDataProc {
public:
    virtual ~CPVDataProc() = default;
    // 0 the stream runs; -2 and -9 it failed; other values pass through.
    virtual void OnStatus(int status) { (void)status; }
    // One frame: data valid only during the call.
    virtual void OnData(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh)
    {
        (void)data, (void)length, (void)tag, (void)timeLow, (void)timeHigh;
    }
};
