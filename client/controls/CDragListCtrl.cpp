/*
 * Turns a left press that is held down into one call of the owner's handler. A press starts the
 * timer, a release stops it, and its expiry goes through timerEvent to OnTimer.
 */
#include "client/controls/CDragListCtrl.h"

#include <QMouseEvent>

CDragListCtrl::CDragListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
}

void CDragListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_holdTimer.start(kHoldMs, this);
    QTreeWidget::mousePressEvent(event);
}

void CDragListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_holdTimer.stop();
    QTreeWidget::mouseReleaseEvent(event);
}

void CDragListCtrl::timerEvent(QTimerEvent* event)
{
    // The base class runs timers of its own, so other ids must be passed on.
    if (event->timerId() == m_holdTimer.timerId()) {
        OnTimer(kHoldTimer);
        return;
    }
    QTreeWidget::timerEvent(event);
}

void CDragListCtrl::OnTimer(int id)
{
    if (id != kHoldTimer)
        return;
    // The timer repeats until stopped; stopping it before the call keeps one hold to one report,
    // even if the handler runs an event loop.
    m_holdTimer.stop();
    if (m_onHold)
        m_onHold();
}
