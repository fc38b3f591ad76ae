#include "platform/ui/widgets/WindowLoops.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

const char* const kUseProperty = "zuqUseDuringWindowLoops";
const char* const kCloseProperty = "zuqCloseDuringWindowLoops";

std::vector<QPointer<QWidget>> g_loops; // windows shown modal, open now, in the order shown
QPointer<QWidget> g_closing;            // the window whose close ends every loop
bool g_guardInstalled = false;

void DropGone()
{
    std::erase_if(g_loops, [](const QPointer<QWidget>& loop) { return !loop || !loop->isVisible(); });
}

// Ends a window's loop as if the operator cancelled it.
void EndLoop(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->done(QDialog::Rejected);
    else
        window->close();
}

// Whether window is top or a window whose chain of parents reaches top (a
// dialog it opened, the list of one of its boxes).
bool IsWithin(QWidget* widget, const QWidget* top)
{
    for (QWidget* window = widget ? widget->window() : nullptr; window;) {
        if (window == top)
            return true;
        QWidget* parent = window->parentWidget();
        window = parent ? parent->window() : nullptr;
    }
    return false;
}

bool IsNamed(const QObject* object, const char* property)
{
    return object && object->property(property).toBool();
}

// The widget, or the first of its parents, named for use.
bool IsUsable(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (IsNamed(widget, kUseProperty))
            return true;
    return false;
}

// Within a usable menu, only named actions and submenus trigger.
bool MenuActionUsable(const QAction* action)
{
    return !action || action->menu() || IsNamed(action, kUseProperty);
}

bool MenuInputUsable(QMenu* menu, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        return MenuActionUsable(menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Escape:
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return MenuActionUsable(menu->activeAction());
        default:
            return false; // a mnemonic letter would trigger its item
        }
    default:
        return true;
    }
}

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

void BringToFront(QWidget* window)
{
    QTimer::singleShot(0, window, [window] {
        window->raise();
        window->activateWindow();
    });
}

class CWindowLoopGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                OnShow(widget);
            return false;
        }
        if (type == QEvent::Close)
            return event->spontaneous() && CloseBlocked(watched, event);
        if (g_loops.empty() || !IsInput(type))
            return false;
        return InputBlocked(watched, event);
    }

private:
    static void OnShow(QWidget* window)
    {
        if (window->windowModality() == Qt::NonModal || window->windowType() == Qt::Popup)
            return;
        // Shown without Qt's modality: the guard keeps the input to it.
        window->setWindowModality(Qt::NonModal);
        DropGone();
        if (std::find(g_loops.begin(), g_loops.end(), window) == g_loops.end())
            g_loops.push_back(window);
        if (AreWindowLoopsRefused()) {
            // Once its loop runs: the client is closing.
            QPointer<QWidget> ending(window);
            QTimer::singleShot(0, window, [ending] { EndLoop(ending); });
        }
    }

    static bool CloseBlocked(QObject* watched, QEvent* event)
    {
        auto* window = qobject_cast<QWidget*>(watched);
        QWidget* top = InnermostWindowLoop();
        if (!top || !window || !window->isWindow() || IsWithin(window, top) || IsNamed(window, kCloseProperty))
            return false;
        event->ignore();
        return true;
    }

    static bool InputBlocked(QObject* watched, QEvent* event)
    {
        QWidget* top = InnermostWindowLoop();
        if (!top)
            return false;
        QWidget* widget = qobject_cast<QWidget*>(watched);
        if (auto* action = qobject_cast<QAction*>(watched)) {
            // A shortcut of an action: named ones, and the open window's own.
            if (IsNamed(action, kUseProperty))
                return false;
            widget = qobject_cast<QWidget*>(action->parent());
            if (!widget || !IsWithin(widget, top)) {
                event->ignore();
                return true;
            }
            return false;
        }
        if (auto* shortcut = qobject_cast<QShortcut*>(watched))
            widget = qobject_cast<QWidget*>(shortcut->parent());
        if (!widget || IsWithin(widget, top))
            return false;
        if (IsUsable(widget)) {
            auto* menu = qobject_cast<QMenu*>(widget);
            if (!menu || MenuInputUsable(menu, event))
                return false;
        } else if (widget->window()->windowType() == Qt::Popup) {
            // A pop-up is never blocked, as under Qt's modality: a menu the
            // open window made without a parent works; none of the other
            // windows can open one meanwhile.
            return false;
        }
        if (event->type() == QEvent::MouseButtonPress)
            BringToFront(top);
        event->ignore();
        return true;
    }
};

} // namespace

void InstallWindowLoopGuard()
{
    if (g_guardInstalled || !qApp)
        return;
    g_guardInstalled = true;
    qApp->installEventFilter(new CWindowLoopGuard(qApp));
}

void LetUseDuringWindowLoops(QObject* target)
{
    if (target)
        target->setProperty(kUseProperty, true);
}

void LetCloseDuringWindowLoops(QWidget* window)
{
    if (window)
        window->setProperty(kCloseProperty, true);
}

bool IsWindowLoopRunning()
{
    return InnermostWindowLoop() != nullptr;
}

QWidget* InnermostWindowLoop()
{
    DropGone();
    return g_loops.empty() ? nullptr : g_loops.back().data();
}

void EndWindowLoops(QWidget* closing)
{
    g_closing = closing;
    DropGone();
    const std::vector<QPointer<QWidget>> loops = g_loops;
    for (auto loop = loops.rbegin(); loop != loops.rend(); ++loop)
        EndLoop(*loop);
}

bool AreWindowLoopsRefused()
{
    return g_closing && !g_closing->isVisible();
}
