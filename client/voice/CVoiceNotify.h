// Where a voice session's status goes: the window it is posted to. The
// status comes on the live-media library's thread and is only posted, a
// VoiceStatus to the window's handler (PostedEvent.h), through the
// window's registry handle: a status posted while the window closes is
// either queued before it goes (and freed with it) or not posted at all.
//
// Threads: any; Set and Post take the same lock.
#pragma once

#include "platform/ui/PostedEvent.h"

#include <mutex>

// A voice session's status, posted to its window.
struct VoiceStatus {
    int status = 0;
};

class CVoiceNotify {
public:
    void Set(CPostTarget<VoiceStatus> window);
    // Posts the status when a window is set and still there; true when
    // posted.
    bool Post(int status);

private:
    std::mutex m_mutex; // guards m_window (a copy is read while Set writes)
    CPostTarget<VoiceStatus> m_window;
};
