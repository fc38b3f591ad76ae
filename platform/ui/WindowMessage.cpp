/*
 * Carries a window message through Qt's event queue and recovers it on arrival by its registered
 * type number.
 */
#include "platform/ui/WindowMessage.h"

#include <QCoreApplication>

CWindowMessageEvent::CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam, std::function<void()> release)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam), m_release(std::move(release))
{
}

CWindowMessageEvent::~CWindowMessageEvent()
{
    // Empty after Detach() or when the poster gave no release; calling an empty std::function
    // would throw.
    if (m_release)
        m_release();
}

QEvent::Type CWindowMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostWindowMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam, std::function<void()> release)
{
    if (!target)
        return false;
    // On the heap because Qt's queue takes ownership and deletes the event itself.
    QCoreApplication::postEvent(target, new CWindowMessageEvent(message, wParam, lParam, std::move(release)));
    return true;
}

CWindowMessageEvent* AsWindowMessage(QEvent* event)
{
    if (!event || event->type() != CWindowMessageEvent::EventType())
        return nullptr;
    return static_cast<CWindowMessageEvent*>(event);
}
