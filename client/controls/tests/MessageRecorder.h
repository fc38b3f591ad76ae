// A window that records the control messages it receives and answers them
// from a table.
#pragma once

#include "client/controls/CtrlMessage.h"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

struct RecordedMessage {
    uint32_t message;
    CtrlWParam wParam;
    CtrlLParam lParam;
};

class MessageRecorder : public QWidget {
public:
    using Handler = std::function<CtrlResult(const CCtrlMessageEvent&)>;

    // Kept in order of arrival and not cleared here, so Count covers the window's whole life
    // unless a test empties it.
    std::vector<RecordedMessage> messages;
    std::map<uint32_t, Handler> handlers;

    int Count(uint32_t message) const
    {
        int n = 0;
        for (const auto& m : messages)
            n += m.message == message;
        return n;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == CCtrlMessageEvent::Type()) {
            auto* msg = static_cast<CCtrlMessageEvent*>(event);
            // Recorded before the lookup, so a message without a handler is kept too, and a
            // running handler already finds its own message here.
            messages.push_back({msg->Message(), msg->WParam(), msg->LParam()});
            auto it = handlers.find(msg->Message());
            // Without an entry the event keeps the result it came with.
            if (it != handlers.end())
                msg->SetResult(it->second(*msg));
            return true;
        }
        return QWidget::event(event);
    }
};
