/*
 * Rounds rectangles out to whole cells and remembers which cells are covered. Mark and Touches
 * both go through Span, which clips to the canvas and gives cell indices into m_cells, stored row
 * by row; Region reads the cells back as rectangles. Answers are therefore as coarse as a cell:
 * Touches can say yes to a rectangle that merely shares a cell with a marked one.
 */
#include "mapcanvas/MapCellMask.h"

#include <algorithm>

namespace mapcanvas {

// Partial cells at the right and bottom count: 100 pixels make 115 / 16 = 7 columns, the last 4
// pixels wide. Each member is computed from earlier ones, so their order in the class matters.
CellMask::CellMask(int width, int height)
    : m_width(std::max(0, width)), m_height(std::max(0, height)), m_columns((m_width + kCell - 1) / kCell),
      m_rows((m_height + kCell - 1) / kCell), m_cells(static_cast<size_t>(m_columns) * m_rows, 0)
{
}

CellMask::CellMask(int width, int height, const QRegion& region) : CellMask(width, height)
{
    for (const QRect& rect : region)
        Mark(rect);
}

bool CellMask::Span(const QRect& rect, int* left, int* top, int* right, int* bottom) const
{
    if (rect.isEmpty() || m_cells.empty())
        return false;
    // Clipped before the division, or a rectangle left of the canvas would give negative indices.
    // The results are inclusive: pixels 10 to 19 span columns 0 and 1.
    const QRect clipped = rect.intersected(QRect(0, 0, m_width, m_height));
    if (clipped.isEmpty())
        return false;
    *left = clipped.left() / kCell;
    *top = clipped.top() / kCell;
    *right = clipped.right() / kCell;
    *bottom = clipped.bottom() / kCell;
    return true;
}

void CellMask::Mark(const QRect& rect)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!Span(rect, &left, &top, &right, &bottom))
        return;
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) {
            uint8_t& cell = m_cells[static_cast<size_t>(row) * m_columns + column];
            // Counted before the cell is set, so overlapping rectangles count a cell once.
            m_marked += cell ? 0 : 1;
            cell = 1;
        }
}

bool CellMask::Touches(const QRect& rect) const
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!Span(rect, &left, &top, &right, &bottom))
        return false;
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            if (m_cells[static_cast<size_t>(row) * m_columns + column])
                return true;
    return false;
}

QRegion CellMask::Region() const
{
    // Rows of the same height, runs that never touch, in y-x order: the
    // rectangles are a region as they stand, with no merging to do.
    std::vector<QRect> rects;
    for (int row = 0; row < m_rows; ++row) {
        const uint8_t* cells = m_cells.data() + static_cast<size_t>(row) * m_columns;
        const int top = row * kCell;
        const int height = std::min(kCell, m_height - top);
        for (int column = 0; column < m_columns;) {
            if (!cells[column]) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < m_columns && cells[column])
                ++column;
            const int left = start * kCell;
            // Cells 2 to 4 give left 32 and width 80 - 32 = 48; the last column is cut at the
            // canvas edge.
            rects.emplace_back(left, top, std::min(column * kCell, m_width) - left, height);
        }
    }
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

} // namespace mapcanvas
