/*
 * Draws the inner lines of an evenly divided grid, leaving out the outer border, and puts back the
 * painter's pen and antialiasing hint.
 */
#include "client/controls/DrawMotionDetectGrid.h"

#include "client/controls/ColorRef.h"

#include <QPainter>
#include <QPen>

void DrawMotionDetectGrid(QPainter* painter, int left, int top, int right, int bottom)
{
    if (!painter)
        return;
    const int cellWidth = (right - left) / kMotionGridColumns;
    const int cellHeight = (bottom - top) / kMotionGridRows;
    const QPen oldPen = painter->pen();
    const bool antialias = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(ColorFromRef(kMotionGridColor));
    pen.setWidth(2);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    // This equals left + 10 * cellWidth, the last vertical line, so the lines meet there. From 0
    // to 115 the cells are 10 wide with 5 left over: 115 - 5 - 10 = 100.
    const int lineRight = right - ((right - left) % kMotionGridColumns) - cellWidth;
    for (int k = 1; k <= 8; ++k) {
        const int y = top + k * cellHeight;
        painter->drawLine(left + cellWidth, y, lineRight, y);
    }
    for (int k = 1; k <= 10; ++k) {
        const int x = left + k * cellWidth;
        painter->drawLine(x, top + cellHeight, x, top + 8 * cellHeight);
    }
    painter->setRenderHint(QPainter::Antialiasing, antialias);
    painter->setPen(oldPen);
}
