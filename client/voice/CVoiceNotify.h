// Where a voice session's status goes: the window it is posted to. The
// status comes on the live-media library's thread and is only posted, a
// VoiceStatus to the window's handler (PostedEvent.h).
//
// Threads: any; Set and Post take the same lock.
#pragma once

#include "platform/ui/PostedEvent.h"

#include <QObject>
#include <QPointer>

#include <mutex>

// A voice session's status, posted to its window.
struct VoiceStatus {
    int status = 0;
};

class CVoiceNotify {
public:
    void Set(CPostTarget<VoiceStatus> window);
    // Posts the status when a window is set and still there.
    void Post(int status);

private:
    std::mutex m_mutex; // guards both fields
    CPostTarget<VoiceStatus> m_window;
    QPointer<QObject> m_alive; // the window's object, null once it went
};
