// The cells of 16 x 16 pixels of a canvas that a repaint covers: rectangles
// of changed markers are marked in it, and it gives the area to repaint as a
// region of few rectangles (one per run of marked cells in a row), however
// many markers moved; a paint asks it which markers it touches.
#pragma once

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <vector>

namespace mapcanvas {

class CellMask {
public:
    static constexpr int kCell = 16;

    CellMask(int width, int height);
    // The cells of a region's rectangles.
    CellMask(int width, int height, const QRegion& region);
    void Mark(const QRect& rect);
    // Whether a marked cell lies under the rectangle.
    bool Touches(const QRect& rect) const;
    int MarkedCount() const { return m_marked; }
    int CellCount() const { return m_columns * m_rows; }
    // The marked cells as rectangles clipped to the canvas: one per run of
    // marked cells in a row of cells, top to bottom, left to right.
    QRegion Region() const;

private:
    // The cells under a rectangle, clipped to the grid; false when none.
    bool Span(const QRect& rect, int* left, int* top, int* right, int* bottom) const;

    int m_width;
    int m_height;
    int m_columns;
    int m_rows;
    int m_marked = 0;
    std::vector<uint8_t> m_cells;
};

} // namespace mapcanvas
