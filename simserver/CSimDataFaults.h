// The faults a test asks of the simulator's data server, and their use:
// refuse the addressing or the open with a result byte, answer no
// addressing, cut a download connection after some bytes, send an Error
// frame, go silent after the open, report entries twice, send frames
// shorter than their sub-headers, and the result and resume offset of
// uploads. A counted fault is used up one connection at a time.
//
// Threads: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <mutex>

struct SimDataFaults {
    int refuseAddressing = -1; // result byte of the addressing reply
    bool addressingSilent = false;
    int refuseOpen = -1;        // result byte of the open reply ...
    int refuseOpenCount = 0;    // ... for this many opens (-1: every open)
    int64_t cutAfterBytes = -1; // the next download connection closes after this many bytes
    int errorValue = -1;        // an Error frame with this value opens the next receive connections ...
    int errorCount = 0;         // ... this many of them
    bool silent = false;        // accept opens, then send nothing
    bool duplicateEntries = false;
    bool shortFrames = false; // a Data frame and a PlaybackRecord shorter than their sub-headers open each receive

    uint32_t resultValue = 0;  // the server result of uploads, upgrade orders and configuration sets
    int64_t resumeOffset = -1; // the resume offset every upload open announces (-1: what is held)
    bool fullFrameBeforeResult =
        false; // a frame of an unknown type, as long as a frame can be, before an upload's result
};

class CSimDataFaults {
public:
    void Set(const SimDataFaults& faults);
    SimDataFaults Get() const;

    // The result byte that refuses this open (one use of the counted
    // fault); -1 when the open is accepted.
    int TakeOpenRefusal();

    // What a receive connection does after its open reply: an Error frame
    // with errorValue (one use of the counted fault; -1 none), nothing at
    // all, frames shorter than their sub-headers first.
    struct Receive {
        int errorValue = -1;
        bool silent = false;
        bool shortFrames = false;
    };
    Receive TakeReceive();

    // The byte count after which this download connection closes (used
    // once); -1 when it runs whole.
    int64_t TakeCutAfterBytes();

private:
    // Takes one use of a counted fault: true with its value while the count
    // lasts (a count of -1 never runs out).
    static bool TakeFault(int* value, int* count);

    mutable std::mutex m_mutex; // guards m_faults
    SimDataFaults m_faults;
};
