/*
 * Draws a themed image button by hand while QPushButton keeps the click and pressed state. The
 * setters and mouse handlers only store state and call update(); the image is chosen afresh in
 * each PaintTo, which paintEvent runs on the widget.
 */
#include "client/controls/CCxButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

CCxButton::CCxButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent
    // ignores those made with the left one.
    setMouseTracking(true);
    setFlat(true);
    QFont captionFont = font();
    captionFont.setPixelSize(12);
    setFont(captionFont);
}

CCxButton::~CCxButton() = default;

int CCxButton::SetImages(const QString& first, const QString& second)
{
    int loaded = 0;
    loaded += m_images[kNormal].LoadFile(first);
    m_images[kDisabled].LoadFile(first);
    loaded += m_images[kHover].LoadFile(second);
    m_images[kPressed].LoadFile(second);
    if (m_images[kNormal].IsLoaded())
        resize(m_images[kNormal].GetWidth(), m_images[kNormal].GetHeight());
    update();
    return loaded;
}

int CCxButton::SetImage(const QString& file)
{
    m_imageFile = file;
    // Both counted loads are of the same file, so 2 becomes 1 and anything less becomes 0.
    return SetImages(file, file) / 2;
}

void CCxButton::SetText(const QString& caption)
{
    m_caption = caption;
    // The caption never reaches QPushButton::setText, so assistive tools get it from here.
    setAccessibleName(caption);
    update();
}

void CCxButton::SetTextOffset(int offset)
{
    m_textOffset = offset;
    update();
}

void CCxButton::SetForcedHover(bool on)
{
    m_forcedHover = on;
    update();
}

int CCxButton::CurrentImageIndex() const
{
    if (m_forcedHover)
        return kHover;
    if (isDown())
        return kPressed;
    if (!m_hover)
        return isEnabled() ? kNormal : kDisabled;
    return kHover;
}

void CCxButton::PaintTo(QPainter* painter) const
{
    const QRect client(0, 0, width(), height());
    m_images[CurrentImageIndex()].DrawToRect(painter, client);
    if (m_caption.isEmpty())
        return;
    painter->setFont(font());
    painter->setPen(Qt::black);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(m_caption);
    const int textHeight = metrics.height();
    // Centred, a 40 pixel caption on a 100 pixel button starts at 50 - 20 = 30.
    const int x = m_textOffset == -1 ? width() / 2 - textWidth / 2 : m_textOffset;
    const int y = height() / 2 - textHeight / 2 - 1;
    painter->drawText(QRect(x, y, textWidth, textHeight), Qt::AlignLeft | Qt::AlignTop, m_caption);
}

void CCxButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintTo(&painter);
}

void CCxButton::SetHover(bool on)
{
    // Move events come in streams; only a real change costs a repaint.
    if (m_hover == on)
        return;
    m_hover = on;
    update();
}

void CCxButton::mouseMoveEvent(QMouseEvent* event)
{
    // The base class updates isDown() as a held mouse crosses the edge, and CurrentImageIndex
    // reads it.
    QPushButton::mouseMoveEvent(event);
    // Hover follows the mouse only while the left button is up.
    if (!(event->buttons() & Qt::LeftButton))
        SetHover(rect().contains(event->position().toPoint()));
}

void CCxButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        SetHover(true);
}

void CCxButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    SetHover(false);
}
