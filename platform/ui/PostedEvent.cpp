/*
 * Recognises typed posts by a single event type registered on first use, which makes the downcast
 * in DeliverPosted valid.
 */
#include "platform/ui/PostedEvent.h"

QEvent::Type CPostedEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool DeliverPosted(QEvent* event)
{
    if (!event || event->type() != CPostedEvent::EventType())
        return false;
    static_cast<CPostedEvent*>(event)->Deliver();
    return true;
}
