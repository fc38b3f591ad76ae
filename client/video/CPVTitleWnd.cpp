/*
 * Paints a cell's title bar with number, title, optional bit rate and tip, and passes mouse clicks
 * on to the cell. The setters store their text and request a repaint; paintEvent puts the line
 * together and keeps the laid-out glyphs until a text or the font changes. While the bit rate is
 * shown, a one-second timer repaints the bar so that the figure is read afresh.
 */
#include "client/video/CPVTitleWnd.h"

#include "client/video/ICellFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

// ---- CPVTitleWnd ------------------------------------------------------------------------

CPVTitleWnd::CPVTitleWnd(ICellFrame* cell, QWidget* parent) : QWidget(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("CPVTitleWnd"));
    // Every paint fills the whole bar: what lies under it is never painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPVTitleWnd::SetNumberText(const std::string& text)
{
    m_number = text;
    update();
}

void CPVTitleWnd::SetTitleText(const std::string& text)
{
    m_title = text;
    update();
}

void CPVTitleWnd::SetTipText(const std::string& text)
{
    m_tip = text;
    update();
}

void CPVTitleWnd::SetBitRateShown(int on)
{
    m_bitRate = on;
    // m_timer is 0 when no timer runs, so switching on twice still leaves one timer.
    if (on && !m_timer)
        m_timer = startTimer(1000);
    else if (!on && m_timer)
        killTimer(m_timer), m_timer = 0;
    update();
}

std::string CPVTitleWnd::GetShownText() const
{
    std::string text = m_title;
    // An empty title stays empty, without a rate; "Door" at 512 becomes "Door - 512 kbps".
    if (m_bitRate && !text.empty()) {
        int kbps = 0;
        m_cell->GetBitRate(&kbps);
        text += " - " + std::to_string(kbps) + " kbps";
    }
    return text;
}

void CPVTitleWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool highlighted = m_cell->IsHighlighted();
    painter.fillRect(rect(), highlighted ? QColor(53, 114, 212) : QColor(241, 239, 228));
    // On a 200 by 20 bar the frame's horizontal lines fall on rows -1 and 20, outside the visible
    // rows 0 to 19.
    painter.setPen(QColor(172, 168, 153));
    // Extended by a pixel above and below: only the side edges show.
    painter.drawRect(QRect(0, -1, width() - 1, height() + 1));
    painter.setPen(highlighted ? Qt::white : Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    // Shape compares texts only, so a new font has to empty the cached layouts or the old glyphs
    // would stay.
    if (painter.font() != m_shapedFont) {
        m_shapedFont = painter.font();
        m_shapedNumber = m_shapedText = m_shapedTip = CShapedText();
    }
    // The glyphs are placed by their top: the baseline lies an ascent below.
    const int top = (height() - metrics.height()) / 2;
    Shape(&m_shapedNumber, QString::fromStdString(m_number), metrics);
    painter.drawStaticText(6, top, m_shapedNumber.glyphs);
    Shape(&m_shapedText, QString::fromStdString(GetShownText()), metrics);
    if (!m_shapedText.text.isEmpty()) {
        painter.drawStaticText(26, top, m_shapedText.glyphs);
        if (!m_tip.empty()) {
            Shape(&m_shapedTip, QString::fromStdString(m_tip), metrics);
            // The title starts at 26, so the tip follows 20 pixels after its end: an advance of
            // 100 ends at 126 and puts the tip at 146.
            painter.drawStaticText(6 + m_shapedText.advance + 40, top, m_shapedTip.glyphs);
        }
    }
}

void CPVTitleWnd::Shape(CShapedText* shaped, const QString& text, const QFontMetrics& metrics)
{
    if (shaped->text == text)
        return;
    shaped->text = text;
    // Plain text, so that markup characters in a name are drawn as they stand.
    shaped->glyphs.setTextFormat(Qt::PlainText);
    shaped->glyphs.setText(text);
    shaped->advance = metrics.horizontalAdvance(text);
}

void CPVTitleWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_cell->OnViewClicked();
    } else if (event->button() == Qt::RightButton) {
        // The cell gets the click before its menu is asked for.
        m_cell->OnViewClicked();
        m_cell->ShowMenu();
    }
}

void CPVTitleWnd::mouseDoubleClickEvent(QMouseEvent*)
{
    m_cell->OnViewDblClk();
}

void CPVTitleWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        update();
}
