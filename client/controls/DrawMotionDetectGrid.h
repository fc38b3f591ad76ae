// The motion-detection grid: 11 columns and 9 rows over a rectangle, drawn
// with a solid pen 2 pixels wide in COLORREF 0xCD5A6A.
#pragma once

#include "base/WinTypes.h"

class QPainter;

constexpr COLORREF kMotionGridColor = 0xCD5A6A;
constexpr int kMotionGridColumns = 11;
constexpr int kMotionGridRows = 9;

// With cell width = (right - left) / 11 and cell height = (bottom - top) / 9
// (integer division): the horizontal lines at top + k * cell height for
// k = 1..8, each from left + cell width to right - ((right - left) % 11) -
// cell width, and the vertical lines at left + k * cell width for k = 1..10,
// each from top + cell height to top + 8 * cell height. The painter's pen
// is restored afterwards. Nothing for a null painter.
void DrawMotionDetectGrid(QPainter* painter, int left, int top, int right, int bottom);
