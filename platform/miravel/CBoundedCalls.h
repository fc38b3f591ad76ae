// The map viewer's provider calls (address look-ups, position conversions)
// on a few long-lived threads: a caller queues its call and waits for the
// answer at most its time-out, so a provider that hangs never holds the
// caller. The threads start with the first call and stay; one more starts
// only when every thread is busy (a call that hangs keeps its thread), up
// to the thread bound.
//
// Calls wait in a bounded queue, answered in the order they came. A call
// for the same key as one waiting or running (the same kind of call for the
// same position, rounded to what the request carries) is not queued again:
// its caller waits for the answer of the one already there. A call whose
// callers have all stopped waiting is dropped before it runs. With the queue
// full a new call fails at once.
//
// Shutdown (and the destructor) ends the threads: waiting callers fail at
// once, idle threads end, a running call is waited for up to the given
// bound; a thread still inside its call after that is let go and ends
// on its own when the call returns (it shares only the state its call
// needs, never the caller's).
//
// Threads: every function from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CBoundedCalls {
public:
    // What a call gives back: found or converted (ok) with a text or a
    // position.
    struct Answer {
        bool ok = false;
        std::string text;
        double x = 0;
        double y = 0;
    };
    using Call = std::function<Answer()>;
    // Calls of equal keys give the same answer. kind: the call (an address
    // source, a conversion); generation: the provider's; x, y: the position
    // as the call sees it (an address look-up: in millionths of a degree).
    struct Key {
        int kind = 0;
        int correction = 0;
        uint64_t generation = 0;
        int64_t x = 0;
        int64_t y = 0;
        bool operator==(const Key& other) const
        {
            return kind == other.kind && correction == other.correction && generation == other.generation &&
                   x == other.x && y == other.y;
        }
    };
    // A position in degrees as a key's x and y: rounded to the millionth of
    // a degree.
    static int64_t Micro(double degrees);

    static constexpr size_t kMaxThreads = 4;
    static constexpr size_t kMaxPending = 64;

    explicit CBoundedCalls(size_t maxThreads = kMaxThreads, size_t maxPending = kMaxPending);
    // Shutdown with a bound of 5 s, unless shut down before.
    ~CBoundedCalls();
    CBoundedCalls(const CBoundedCalls&) = delete;
    CBoundedCalls& operator=(const CBoundedCalls&) = delete;

    // The call's answer within the time-out. False: no answer in time, the
    // queue full, or shut down.
    bool Run(const Key& key, Call call, std::chrono::milliseconds timeout, Answer* answer);
    // Ends the threads (see above); later calls fail at once.
    void Shutdown(std::chrono::milliseconds bound);
    // Ends the threads as Shutdown does, then takes calls again: the next
    // call starts a thread anew (a session's end leaves no thread behind).
    void Rest(std::chrono::milliseconds bound);

    struct Counts {
        size_t threads = 0;   // threads alive
        size_t pending = 0;   // calls queued, not yet running
        size_t ran = 0;       // calls run
        size_t joined = 0;    // calls answered by one of the same key
        size_t refused = 0;   // calls refused with the queue full
        size_t abandoned = 0; // calls dropped before running: nobody waited any more
    };
    Counts GetCounts() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
