/*
 * Fills a place with one window at a time: Fill releases the former occupant before it takes the
 * next. The QPointer turns null when a window is destroyed elsewhere, for instance by its parent,
 * and Release then deletes nothing.
 */
#include "client/mainwindow/CPaneSlot.h"

QWidget* CPaneSlot::Fill(QWidget* window, QWidget* parent, const QString& name)
{
    Release();
    if (window) {
        window->setParent(parent);
        m_owned = false;
    } else {
        auto* frame = new QFrame(parent);
        frame->setObjectName(name);
        frame->setProperty("emptyPane", true);
        frame->setFrameShape(QFrame::StyledPanel);
        window = frame;
        m_owned = true;
    }
    m_window = window;
    return window;
}

void CPaneSlot::Release()
{
    QWidget* window = m_window.data();
    m_window = nullptr;
    if (!window)
        return;
    if (m_owned) {
        delete window;
    } else {
        window->hide();
        window->setParent(nullptr);
    }
    m_owned = false;
}
