// Posted window messages: how a library thread or a later step hands a
// message number, two values and an optional payload to a window.
//
// The posted event owns its payload's release: it runs exactly once, when
// the event is destroyed, whether the event was delivered, never delivered
// (the window was destroyed first) or dropped at shut-down, unless the
// handler took the payload over with Detach(). Message numbers are private
// to the receiving window class.
//
// PostWindowMessage may be called from any thread while the target exists;
// the event is delivered on the target's thread.
#pragma once

#include "base/WinTypes.h"

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>

using WPARAM = uintptr_t;
using LPARAM = intptr_t;

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_USER = 0x0400;

class CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam, std::function<void()> release);
    ~CWindowMessageEvent() override;
    CWindowMessageEvent(const CWindowMessageEvent&) = delete;
    CWindowMessageEvent& operator=(const CWindowMessageEvent&) = delete;

    // The event type, registered once.
    static QEvent::Type EventType();

    UINT Message() const { return m_message; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }
    // The handler keeps the payload: its release will not run.
    void Detach() { m_release = nullptr; }

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::function<void()> m_release;
};

// Posts the message to target. False for a null target: the event is not
// made and release is not run, so the caller frees its payload itself.
bool PostWindowMessage(QObject* target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                       std::function<void()> release = {});

// The posted message in an event, or null when the event is none.
CWindowMessageEvent* AsWindowMessage(QEvent* event);
