/*
 * Draws the motion grid over a picture and, on top, one of three things: the frame being dragged,
 * the operator's snapped selection, or else the configured area. None of them shows until the grid
 * flag is on and ShowSelection was called. Mouse events store points and flags and ask for a
 * repaint; the release snaps the two points to cell indexes, which DrawOverlay turns back into
 * pixels. Paint and mouse code both set the grid rectangle and cell size that the cell arithmetic
 * works from.
 */
#include "client/controls/CStPictureEx.h"

#include "client/controls/ColorRef.h"
#include "client/controls/DrawMotionDetectGrid.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr COLORREF kDragColor = 0x00FF00;
// A COLORREF keeps blue in its high byte (0x00BBGGRR), so 0xFF0000 is blue, not red.
constexpr COLORREF kSelectionColor = 0xFF0000;
constexpr COLORREF kAreaColor = 0x00FF00;
constexpr int kInnerFirstColumn = 1;
constexpr int kInnerLastColumn = 9;
constexpr int kInnerFirstRow = 1;
constexpr int kInnerLastRow = 7;
constexpr uint32_t kColumnBits = 0x7FF; // bits 0 to 10

} // namespace

CStPictureEx::CStPictureEx(QWidget* parent) : CStPicture(parent) {}

void CStPictureEx::SetGridFlag(bool on)
{
    m_grid = on;
    update();
}

void CStPictureEx::SetAreaRecord(const uint32_t (&values)[kMotionAreaValues])
{
    std::copy(std::begin(values), std::end(values), m_area);
    update();
}

void CStPictureEx::ShowSelection()
{
    m_showSelection = true;
    repaint();
}

void CStPictureEx::ClearSelection()
{
    // Hides the marks for one paint: the selection and its indexes stay, and the flag waits while
    // the grid is off.
    m_clearOnce = true;
    update();
}

// The mouse handlers call this because a paint with the grid off sets no sizes. The divisions drop
// the remainder: 357 px over 11 columns gives 32 px cells and leaves 5 px at the right.
void CStPictureEx::UpdateGeometry()
{
    m_gridRect = QRect(0, 0, width(), height());
    m_cellWidth = width() / kMotionGridColumns;
    m_cellHeight = height() / kMotionGridRows;
}

QRect CStPictureEx::InnerArea() const
{
    // One cell inside the left, top and right edges, one above the bottom.
    const int left = m_gridRect.left() + m_cellWidth;
    const int top = m_gridRect.top() + m_cellHeight;
    // Both corners are inclusive: with 32 px cells x runs from 32 to 320, one past column 9's last
    // pixel, and CellOf counts 320 to column 9.
    return QRect(QPoint(left, top), QPoint(m_gridRect.left() + 10 * m_cellWidth, m_gridRect.top() + 8 * m_cellHeight));
}

bool CStPictureEx::InInnerArea(const QPoint& point) const
{
    const QRect inner = InnerArea();
    // Edges included on every side.
    return point.x() >= inner.left() && point.x() <= inner.right() && point.y() >= inner.top() &&
           point.y() <= inner.bottom();
}

int CStPictureEx::CellOf(int coordinate, int origin, int cell) const
{
    if (cell <= 0)
        return 0;
    // A point on a cell boundary belongs to the cell before it.
    const int offset = coordinate - origin;
    if (offset <= 0)
        return -1;
    // Rounds up, then subtracts one: with 32 px cells offset 32 gives 0, 33 gives 1 and 320 gives
    // 9.
    return (offset + cell - 1) / cell - 1;
}

void CStPictureEx::SnapSelection()
{
    QPoint first(std::min(m_selStart.x(), m_selEnd.x()), std::min(m_selStart.y(), m_selEnd.y()));
    QPoint second(std::max(m_selStart.x(), m_selEnd.x()), std::max(m_selStart.y(), m_selEnd.y()));
    // A click without a drag still spans one pixel. At x 100 with 32 px cells both ends fall in
    // column 3; at 96, a boundary, they give columns 2 and 3.
    if (second.x() == first.x())
        second.rx() += 1;
    if (second.y() == first.y())
        second.ry() += 1;
    m_leftColumn = std::max(CellOf(first.x(), m_gridRect.left(), m_cellWidth), kInnerFirstColumn);
    m_rightColumn = std::min(CellOf(second.x(), m_gridRect.left(), m_cellWidth), kInnerLastColumn);
    m_topRow = std::max(CellOf(first.y(), m_gridRect.top(), m_cellHeight), kInnerFirstRow);
    m_bottomRow = std::min(CellOf(second.y(), m_gridRect.top(), m_cellHeight), kInnerLastRow);
    // The right end can land before the left: with 32 px cells x 10 and 32 both give cell 0, so
    // left is clamped to 1 and right is raised to it.
    m_rightColumn = std::max(m_rightColumn, m_leftColumn);
    m_bottomRow = std::max(m_bottomRow, m_topRow);
}

void CStPictureEx::FillAreaRecord(QPainter* painter)
{
    int firstRow = -1;
    int lastRow = -1;
    for (int row = kInnerFirstRow; row <= kInnerLastRow; ++row) {
        if ((m_area[row] & kColumnBits) == 0)
            continue;
        if (firstRow < 0)
            firstRow = row;
        lastRow = row;
    }
    if (firstRow < 0)
        return;
    // The first used row's mask alone gives the columns, and the rows down to the last used one
    // are filled, so the area is one rectangle. Mask 0x3C0 has bits 6 to 9, which are columns 1 to
    // 4. The mask is not 0 here, so both searches end.
    const uint32_t mask = m_area[firstRow] & kColumnBits;
    int highest = 10;
    while (!(mask & (1u << highest)))
        --highest;
    int lowest = 0;
    while (!(mask & (1u << lowest)))
        ++lowest;
    const int leftColumn = 10 - highest;
    const int rightColumn = 10 - lowest;
    const QRect area(QPoint(m_gridRect.left() + leftColumn * m_cellWidth, m_gridRect.top() + firstRow * m_cellHeight),
                     QPoint(m_gridRect.left() + (rightColumn + 1) * m_cellWidth - 1,
                            m_gridRect.top() + (lastRow + 1) * m_cellHeight - 1));
    painter->fillRect(area, ColorFromRef(kAreaColor));
}

void CStPictureEx::DrawOverlay(QPainter* painter, int left, int top, int right, int bottom)
{
    if (!m_grid)
        return;
    DrawMotionDetectGrid(painter, left, top, right, bottom);
    m_gridRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    m_cellWidth = (right - left) / kMotionGridColumns;
    m_cellHeight = (bottom - top) / kMotionGridRows;
    if (m_clearOnce) {
        m_clearOnce = false;
        return;
    }
    if (!m_showSelection)
        return;
    if (m_dragging) {
        if (!InInnerArea(m_pressPoint) && !InInnerArea(m_dragPoint))
            return;
        const QPen oldPen = painter->pen();
        const QBrush oldBrush = painter->brush();
        QPen pen(ColorFromRef(kDragColor));
        pen.setWidth(1);
        pen.setStyle(Qt::DashDotDotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(m_pressPoint, m_dragPoint).normalized());
        painter->setPen(oldPen);
        painter->setBrush(oldBrush);
        return;
    }
    if (m_userSelection) {
        const QRect cells(
            QPoint(left + m_leftColumn * m_cellWidth, top + m_topRow * m_cellHeight),
            QPoint(left + (m_rightColumn + 1) * m_cellWidth - 1, top + (m_bottomRow + 1) * m_cellHeight - 1));
        painter->fillRect(cells, ColorFromRef(kSelectionColor));
        return;
    }
    FillAreaRecord(painter);
}

void CStPictureEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    UpdateGeometry();
    m_pressPoint = event->position().toPoint();
    m_pressed = true;
}

void CStPictureEx::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    m_dragPoint = event->position().toPoint();
    m_dragging = true;
    update();
}

void CStPictureEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    UpdateGeometry();
    const QPoint releasePoint = event->position().toPoint();
    // Every release ends the press, so a drag that ends outside the grid
    // does not leave the picture following the mouse.
    m_pressed = false;
    m_dragging = false;
    // One end inside is enough, as SnapSelection clamps the other. With both outside the earlier
    // selection stays.
    if (InInnerArea(m_pressPoint) || InInnerArea(releasePoint)) {
        m_selStart = m_pressPoint;
        m_selEnd = releasePoint;
        SnapSelection();
        m_userSelection = true;
    }
    update();
}
