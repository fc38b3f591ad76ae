// Records handed to a window in bursts rather than one posted message each.
//
// Any thread appends a record; the first record after the window took the
// queue posts one CBatchQueued<T> to the window (a typed post, PostedEvent.h:
// the window has a handler `void OnPosted(CBatchQueued<T>)`), and the window's
// handler takes every record queued so far, in the order appended. So a
// steady stream of small records wakes the window once per burst, however
// many records the burst holds, and the window decides when it takes them
// (at once, or on its next frame).
//
// Each record is released exactly once: by whoever took it from the queue,
// or by the batch itself when it is destroyed with records still queued.
// StopPosting stops the posting: after it returns no thread posts to the
// window again; records appended later wait in the queue until the batch
// goes. The window is reached through its registry handle (CPostTarget),
// so a window destroyed first takes no post either.
#pragma once

#include "platform/ui/PostedEvent.h"

#include <QObject>

#include <mutex>
#include <utility>
#include <vector>

// The wake a batch of T posts: records are queued, take them.
template <class T>
struct CBatchQueued {
};

template <class T>
class CPostedBatch {
public:
    using Release = void (*)(T*);

    CPostedBatch(CPostTarget<CBatchQueued<T>> window, Release release) : m_window(window), m_release(release) {}
    ~CPostedBatch()
    {
        for (T* record : m_queued)
            m_release(record);
    }
    CPostedBatch(const CPostedBatch&) = delete;
    CPostedBatch& operator=(const CPostedBatch&) = delete;

    // Any thread: the batch takes the record (null is ignored).
    void Append(T* record)
    {
        if (!record)
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_queued.push_back(record);
        if (m_posted || !m_window)
            return;
        m_posted = true;
        // Under the lock, so StopPosting waits for a post under way.
        m_window.Post(CBatchQueued<T>{});
    }

    // The window's thread: every queued record, oldest first; they are the
    // caller's now. The next Append posts again.
    std::vector<T*> Take()
    {
        std::vector<T*> taken;
        std::lock_guard<std::mutex> lock(m_lock);
        taken.swap(m_queued);
        m_posted = false;
        return taken;
    }

    // Nothing is posted to the window from now on.
    void StopPosting()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_window = {};
    }

    size_t Queued() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_queued.size();
    }

private:
    mutable std::mutex m_lock;
    CPostTarget<CBatchQueued<T>> m_window;
    const Release m_release;
    std::vector<T*> m_queued;
    bool m_posted = false;
};
