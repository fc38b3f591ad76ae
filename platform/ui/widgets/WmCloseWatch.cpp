/*
 * Picks the window manager's close request for one window out of the raw X events before Qt
 * handles them, and turns it into a queued close(). Both constructors settle two atoms and call
 * Install, which registers the filter that compares messages with them. If either atom is 0,
 * nothing is registered and the object stays inert.
 */
#include "platform/ui/widgets/WmCloseWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

uint32_t InternAtom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks only for an atom that already exists: an unknown name gives 0, as a failed reply
    // does, and Install takes 0 as off.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

CWmCloseWatch::CWmCloseWatch(QWidget* window) : m_window(window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    m_protocols = InternAtom(connection, "WM_PROTOCOLS");
    m_delete = InternAtom(connection, "WM_DELETE_WINDOW");
    Install();
}

CWmCloseWatch::CWmCloseWatch(QWidget* window, uint32_t protocolsAtom, uint32_t deleteAtom)
    : m_window(window), m_protocols(protocolsAtom), m_delete(deleteAtom)
{
    Install();
}

CWmCloseWatch::~CWmCloseWatch()
{
    // The application object may already be gone when the watch is destroyed.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void CWmCloseWatch::Install()
{
    if (m_protocols && m_delete)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

bool CWmCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_window || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as window managers do: 161 & 0x7f gives 33,
    // XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_delete)
        return false;
    const QWindow* handle = m_window->windowHandle();
    if (!handle || client->window != static_cast<uint32_t>(handle->winId()))
        return false;
    // Closed as the close box closes it, once this message has been
    // handled: the window's own close handling runs (questions end as
    // cancelled, loops end), and no modal window can hold it back.
    ++m_taken;
    QPointer<QWidget> window = m_window;
    QMetaObject::invokeMethod(
        window,
        [window] {
            // Checked again because the window may have been deleted or hidden since the call was
            // queued.
            if (window && window->isVisible())
                window->close();
        },
        Qt::QueuedConnection);
    return true;
}
