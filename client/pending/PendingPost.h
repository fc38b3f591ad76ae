// Stand-in for the one way of posting to a window until platform/ui lands:
// a Qt event carrying a message number, two values and the release of its
// payload, which runs exactly once unless the receiver takes the payload.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>

class CWindowMsgEvent : public QEvent {
public:
    static QEvent::Type EventType();
    CWindowMsgEvent(uint32_t message, uintptr_t wparam, intptr_t lparam, std::function<void()> release)
        : QEvent(EventType()), m_message(message), m_wparam(wparam), m_lparam(lparam), m_release(std::move(release))
    {
    }
    ~CWindowMsgEvent() override
    {
        if (m_release)
            m_release();
    }
    uint32_t Message() const { return m_message; }
    uintptr_t WParam() const { return m_wparam; }
    intptr_t LParam() const { return m_lparam; }
    // The receiver now owns the payload; the event will not release it.
    void TakePayload() { m_release = nullptr; }

private:
    uint32_t m_message;
    uintptr_t m_wparam;
    intptr_t m_lparam;
    std::function<void()> m_release;
};

// False (nothing posted, release not run) for a null window.
bool PostWindowMessage(QObject* window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                       std::function<void()> release);
