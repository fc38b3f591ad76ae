// A window stand-in that keeps what the workers post to it.
#pragma once

#include "client/recsearch/RecSearchWorkers.h"
#include "platform/ui/PostedEvent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <functional>
#include <vector>

// The kinds of post a worker makes.
enum class SinkPost { SearchState, SearchFile, DownloadState };

struct SinkMessage {
    SinkPost message;
    int type;                     // a state's type
    int code;                     // a state's code
    std::vector<uint8_t> payload; // a copy of a posted entry
};

class CMessageSink : public QObject {
public:
    std::vector<SinkMessage> messages;

    bool event(QEvent* e) override { return DeliverPosted(e) || QObject::event(e); }
    void OnPosted(RecSearchState state) { messages.push_back({SinkPost::SearchState, state.type, state.code, {}}); }
    void OnPosted(RecDownloadState state) { messages.push_back({SinkPost::DownloadState, state.type, state.code, {}}); }
    void OnPosted(std::unique_ptr<_IDNRecFileInfo> entry)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(entry.get());
        messages.push_back({SinkPost::SearchFile, 0, 0, std::vector<uint8_t>(p, p + sizeof(*entry))});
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
