// The video window of a split-view cell: the decoder paints into it; it
// shows the cell's status text while no picture comes, and offers the cell
// to a drag ("V_VIDEO_DRAG", 20 bytes: the source cell index at 8, the
// embedded flag at 16) after a press held 250 ms.
// User-interface thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class ICellFrame;
class QFontMetrics;

class CPVVideoWnd : public QWidget {
public:
    static constexpr int kDragDelayMs = 250;
    static constexpr int kVideoDragBytes = 20;
    static constexpr const char* kDragFormat = "V_VIDEO_DRAG";

    CPVVideoWnd(ICellFrame* cell, QWidget* parent);
    void SetText(const std::string& text);
    const QString& GetText() const { return m_text; }
    void SetDragAllowed(int allowed);
    int IsDragAllowed() const { return m_dragAllowed; }
    bool IsDragTimerArmed() const { return m_timer != 0; }
    // The 20-byte block of a drag of the cell.
    QByteArray MakeDragBlock() const;
    // Offers the cell in "V_VIDEO_DRAG" and runs the drag (copy).
    void StartDrag();
    // The lines the status text breaks into for a width.
    static std::vector<QString> BreakLines(const QString& text, const QFontMetrics& metrics, int width);
    // Arms the drag timer as a press does (tests).
    void ArmDragTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_viewIndex = -1;
    ICellFrame* m_cell;
    QString m_text;
    int m_dragAllowed = 0;
    int m_timer = 0;
};
