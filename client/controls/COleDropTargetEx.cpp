/*
 * Turns the Qt drag and drop events of one window into calls of handlers that speak in OLE key
 * states and drop effects. Register puts an event filter on the window; the filter translates each
 * event, wraps its data in a COleDropInfo and passes it to the matching handler. The effect a
 * handler returns goes back to Qt as the accepted action, or as a refusal when it is
 * DROPEFFECT_NONE. Without a registered window or a matching handler the answer is no effect.
 */
#include "client/controls/COleDropTargetEx.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

// Keeps only a pointer to the mime data, so a handler that needs the content after the event must
// copy it out.
COleDropInfo::COleDropInfo(const QMimeData* data, uint32_t keyState, uint32_t dropEffect, uint32_t dropEffectList,
                           QPoint point)
    : m_pDataObject(data), m_dwKeyState(keyState), m_dropEffect(dropEffect), m_dropEffectList(dropEffectList),
      m_point(point)
{
}

QByteArray COleDropInfo::GetData(const QString& format) const
{
    return m_pDataObject ? m_pDataObject->data(format) : QByteArray();
}

COleDropTargetEx::COleDropTargetEx(QObject* parent) : QObject(parent) {}

bool COleDropTargetEx::Register(QWidget* window, COleDropHandlers handlers)
{
    if (!window)
        return false;
    // Takes the filter off the window served before, while m_window still names it. A null window
    // returns earlier and leaves the present registration as it was.
    Revoke();
    m_window = window;
    m_handlers = std::move(handlers);
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    return true;
}

void COleDropTargetEx::Revoke()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_handlers = {};
}

uint32_t COleDropTargetEx::OnDragEnter(const QMimeData* data, uint32_t keyState, QPoint point)
{
    if (!m_window || !m_handlers.dragEnter)
        return DROPEFFECT_NONE;
    return m_handlers.dragEnter(COleDropInfo(data, keyState, 0, 0, point));
}

uint32_t COleDropTargetEx::OnDragOver(const QMimeData* data, uint32_t keyState, QPoint point)
{
    if (!m_window || !m_handlers.dragOver)
        return DROPEFFECT_NONE;
    return m_handlers.dragOver(COleDropInfo(data, keyState, 0, 0, point));
}

bool COleDropTargetEx::OnDrop(const QMimeData* data, uint32_t dropEffect, QPoint point)
{
    if (!m_window || !m_handlers.drop)
        return false;
    return m_handlers.drop(COleDropInfo(data, 0, dropEffect, 0, point));
}

int32_t COleDropTargetEx::OnDropEx(const QMimeData* data, uint32_t dropDefault, uint32_t dropList, QPoint point)
{
    if (!m_window || !m_handlers.dropEx)
        return 0;
    return m_handlers.dropEx(COleDropInfo(data, 0, dropDefault, dropList, point));
}

void COleDropTargetEx::OnDragLeave()
{
    if (m_window && m_handlers.dragLeave)
        m_handlers.dragLeave();
}

uint32_t COleDropTargetEx::Drop(const QMimeData* data, uint32_t dropEffect, uint32_t allowed, QPoint point)
{
    // The dropEx handler is asked first: -1 passes the drop on to the drop handler, any other
    // result, 0 included, is the final effect. The drop handler only says yes or no, so yes stands
    // for the proposed effect.
    const int32_t performed = OnDropEx(data, dropEffect, allowed, point);
    if (performed != -1)
        return static_cast<uint32_t>(performed);
    return OnDrop(data, dropEffect, point) ? dropEffect : DROPEFFECT_NONE;
}

// Buttons and modifiers add up as bits: the left button with Ctrl gives MK_LBUTTON | MK_CONTROL,
// 0x0009.
uint32_t COleDropTargetEx::KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    uint32_t state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    if (modifiers & Qt::AltModifier)
        state |= MK_ALT;
    return state;
}

uint32_t COleDropTargetEx::EffectsOf(Qt::DropActions actions)
{
    uint32_t effects = 0;
    if (actions & Qt::CopyAction)
        effects |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        effects |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        effects |= DROPEFFECT_LINK;
    return effects;
}

// Qt takes a single action, so of several effect bits the first in the order move, copy, link
// wins: copy and move together (3) become a move.
Qt::DropAction COleDropTargetEx::ActionOf(uint32_t effect)
{
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

bool COleDropTargetEx::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // One cast serves both events, since QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const uint32_t keys = KeyStateOf(drag->buttons(), drag->modifiers());
        const QPoint point = drag->position().toPoint();
        const uint32_t effect = event->type() == QEvent::DragEnter ? OnDragEnter(drag->mimeData(), keys, point)
                                                                   : OnDragOver(drag->mimeData(), keys, point);
        if (effect != DROPEFFECT_NONE) {
            // Set before accept(), which keeps the action chosen here even when it differs from
            // the one Qt proposed.
            drag->setDropAction(ActionOf(effect));
            drag->accept();
        } else {
            drag->ignore();
        }
        // True also for a refused drag: the window's own drag handlers never see the event, and
        // the ignored flag alone tells Qt of the refusal.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const uint32_t proposed = EffectsOf(drop->dropAction());
        const uint32_t effect =
            Drop(drop->mimeData(), proposed, EffectsOf(drop->possibleActions()), drop->position().toPoint());
        if (effect != DROPEFFECT_NONE) {
            drop->setDropAction(ActionOf(effect));
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        OnDragLeave();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
