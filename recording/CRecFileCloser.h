// Finishes the record files the recording channels close: writes each
// file's index, puts its bytes on the disk (the record-file close syncs),
// then names it with its end time, frees its root and reports it. The sync
// of a whole file can take long on a slow or busy disk, and many channels
// close at the same split minute: it runs on threads of its own, so the
// pool threads that drain the channels' queues never wait for a disk.
//
// A file keeps the name it was written under (its start time twice) until
// its bytes are on the disk: a power cut never leaves an empty or partial
// file under a final name. Stop finishes every file handed in before it
// returns, so a shut-down leaves no file unnamed.
//
// While the threads do not run (before Start, after Stop) a file handed in
// is finished at once on the caller's thread.
//
// Threads: Start and Stop from the owner's thread, one at a time; Finish
// and Pending from any thread. The report is made on a closer thread (or
// the caller's, see above), without any lock of this class held.
#pragma once

#include "common/CBaseThread.h"
#include "recording/ClosedRecFile.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class IRecChanHost;

class CRecFileCloser {
public:
    // Threads that finish files side by side: syncs of different files
    // overlap on the disk, so a split minute of many channels ends sooner.
    static constexpr int kThreads = 4;

    // Reports go to the host's file-information callback.
    explicit CRecFileCloser(IRecChanHost& host) : m_host(host) {}
    ~CRecFileCloser();
    CRecFileCloser(const CRecFileCloser&) = delete;
    CRecFileCloser& operator=(const CRecFileCloser&) = delete;

    // Starts the threads; false when they run already or do not start (the
    // files are then finished on the callers' threads).
    bool Start();
    // Finishes every file handed in, then ends the threads.
    void Stop();
    // Takes the file over: queued for a closer thread, or finished at once
    // when none runs.
    void Finish(ClosedRecFile closed);
    // Files handed in and not finished yet.
    size_t Pending();

private:
    uint32_t WorkerLoop();
    void FinishNow(ClosedRecFile& closed);

    IRecChanHost& m_host;
    std::mutex m_lock; // guards the four fields below
    std::condition_variable m_changed;
    std::deque<ClosedRecFile> m_queue;
    size_t m_busy = 0;      // files a thread has taken and not finished
    bool m_running = false; // threads take files
    bool m_stopping = false;
    std::vector<std::unique_ptr<CBaseThread>> m_threads; // the owner's thread only
};
