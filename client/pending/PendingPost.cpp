/*
 * Wraps a window message in a Qt event whose type number is registered with Qt on first use and
 * then kept.
 */
#include "PendingPost.h"

#include <QCoreApplication>

QEvent::Type CWindowMsgEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostWindowMessage(QObject* window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                       std::function<void()> release)
{
    if (!window)
        return false;
    // Qt owns a posted event and deletes it after delivery, or when the receiver is destroyed
    // first, and the event's destructor then runs the release.
    QCoreApplication::postEvent(window, new CWindowMsgEvent(message, wparam, lparam, std::move(release)));
    return true;
}
