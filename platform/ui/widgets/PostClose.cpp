#include "platform/ui/widgets/PostClose.h"

#include <QMetaObject>
#include <QWidget>

void PostClose(QWidget* window)
{
    // The window is the call's context: a window destroyed first drops it.
    if (window)
        QMetaObject::invokeMethod(
            window, [window] { window->close(); }, Qt::QueuedConnection);
}
