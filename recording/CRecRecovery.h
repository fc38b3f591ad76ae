// The recovery of recordings a client left open: a file is written under
// its start time twice and renamed with its end time once closed, so a
// file whose client ended without closing it (a crash, a kill, a power
// cut) keeps a name that says it lasted no time, and its container has no
// index. The record manager walks every recording root at its start (on
// a thread of its own) and renames each such file from its last whole
// frame: the frames' span is counted by the container reader, which reads
// a file cut in the middle of a frame up to the frame before.
//
// A file is left as it is when its name does not carry the start twice,
// when it was closed (its index says how long it is: a recording of less
// than a second), when a writer of any process holds it (its advisory
// lock), when its frames span less than a second, or when a file of the
// new name exists: a file is renamed in one step and never replaces one.
//
// The walk is a task of the recording pool (no thread of its own): each
// tick walks for up to kSliceMs, a device folder at a time, so a tree of
// years of recordings never holds a pool thread for long; once the walk
// has ended its tick says so and the pool lets the task go (a pool that
// keeps an ended walk would wake for it every tick of the session).
//
// Threads: Begin before the task is added to a pool; Run (WalkFor) on one
// thread at a time; IsWalking from any thread. RecoverFile from any
// thread.
#pragma once

#include "platform/ravlin/Ravlin.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

class CRecRecovery : public CTPThread {
public:
    static constexpr int kSliceMs = 20;

    explicit CRecRecovery(void* mediaContext) : m_context(mediaContext) {}

    // One record file (its full path). True when it was renamed; *renamed
    // (when given) gets the new path.
    bool RecoverFile(const std::string& path, std::string* renamed = nullptr);

    // Queues a walk of record folders ("<root>/ZUQ_MEDIA/RECORD/", ending
    // in "/"): their day folders' device folders ("YYYY-MM-DD/<device>/").
    void Begin(const std::vector<std::string>& recordFolders);
    // Walks for up to ms milliseconds (a device folder at least); false
    // once the walk has ended.
    bool WalkFor(int ms);
    // The pool's tick: one slice of the walk; done once the walk has
    // ended.
    int Run() override { return WalkFor(kSliceMs) ? TD_RUN_AGAIN : TD_RUN_DONE; }
    bool IsWalking() const { return m_walking.load(); }
    // Files the walks renamed so far.
    int Renamed() const { return m_renamed.load(); }

    // A whole walk of one record folder at once; how many files it renamed.
    int RecoverRecordFolder(const std::string& recordFolder);

private:
    void RecoverDeviceFolder(const std::string& folder);

    void* m_context;
    // Folders still to walk, the next one last: (path ending in "/", depth:
    // 0 record folder, 1 day folder, 2 device folder).
    std::vector<std::pair<std::string, int>> m_pending;
    std::atomic<bool> m_walking{false};
    std::atomic<int> m_renamed{0};
};
