// The view window of a split-view cell: a black frame (highlighted while
// selected) that keeps the video window at the cell's aspect and takes the
// drops of channels ("V_DEV_CHN_DRAG"), other cells ("V_VIDEO_DRAG") and
// channel groups ("V_CHN_GROUP_DRAG"); a block shorter than its fields is
// refused. User-interface thread only.
#pragma once

#include "client/video/CPVVideoWnd.h"

#include <QRect>
#include <QWidget>

class COleDropTargetEx;
class ICellFrame;
class QMimeData;

class CPVViewWnd : public QWidget {
public:
    static constexpr int kVideoId = 200;

    CPVViewWnd(ICellFrame* cell, QWidget* parent);
    ~CPVViewWnd() override;
    CPVVideoWnd* GetVideoWnd() const { return m_video; }
    // Places the video window at the cell's aspect.
    void PlaceVideo();
    // The video window's rectangle in a view of that size.
    static QRect VideoRect(int width, int height, int aspect);
    void SetHighlight(int on) { m_highlight = on; }
    int IsHighlighted() const { return m_highlight; }
    // 1 (copy) or 0 (refuse) for data dragged over the cell; 1 when a drop
    // was taken.
    int OnDragOverDevice(const QMimeData* data);
    int OnDropDevice(const QMimeData* data);
    // What hands the drags on the view to it.
    COleDropTargetEx* DropTarget() const { return m_dropTarget; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CPVVideoWnd* m_video;
    COleDropTargetEx* m_dropTarget;
    int m_highlight = 0;
    ICellFrame* m_cell;
    int m_timer = 0;
};
