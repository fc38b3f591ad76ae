/*
 * Paints one image centred on a filled background; the drawn size is worked out once, at the
 * latest by the first paint that finds a usable image, and then kept.
 */
#include "client/controls/CLogoStatic.h"

#include "client/controls/ColorRef.h"

#include <QPainter>

#include <algorithm>

CLogoStatic::CLogoStatic(QWidget* parent) : QWidget(parent) {}

void CLogoStatic::SetBkColor(COLORREF color)
{
    m_bkColor = color;
    update();
}

void CLogoStatic::UpdateLogoSize()
{
    if (m_sizeFixed || !m_logo.IsLoaded() || m_logo.GetHeight() <= 0)
        return;
    m_logoHeight = kLogoHeight;
    // A 300 by 100 image gives a width of 150; a 400 by 100 one gives 200, cut to 160 while the
    // height stays 50.
    const double width = static_cast<double>(kLogoHeight) / m_logo.GetHeight() * m_logo.GetWidth();
    m_logoWidth = std::min(static_cast<int>(width), kLogoMaxWidth);
    m_sizeFixed = true;
}

void CLogoStatic::PaintTo(QPainter* painter)
{
    UpdateLogoSize();
    painter->fillRect(QRect(0, 0, width(), height()), ColorFromRef(m_bkColor));
    if (!m_logo.IsLoaded())
        return;
    const int x = (width() - m_logoWidth) / 2;
    const int y = (height() - m_logoHeight) / 2;
    m_logo.Draw(painter, x, y, m_logoWidth, m_logoHeight);
}

void CLogoStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintTo(&painter);
}
