// A window stand-in that keeps the messages posted to it.
#pragma once

#include "platform/ui/WindowMessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <functional>
#include <vector>

struct SinkMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<uint8_t> payload; // a copy of a posted entry
};

class CMessageSink : public QObject {
public:
    std::vector<SinkMessage> messages;
    size_t payloadBytes = 0; // bytes of wParam copied for payload messages
    UINT payloadMessage = 0;

    bool event(QEvent* e) override
    {
        if (CWindowMessageEvent* m = AsWindowMessage(e)) {
            SinkMessage s{m->Message(), m->WParam(), m->LParam(), {}};
            if (m->Message() == payloadMessage && m->WParam()) {
                const auto* p = reinterpret_cast<const uint8_t*>(m->WParam());
                s.payload.assign(p, p + payloadBytes);
            }
            messages.push_back(std::move(s));
            return true;
        }
        return QObject::event(e);
    }
};

// Runs the event loop until the condition holds or ms passed.
inline bool PumpUntil(const std::function<bool()>& condition, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
