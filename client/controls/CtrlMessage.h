// Messages that the client's own controls send to their owners.
//
// A control stores the message numbers its owner chose and sends them
// synchronously (the reply comes back at once), as a window message would
// be sent. The message travels as a Qt event delivered by
// QCoreApplication::sendEvent on the calling (user-interface) thread; the
// receiver handles it in its event() and writes the reply into the event.
#pragma once

#include <QEvent>

#include <cstdint>

using CtrlWParam = uintptr_t;
using CtrlLParam = intptr_t;
using CtrlResult = intptr_t;

class CCtrlMessageEvent : public QEvent {
public:
    CCtrlMessageEvent(uint32_t message, CtrlWParam wParam, CtrlLParam lParam);

    // The event type every control message uses (registered on first use).
    static QEvent::Type Type();

    uint32_t Message() const { return m_message; }
    CtrlWParam WParam() const { return m_wParam; }
    CtrlLParam LParam() const { return m_lParam; }
    CtrlResult Result() const { return m_result; }
    void SetResult(CtrlResult result) { m_result = result; }

private:
    uint32_t m_message;
    CtrlWParam m_wParam;
    CtrlLParam m_lParam;
    CtrlResult m_result = 0;
};

// Sends a message to target and returns its reply; 0 when there is no
// target or nobody set a reply (as an unhandled window message answers 0).
CtrlResult SendCtrlMessage(QObject* target, uint32_t message, CtrlWParam wParam = 0, CtrlLParam lParam = 0);
// Posts a message to target: the same event, delivered later from the
// event loop (as a posted window message); its reply is dropped. False for
// a null target.
bool PostCtrlMessage(QObject* target, uint32_t message, CtrlWParam wParam = 0, CtrlLParam lParam = 0);

// Clipboard formats of drag and drop: a name registered once gets a number
// from 0xC000 up, as the platform's registered formats do; the data travels
// in QMimeData under the name itself.
uint32_t RegisterClipboardFormat(const char* name);
// The name of a registered format; empty for an unknown number.
QString GetClipboardFormatName(uint32_t format);
