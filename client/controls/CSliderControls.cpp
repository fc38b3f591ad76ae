/*
 * Implements two sliders that turn pointer coordinates into values. The first extends QSlider and
 * jumps to the pressed point without emitting signals for the jump. The second paints itself and
 * changes by mouse in two ways: holding the thumb for 300 ms starts a drag, and a release on the
 * groove without a drag jumps there. PixelsPerStep is the scale used both to place the thumb and
 * to read the pointer, so the two agree.
 */
#include "client/controls/CSliderControls.h"

#include "client/controls/ColorRef.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

// ---- CSliCtrlEx ---------------------------------------------------------------------

CSliCtrlEx::CSliCtrlEx(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

int CSliCtrlEx::PositionAt(int coordinate) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int first = horizontal ? groove.left() : groove.top();
    const int last = horizontal ? groove.right() + 1 : groove.bottom() + 1;
    if (last <= first)
        return value();
    const double x = static_cast<double>(coordinate - first) / (last - first);
    // Adding 0.5 before floor rounds to the nearest value: with a groove of 100 px and a range of
    // 0 to 8, coordinate 37 gives 2.96 + 0.5 = 3.46, so 3.
    const double v = minimum() + x * (maximum() - minimum()) + 0.5;
    return std::clamp(static_cast<int>(std::floor(v)), minimum(), maximum());
}

void CSliCtrlEx::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so the jump below decides the final value.
    QSlider::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_bPressed = true;
    const QPoint p = event->position().toPoint();
    const int position = PositionAt(orientation() == Qt::Horizontal ? p.x() : p.y());
    if (position != value()) {
        // The jump itself notifies nobody.
        const bool blocked = blockSignals(true);
        setValue(position);
        // Restores the earlier state, so a block set by the caller stays in force.
        blockSignals(blocked);
    }
}

void CSliCtrlEx::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    m_bPressed = false;
}

// ---- CWndSlider ---------------------------------------------------------------------

CWndSlider::CWndSlider(QWidget* parent) : QWidget(parent)
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(300);
    QObject::connect(&m_holdTimer, &QTimer::timeout, this, [this] { OnTimer(kDragTimer); });
}

void CWndSlider::SetPos(int position)
{
    // An update from the owner would otherwise pull the thumb away from the pointer.
    if (m_dragging)
        return;
    m_pos = std::clamp(position, 0, m_max);
    update();
}

void CWndSlider::SetMargins(int left, int right)
{
    m_leftMargin = std::max(left, 0);
    m_rightMargin = std::max(right, 0);
    update();
}

void CWndSlider::SetHandlers(std::function<void()> onRelease, std::function<void()> onDrag)
{
    m_onRelease = std::move(onRelease);
    m_onDrag = std::move(onDrag);
}

double CWndSlider::PixelsPerStep() const
{
    const int track = width() - m_rightMargin - m_leftMargin;
    // Zero means there is no usable scale; PositionFromX tests for it before dividing.
    if (m_max <= 0 || track <= 0)
        return 0.0;
    return static_cast<double>(track) / m_max;
}

QRect CWndSlider::GrooveRect() const
{
    return QRect(QPoint(m_leftMargin, kGrooveTop),
                 QPoint(width() - m_rightMargin - 1, kGrooveTop + m_grooveHeight - 1));
}

QRect CWndSlider::ThumbRect() const
{
    const int trackEnd = width() - m_rightMargin;
    // With 200 px, no margins and a maximum of 8, a step is 25 px. Position 5 gives 125 - 3 = 122,
    // so the thumb covers 122 to 128; position 8 would end past the track and is pushed back to
    // 193 to 199.
    int left = static_cast<int>(std::floor(PixelsPerStep() * m_pos)) + m_leftMargin - m_thumbWidth / 2;
    left = std::max(left, 0);
    int right = left + m_thumbWidth;
    if (right > trackEnd) {
        right = trackEnd;
        left = std::max(trackEnd - m_thumbWidth, 0);
    }
    return QRect(QPoint(left, 2), QPoint(right - 1, 13));
}

int CWndSlider::PositionFromX(int x) const
{
    const double step = PixelsPerStep();
    if (step <= 0.0)
        return m_pos;
    const double v = (x - m_leftMargin) / step;
    // The cast cuts toward zero. With steps of 25 px and no margin, x = 63 gives 2.52, whose digit
    // 5 rounds it to 3, while x = 60 gives 2.4 and stays 2.
    int position = static_cast<int>(v);
    // The first decimal digit of v decides the rounding.
    const int firstDecimal = static_cast<int>(std::fabs(v - position) * 10.0);
    if (firstDecimal >= 5)
        position += v < 0 ? -1 : 1;
    return std::clamp(position, 0, m_max);
}

QString CWndSlider::TimeLabel(int positionMs)
{
    const int seconds = std::max(positionMs, 0) / 1000;
    // Hours do not wrap at a day; 3725000 ms gives 01:02:05.
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void CWndSlider::SetPosFromX(int x)
{
    m_pos = PositionFromX(x);
    update();
}

void CWndSlider::OnTimer(UINT id)
{
    if (id != kDragTimer)
        return;
    m_holdTimer.stop();
    // Set before the handler runs, so IsDragging is already true there and a SetPos call from it
    // is ignored.
    m_dragging = true;
    if (m_onDrag)
        m_onDrag();
    grabMouse();
}

void CWndSlider::paintEvent(QPaintEvent*)
{
    // The picture is composed in memory and copied in one step; the inner block ends its painter
    // before the image is read.
    QImage memory(size(), QImage::Format_ARGB32_Premultiplied);
    memory.fill(ColorFromRef(0x2C2C2C));
    {
        QPainter painter(&memory);
        m_background.DrawToRect(&painter, rect());
        m_groove.DrawToRect(&painter, GrooveRect());
        const QRect thumb = ThumbRect();
        (m_dragging && m_thumbHover.IsLoaded() ? m_thumbHover : m_thumb).DrawToRect(&painter, thumb);
        if (m_timeLabel) {
            QFont font = painter.font();
            font.setPixelSize(12);
            painter.setFont(font);
            painter.setPen(Qt::white);
            const QString text = TimeLabel(m_pos);
            const int textWidth = painter.fontMetrics().horizontalAdvance(text);
            int left = thumb.center().x() - textWidth / 2;
            // The limit at 0 is applied last, so a label wider than the control loses its right
            // end, not its start.
            left = std::max(std::min(left, width() - textWidth), 0);
            painter.drawText(QPoint(left, thumb.bottom() + 4 + painter.fontMetrics().ascent()), text);
        }
    }
    QPainter(this).drawImage(0, 0, memory);
}

void CWndSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && ThumbRect().contains(event->position().toPoint()))
        m_holdTimer.start();
    QWidget::mousePressEvent(event);
}

void CWndSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && PixelsPerStep() > 0.0) {
        SetPosFromX(event->position().toPoint().x());
        if (m_onDrag)
            m_onDrag();
    }
    QWidget::mouseMoveEvent(event);
}

void CWndSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // An early release has to cancel the pending hold, or a drag would start with no button down.
    m_holdTimer.stop();
    const QPoint p = event->position().toPoint();
    if (m_dragging) {
        // Cleared before m_onRelease is called, so SetPos works again in the handler. The position
        // stays as the last move left it.
        m_dragging = false;
        releaseMouse();
    } else if (GrooveRect().contains(p)) {
        // A short click on the thumb also comes here when it is released within the groove's rows,
        // 6 to 9.
        SetPosFromX(p.x());
    } else {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    update();
    if (m_onRelease)
        m_onRelease();
}
