// The motion-area picture: a channel snapshot with the 11 x 9
// motion-detection grid over it, the channel's configured area (eleven
// 32-bit values; values 1 to 7 are the masks of grid rows 1 to 7, bit k
// marking grid column 10 - k) filled in green, and the operator's own
// selection, dragged with the left mouse button over the inner cells
// (columns 1 to 9, rows 1 to 7), snapped to cells and filled in blue.
//
// The owner reads the selection as grid indexes to build its area masks.
#pragma once

#include "client/controls/CStPicture.h"

#include <cstdint>

constexpr int kMotionAreaValues = 11;

class CStPictureEx : public CStPicture {
    Q_OBJECT
public:
    explicit CStPictureEx(QWidget* parent = nullptr);

    void SetGridFlag(bool on);
    void SetAreaRecord(const uint32_t (&values)[kMotionAreaValues]);
    // Turns drawing of the selection on and repaints at once.
    void ShowSelection();
    // The next paint draws no selection (once); repaints.
    void ClearSelection();

    bool HasUserSelection() const { return m_userSelection; }
    bool IsPressed() const { return m_pressed; }
    // The selection snapped to cells and clamped to the inner area.
    int GetTopRow() const { return m_topRow; }
    int GetLeftColumn() const { return m_leftColumn; }
    int GetBottomRow() const { return m_bottomRow; }
    int GetRightColumn() const { return m_rightColumn; }

protected:
    void DrawOverlay(QPainter* painter, int left, int top, int right, int bottom) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect InnerArea() const;
    bool InInnerArea(const QPoint& point) const;
    void UpdateGeometry();
    void SnapSelection();
    void FillAreaRecord(QPainter* painter);
    int CellOf(int coordinate, int origin, int cell) const;

    bool m_grid = false;
    uint32_t m_area[kMotionAreaValues] = {};
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    QRect m_gridRect;

    QPoint m_pressPoint;
    QPoint m_dragPoint;
    QPoint m_selStart;
    QPoint m_selEnd;
    int m_topRow = 1;
    int m_leftColumn = 1;
    int m_bottomRow = 1;
    int m_rightColumn = 1;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_userSelection = false;
    bool m_showSelection = false;
    bool m_clearOnce = false;
};
