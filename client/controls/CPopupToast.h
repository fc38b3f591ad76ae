// The notice that slides in at the bottom right corner of the screen: a
// frameless, opaque, movable window with a red title line, a close button
// and the text below; it opens in 500 ms and closes itself 5000 ms after it
// is shown. Notices open together stack: each comes to rest above the
// others (in a column further left once a column is full), so none covers
// another. User-interface thread only; it deletes itself when closed.
#pragma once

#include <QBasicTimer>
#include <QPoint>
#include <QWidget>

class QPropertyAnimation;
class QToolButton;

class CPopupToast : public QWidget {
public:
    static constexpr int kAnimationMs = 500;
    static constexpr int kShowMs = 5000;
    static constexpr int kMargin = 30; // around the text, each direction
    static constexpr int kTitleHeight = 14;
    static constexpr int kGap = 4; // between two notices

    CPopupToast(const QString& text, const QString& title);

    // Slides the notice in and starts its close timer.
    void ShowNotice();

    QString Text() const { return m_text; }
    QString Title() const { return m_title; }
    bool IsCloseTimerRunning() const { return m_closeTimer.isActive(); }
    QRect TitleRect() const { return m_titleRect; }
    // Where the text is drawn: the whole of its bounding box, so the last
    // line's underscores and descenders are not clipped.
    QRect TextRect() const;
    QToolButton* CloseButton() const { return m_close; }
    // The close timer's expiry (what the running timer calls).
    void OnCloseTimer();
    // Where the notice rests once slid in (it slides from below it).
    QRect RestingRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QSize TextSize() const;
    // The place of the screen's free area where the notice rests: the
    // lowest one of the rightmost column that no other open notice takes.
    QPoint FreePlace(const QRect& area) const;

    QString m_text;
    QString m_title;
    QRect m_titleRect;
    QToolButton* m_close;
    QPropertyAnimation* m_animation = nullptr;
    QBasicTimer m_closeTimer;
    QPoint m_dragOffset;
    QRect m_rest; // where it rests (empty before it is shown)
};
