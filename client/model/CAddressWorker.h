// The address lookups of a list (the alarm list, the track list, the
// statistics pages), off the user-interface thread: the list asks for the
// address of a row's position as it adds the row; one worker answers the
// requests in row order and hands each address to the list's delivery
// function (which posts it to the list). A lookup can take seconds (the
// outside viewer's bound is 5 s), so the window never waits.
//
// The source follows the address setting: 1 and 3 the outside viewer's
// two services with the GPS-fix correction, through the address lists'
// shared cache (CAddressCache), 2 the client's own address map (a function
// the list is given; none: no address), others no address.
//
// A list that gets rows without end (the alarm list) bounds the requests
// waiting: beyond the bound the oldest request is dropped, so a slow or
// dead source never makes the queue grow without limit. Such a list may
// also have the newest request answered first (its newest row is the one
// in view).
//
// Ask, Cancel and Stop from the list's thread; Lookup and Deliver run on
// the worker. Stop (and the destructor) waits for a running lookup.
#pragma once

#include "common/CBaseThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class CAddressWorker {
public:
    using Lookup = std::function<bool(double longitude, double latitude, std::string* address)>;
    // generation: the value given with the request; row: the row asked for.
    using Deliver = std::function<void(uint64_t generation, int row, std::string address)>;

    CAddressWorker() = default;
    ~CAddressWorker();
    CAddressWorker(const CAddressWorker&) = delete;
    CAddressWorker& operator=(const CAddressWorker&) = delete;

    // The lookup of an address setting; empty when it gives no address.
    static Lookup LookupOfType(int type, int gpsFix, Lookup addressMap);

    void SetLookup(Lookup lookup, Deliver deliver);
    bool HasLookup() const { return static_cast<bool>(m_lookup); }
    // At most this many requests wait (0: no bound); beyond it the oldest
    // is dropped. newestFirst: the newest request waiting is answered next.
    void SetQueueBound(size_t maxPending, bool newestFirst);
    // A source asked over the network is asked at most once per interval
    // (0: no pacing), as the monitoring list asks it; a position the kept
    // addresses answer (kept) is delivered at once, without waiting its
    // turn. With the newest first, the newest row waiting is the one asked
    // when the turn comes.
    void SetAskPacing(Lookup kept, DWORD intervalMs);
    // Queues a lookup; the worker starts on the first one. Found
    // addresses only are delivered, and each becomes the last address.
    void Ask(uint64_t generation, int row, double longitude, double latitude);
    // Queues a row that shows the last address found before it (in row
    // order), delivered when there is one.
    void AskLast(uint64_t generation, int row);
    // Drops the requests not yet started (a new generation also forgets
    // the last address).
    void Cancel();
    void Stop();
    size_t Pending();
    // The requests queued or being answered.
    size_t Outstanding();
    // Requests dropped at the bound.
    size_t Dropped();

private:
    struct Request {
        uint64_t generation;
        int row;
        double longitude, latitude;
        bool last;        // the last address, no lookup
        uint64_t seq = 0; // the order asked in
    };
    void Queue(const Request& request);
    void Work();
    // False when the request was answered from the kept addresses or waits
    // for the source's turn.
    bool TakeTurn(const Request& request);
    void DropOldestLocked();
    void RequeueUnaskedLocked();
    void Answer(const Request& request);
    void Found(const Request& request, std::string address);

    Lookup m_lookup;
    Deliver m_deliver;
    std::mutex m_mutex; // guards the queue and the stop flag
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    std::deque<Request> m_unasked; // paced: waiting for the source's turn, oldest first
    uint64_t m_seq = 0;
    bool m_stop = false;
    bool m_started = false;
    bool m_running = false;  // a request is being answered
    size_t m_maxPending = 0; // 0: no bound
    bool m_newestFirst = false;
    size_t m_dropped = 0;
    uint64_t m_lastGeneration = 0; // worker only: the last address's query
    std::string m_lastAddress;
    Lookup m_kept;                                   // set before the worker starts
    DWORD m_askIntervalMs = 0;                       // 0: no pacing
    std::chrono::steady_clock::time_point m_nextAsk; // worker only
    CBaseThread m_thread;
};
