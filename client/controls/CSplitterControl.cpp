/*
 * Lets a bar be dragged along one axis within a range and reports the distance to a handler. A
 * press records the bar's centre as start and drag position, each move clamps the pointer into the
 * range and redraws the tracking line, and the release shifts the bar by the difference. Positions
 * are screen coordinates, while the line's rectangle is in the parent's. The bar resizes no pane
 * itself: the static stretch methods do that for a caller.
 */
#include "client/controls/CSplitterControl.h"

#include "client/controls/ColorRef.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The tracking line: two 1-px lines one pixel either side of the drag point.
class CTrackLine : public QWidget {
public:
    CTrackLine(QWidget* parent, bool vertical) : QWidget(parent), m_vertical(vertical)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("trackLine");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(ColorFromRef(0xC8C8C8));
        if (m_vertical) {
            painter.drawLine(0, 0, 0, height() - 1);
            painter.drawLine(2, 0, 2, height() - 1);
        } else {
            painter.drawLine(0, 0, width() - 1, 0);
            painter.drawLine(0, 2, width() - 1, 2);
        }
    }

private:
    bool m_vertical;
};

} // namespace

CSplitterControl::CSplitterControl(QWidget* parent) : QWidget(parent) {}

bool CSplitterControl::Create(DWORD, const QRect& rect, QWidget* parent, UINT id)
{
    if (parent)
        setParent(parent);
    m_id = id;
    setObjectName(QString::number(id));
    QRect r = rect;
    if (r.height() > r.width()) {
        m_orientation = SPS_VERTICAL;
        r.setWidth(kThickness);
        setCursor(Qt::SizeHorCursor);
    } else {
        m_orientation = SPS_HORIZONTAL;
        r.setHeight(kThickness);
        setCursor(Qt::SizeVerCursor);
    }
    setGeometry(r);
    show();
    // Comes after orientation and geometry are set, as the centre is computed from both. Minimum
    // and maximum become equal, so a drag has no room until SetRange gives it some.
    SetRange(0, 0, -1);
    return true;
}

int CSplitterControl::AxisCentre() const
{
    const QPoint centre = mapToGlobal(QPoint(width() / 2, height() / 2));
    return Axis(centre);
}

int CSplitterControl::SetRange(int before, int after, int position)
{
    if (position < 0)
        position = AxisCentre();
    m_min = position - std::max(before, 0);
    m_max = position + std::max(after, 0);
    return position;
}

// A positive delta grows the window in both modes: a bar moved right by 10 means 10 for the pane
// on its left (CW_LEFTALIGN) and -10 for the one on its right (CW_RIGHTALIGN).
void CSplitterControl::StretchWidth(QWidget* window, int delta, int mode)
{
    if (!window || !window->parentWidget())
        return;
    QRect r = window->geometry();
    if (mode == CW_LEFTALIGN)
        r.setRight(std::max(r.right() + delta, r.left() - 1));
    else if (mode == CW_RIGHTALIGN)
        r.setLeft(std::min(r.left() - delta, r.right() + 1));
    window->setGeometry(r);
    window->update();
}

void CSplitterControl::StretchHeight(QWidget* window, int delta, int mode)
{
    if (!window || !window->parentWidget())
        return;
    QRect r = window->geometry();
    if (mode == CW_TOPALIGN)
        r.setBottom(std::max(r.bottom() + delta, r.top() - 1));
    else if (mode == CW_BOTTOMALIGN)
        r.setTop(std::min(r.top() - delta, r.bottom() + 1));
    window->setGeometry(r);
    window->update();
}

void CSplitterControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Light));
    painter.setPen(ColorFromRef(0xC8C8C8));
    painter.setBrush(ColorFromRef(0xDCDCC8));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void CSplitterControl::DrawTrackLine(int x, int y)
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const bool vertical = m_orientation == SPS_VERTICAL;
    // Made once and reused. It is a child of the parent, not of the bar, so it can show outside
    // the bar, and the parent deletes it.
    if (!m_trackLine)
        m_trackLine = new CTrackLine(parent, vertical);
    const QPoint local = parent->mapFromGlobal(QPoint(x, y));
    QRect r = vertical ? QRect(local.x() - 1, geometry().top(), 3, height())
                       : QRect(geometry().left(), local.y() - 1, width(), 3);
    if (m_trackLine->isVisible() && m_trackLine->geometry() == r) {
        m_trackLine->hide();
        return;
    }
    m_trackLine->setGeometry(r);
    m_trackLine->raise();
    m_trackLine->show();
}

void CSplitterControl::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Starting from the centre, not from the pointer, makes a click without a move end with delta
    // 0.
    m_dragPos = m_startPos = AxisCentre();
    const QPoint centre = mapToGlobal(QPoint(width() / 2, height() / 2));
    DrawTrackLine(m_orientation == SPS_VERTICAL ? m_dragPos : centre.x(),
                  m_orientation == SPS_VERTICAL ? centre.y() : m_dragPos);
}

void CSplitterControl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint centre = mapToGlobal(QPoint(width() / 2, height() / 2));
    const bool vertical = m_orientation == SPS_VERTICAL;
    // Takes the line away at the old position. Without this call a move that clamps to the same
    // position would toggle the line off; with it the second call shows it again.
    DrawTrackLine(vertical ? m_dragPos : centre.x(), vertical ? centre.y() : m_dragPos);
    m_dragPos = std::clamp(Axis(event->globalPosition().toPoint()), std::min(m_min, m_max), std::max(m_min, m_max));
    DrawTrackLine(vertical ? m_dragPos : centre.x(), vertical ? centre.y() : m_dragPos);
}

void CSplitterControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        if (m_trackLine)
            m_trackLine->hide();
        m_dragging = false;
        const int delta = m_dragPos - m_startPos;
        // The bar has moved and m_dragging is false before the handler runs, so the handler sees
        // the new geometry and a finished drag.
        move(m_orientation == SPS_VERTICAL ? QPoint(x() + delta, y()) : QPoint(x(), y() + delta));
        if (m_onMoved)
            m_onMoved(delta);
    }
    QWidget::mouseReleaseEvent(event);
}
