// The bar between two panes that the operator drags to share space between
// them. A bar taller than wide is vertical (it moves left and right), any
// other is horizontal (it moves up and down). While dragged it shows a
// tracking line; at the release it moves its centre to the drag point and
// calls its owner's handler (SetOnMoved) with the new position minus the
// position at the start of the drag, in pixels along its axis.
//
// Positions of the allowed range are screen coordinates along the bar's
// axis. User-interface thread only.
#pragma once

#include "base/WinTypes.h"

#include <QWidget>

#include <functional>

class CSplitterControl : public QWidget {
public:
    static constexpr int SPS_VERTICAL = 1;
    static constexpr int SPS_HORIZONTAL = 2;
    // StretchWidth / StretchHeight modes: which edge moves.
    static constexpr int CW_LEFTALIGN = 1;   // the right edge moves by delta
    static constexpr int CW_RIGHTALIGN = 2;  // the left edge moves by -delta
    static constexpr int CW_TOPALIGN = 3;    // the bottom edge moves by delta
    static constexpr int CW_BOTTOMALIGN = 4; // the top edge moves by -delta
    // The bar's width (vertical) or height (horizontal).
    static constexpr int kThickness = 5;

    explicit CSplitterControl(QWidget* parent = nullptr);

    // Orientation from the rectangle (parent coordinates); the bar becomes
    // 5 px thick and its range its own centre.
    bool Create(DWORD style, const QRect& rect, QWidget* parent, UINT id);
    // minimum = position - before, maximum = position + after; a position
    // below 0 means the bar's current centre along its axis (screen
    // coordinates). A negative distance counts as 0. Returns the position.
    int SetRange(int before, int after, int position = -1);
    int GetMinPos() const { return m_min; }
    int GetMaxPos() const { return m_max; }
    int GetOrientation() const { return m_orientation; }
    UINT GetId() const { return m_id; }
    bool IsDragging() const { return m_dragging; }
    // What a finished drag calls with its delta (empty: nothing).
    void SetOnMoved(std::function<void(int delta)> onMoved) { m_onMoved = std::move(onMoved); }

    // Move one edge of window in its parent's coordinates (modes above);
    // other modes keep the size. A size that would become negative is 0.
    static void StretchWidth(QWidget* window, int delta, int mode);
    static void StretchHeight(QWidget* window, int delta, int mode);

protected:
    // Shows the tracking line at (x, y) in screen coordinates, or removes it
    // when it is shown there already (drawing twice leaves no trace).
    virtual void DrawTrackLine(int x, int y);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int AxisCentre() const;
    int Axis(const QPoint& global) const { return m_orientation == SPS_VERTICAL ? global.x() : global.y(); }

    int m_orientation = SPS_HORIZONTAL;
    UINT m_id = 0;
    bool m_dragging = false;
    int m_dragPos = 0;
    int m_startPos = 0;
    int m_min = -1;
    int m_max = -1;
    std::function<void(int delta)> m_onMoved;
    QWidget* m_trackLine = nullptr;
};
