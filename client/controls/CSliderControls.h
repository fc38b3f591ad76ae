// Value controls of the panes: CSliCtrlEx, a platform slider that jumps to
// the clicked point, and CWndSlider, a slider painted from theme images
// with an optional time label (the PTZ speed slider).
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/controls/CCxImg.h"

#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <functional>

class CSliCtrlEx : public QSlider {
public:
    explicit CSliCtrlEx(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    // Set while the left button is held on the slider.
    bool m_bPressed = false;

    // The position a click at coordinate (x for a horizontal slider, y for a
    // vertical one) in the slider's coordinates jumps to; the current one
    // when the groove has no length.
    int PositionAt(int coordinate) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CWndSlider : public QWidget {
public:
    static constexpr UINT kDragTimer = 1; // 300 ms hold on the thumb
    static constexpr int kGrooveTop = 6;

    explicit CWndSlider(QWidget* parent = nullptr);

    int SetBackgroundImage(const QString& file) { return m_background.LoadFile(file); }
    int SetThumbImage(const QString& file) { return m_thumb.LoadFile(file); }
    int SetThumbHoverImage(const QString& file) { return m_thumbHover.LoadFile(file); }
    int SetChannelImage(const QString& file) { return m_channel.LoadFile(file); }
    int SetGrooveImage(const QString& file) { return m_groove.LoadFile(file); }

    // Ignored while dragging; negative values become 0, values past the
    // maximum the maximum.
    void SetPos(int position);
    int GetPos() const { return m_pos; }
    void SetMax(int maximum)
    {
        m_max = maximum < 0 ? 0 : maximum;
        update();
    }
    void SetMargins(int left, int right);
    void SetTimeLabel(bool on)
    {
        m_timeLabel = on;
        update();
    }
    // The owner's handlers: called at a release and while dragging (each
    // may be empty).
    void SetHandlers(std::function<void()> onRelease, std::function<void()> onDrag);
    bool IsDragging() const { return m_dragging; }

    // The geometry each paint works out (public for the owner and tests).
    double PixelsPerStep() const;
    QRect ThumbRect() const;
    QRect GrooveRect() const;
    // The position an x coordinate stands for (rounded half up, kept in
    // 0 ... maximum); the current position when a step has no width.
    int PositionFromX(int x) const;
    // "%02d:%02d:%02d" of a position taken as milliseconds.
    static QString TimeLabel(int positionMs);
    // The thumb-hold timer fired (the Qt timer calls it; tests too).
    void OnTimer(UINT id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetPosFromX(int x);

    CCxImg m_background, m_thumb, m_thumbHover, m_channel, m_groove;
    int m_pos = 5;
    int m_max = 8;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    int m_grooveHeight = 4;
    int m_thumbWidth = 7;
    bool m_dragging = false;
    bool m_timeLabel = false;
    std::function<void()> m_onRelease;
    std::function<void()> m_onDrag;
    QTimer m_holdTimer;
};
