/*
 * Paints a black area with the current text centred in green. SetText stores a changed text and
 * requests a repaint, which paintEvent serves later from the event loop.
 */
#include "client/video/CLiveVideoWnd.h"

#include <QPainter>

CLiveVideoWnd::CLiveVideoWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoWnd"));
    setMinimumSize(176, 144);
}

void CLiveVideoWnd::SetText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CLiveVideoWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_text.isEmpty())
        return;
    painter.setPen(QColor(0x00, 0xFF, 0x00));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}
