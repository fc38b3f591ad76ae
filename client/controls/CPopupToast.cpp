/*
 * Shows a notice window that sizes itself to its text, finds a free spot on the primary screen,
 * slides there and later closes. The constructor fixes the size, which ShowNotice needs to look
 * for a place before it starts the slide and the close timer. Notices find each other through the
 * application's top-level widgets and compare resting rectangles, so one that is still sliding
 * already holds its final place. Closing deletes the object, so it has to be created with new.
 */
#include "client/controls/CPopupToast.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QTimerEvent>
#include <QToolButton>

#include <algorithm>
#include <vector>

CPopupToast::CPopupToast(const QString& text, const QString& title)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_text(text), m_title(title),
      m_close(new QToolButton(this))
{
    // Done before any measuring, so the size and the drawing use the same text.
    m_text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true); // opaque
    setWindowTitle(title);

    // The title line is as wide as the wider text plus 10 px, 14 px high,
    // with the close button at its right.
    const QFontMetrics fm(font());
    const int titleWidth = std::max(fm.horizontalAdvance(title), TextSize().width()) + 10;
    m_titleRect = QRect(0, 2, titleWidth, kTitleHeight);
    m_close->setObjectName("close");
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setGeometry(titleWidth, 2, kTitleHeight, kTitleHeight);
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);

    const QSize textSize = TextSize();
    // For text 200 px wide and 40 high under a title 250 wide, titleWidth is 260; the window
    // becomes max(230, 276) = 276 wide and 40 + 30 + 14 = 84 high.
    setFixedSize(std::max(textSize.width() + kMargin, titleWidth + kTitleHeight + 2),
                 textSize.height() + kMargin + kTitleHeight);
}

QSize CPopupToast::TextSize() const
{
    const QFontMetrics fm(font());
    // No word-wrap flag is given, so lines break only at the text's own newlines.
    return fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, m_text).size();
}

QRect CPopupToast::TextRect() const
{
    return QRect(QPoint(kMargin / 2, m_titleRect.bottom() + 1 + kMargin / 2), TextSize());
}

QRect CPopupToast::RestingRect() const
{
    // Dragged away, it rests where the operator left it.
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        return m_rest;
    return isVisible() ? geometry() : m_rest;
}

QPoint CPopupToast::FreePlace(const QRect& area) const
{
    std::vector<QRect> taken;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* other = dynamic_cast<CPopupToast*>(widget);
        if (other && other != this && other->isVisible())
            taken.push_back(other->RestingRect().adjusted(-kGap, -kGap, kGap, kGap));
    }
    // Both right and bottom are exclusive edges, hence the + 1 on QRect's inclusive ones.
    int right = area.right() + 1;
    while (right - width() >= area.left()) {
        int bottom = area.bottom() + 1;
        int columnWidth = width();
        while (bottom - height() >= area.top()) {
            const QRect place(right - width(), bottom - height(), width(), height());
            int above = bottom;
            for (const QRect& other : taken) {
                if (other.intersects(place)) {
                    above = std::min(above, other.top());
                    // The stored rectangle includes a gap on both sides; without it this is the
                    // notice's real width, which sets the step to the next column.
                    columnWidth = std::max(columnWidth, other.width() - 2 * kGap);
                }
            }
            if (above == bottom)
                return place.topLeft();
            // Climbs to the highest top among the notices in the way. That lies above the old
            // bottom, so the loop ends. With bottom at 1040 and a notice 84 high resting there,
            // the next bottom is 1040 - 84 - 4 = 952.
            bottom = above;
        }
        right -= columnWidth + kGap;
    }
    // The screen is full of notices: the corner.
    return QPoint(area.right() + 1 - width(), area.bottom() + 1 - height());
}

void CPopupToast::ShowNotice()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint end = FreePlace(area);
    m_rest = QRect(end, size());
    // It slides in over no other notice: up from the screen's bottom edge
    // at the bottom of a column, in from its right edge in the rightmost
    // column; elsewhere it shows at its place at once.
    QPoint start = end;
    if (m_rest.bottom() == area.bottom())
        start = QPoint(end.x(), area.bottom() + 1);
    else if (m_rest.right() == area.right())
        start = QPoint(area.right() + 1, end.y());
    move(start);
    show();
    // The widget owns the animation and start() keeps it after it finishes, so the pointer stays
    // valid for later state checks.
    m_animation = new QPropertyAnimation(this, "pos", this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(start);
    m_animation->setEndValue(end);
    m_animation->start();
    // Counted from the start of the slide: 500 + 5000 = 5500 ms.
    m_closeTimer.start(kAnimationMs + kShowMs, this);
}

void CPopupToast::OnCloseTimer()
{
    m_closeTimer.stop();
    close();
}

void CPopupToast::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_closeTimer.timerId()) {
        OnCloseTimer();
        return;
    }
    QWidget::timerEvent(event);
}

void CPopupToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().mid().color());
    // A one-pixel pen draws one pixel past the given width and height; the smaller rectangle keeps
    // the right and bottom border inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::red);
    painter.drawText(m_titleRect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setPen(palette().windowText().color());
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignTop, m_text);
}

// The notice is movable: dragging it anywhere moves the window.
void CPopupToast::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A running slide would keep setting the position against the drag. Once it is stopped,
        // RestingRect reports the actual geometry instead of m_rest.
        if (m_animation)
            m_animation->stop();
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
    QWidget::mousePressEvent(event);
}

void CPopupToast::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}
