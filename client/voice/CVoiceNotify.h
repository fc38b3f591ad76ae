// Where a voice session's status goes: the window and its message number.
// The status comes on the live-media library's thread and is only posted
// (message, wParam = status, lParam = 0).
//
// Threads: any; Set and Post take the same lock.
#pragma once

#include "base/WinTypes.h"

#include <QObject>
#include <QPointer>

#include <mutex>

class CVoiceNotify {
public:
    void Set(QObject* window, UINT message);
    // Posts (message, status, 0) when a window is set.
    void Post(int status);

private:
    std::mutex m_mutex; // guards both fields
    QPointer<QObject> m_window;
    UINT m_message = 0;
};
