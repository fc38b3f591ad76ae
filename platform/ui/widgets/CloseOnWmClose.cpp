/*
 * Turns a WM_CLOSE window message into QWidget::close() through an event filter on the widget.
 */
#include "platform/ui/widgets/CloseOnWmClose.h"

#include "platform/ui/WindowMessage.h"

#include <QWidget>

namespace {

class CCloseOnWmClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CWindowMessageEvent* message = AsWindowMessage(event);
        if (message && message->Message() == WM_CLOSE) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                widget->close();
            // The message is consumed even when the watched object is no widget; every other event
            // passes on to it.
            return true;
        }
        return false;
    }
};

} // namespace

void InstallCloseOnWmClose(QObject* widget)
{
    if (widget)
        widget->installEventFilter(new CCloseOnWmClose(widget));
}
