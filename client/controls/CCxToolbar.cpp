/*
 * Paints a row of text buttons over a stretched picture and turns left clicks into queued calls of
 * one handler; a plain frame that deletes its panes follows. Painting and presses both run Layout
 * first, so the rectangles fit the current font and height, while mouse moves use the last ones
 * worked out.
 */
#include "client/controls/CCxToolbar.h"

#include "client/controls/ColorRef.h"

#include <QMouseEvent>
#include <QPainter>

CCxToolbar::CCxToolbar(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is down and the cursor would not
    // change on hovering.
    setMouseTracking(true);
}

void CCxToolbar::SetImages(const QString& first, const QString& second)
{
    m_first.LoadFile(first);
    m_second.LoadFile(second);
    update();
}

void CCxToolbar::AddButton(UINT id, const QString& text)
{
    m_buttons.push_back({id, text, m_buttons.empty(), QRect()});
    Layout();
    update();
}

UINT CCxToolbar::GetSelected() const
{
    for (const Button& button : m_buttons) {
        if (button.selected)
            return button.id;
    }
    return 0;
}

void CCxToolbar::Layout()
{
    const QFontMetrics metrics(font());
    int x = 4;
    for (Button& button : m_buttons) {
        const int textWidth = metrics.horizontalAdvance(button.text);
        // QRect's corners are inclusive, hence the -1. Example: a text 30 wide at x = 4 in a strip
        // 24 high gives x 4 to 37 and y 2 to 20, and the next button starts at 42.
        button.rect = QRect(QPoint(x, 2), QPoint(x + textWidth + 4 - 1, height() - 3 - 1));
        x = button.rect.right() + 1 + 4;
    }
}

void CCxToolbar::paintEvent(QPaintEvent*)
{
    Layout();
    QImage memory(size(), QImage::Format_ARGB32_Premultiplied);
    memory.fill(ColorFromRef(0xFFDBBF));
    QPainter painter(&memory);
    if (m_first.IsLoaded())
        (m_firstBackground ? m_first : m_second).DrawToRect(&painter, rect());
    painter.setFont(font());
    const QFontMetrics metrics(font());
    for (const Button& button : m_buttons) {
        if (button.selected) {
            painter.setPen(ColorFromRef(0xB36A31));
            painter.setBrush(ColorFromRef(0xE8E6E1));
            // A one-pixel outline reaches one pixel past the rectangle's size on the right and
            // bottom, so the rectangle is shrunk to keep it inside.
            painter.drawRect(button.rect.adjusted(0, 0, -1, -1));
        }
        painter.setPen(palette().color(QPalette::WindowText));
        const int top = height() / 2 - metrics.height() / 2 - 1;
        // drawText takes the baseline, so the ascent is added to the top of the centred line.
        painter.drawText(QPoint(button.rect.left() + 3, top + metrics.ascent()), button.text);
        painter.setPen(ColorFromRef(0xB8C2C5));
        // Lies in the gap between buttons: with a right edge of 37 the line is at 40, and the next
        // button starts at 42.
        const int separator = button.rect.right() + 1 + 2;
        painter.drawLine(separator, 0, separator, height() - 1);
    }
    painter.end();
    QPainter(this).drawImage(0, 0, memory);
}

void CCxToolbar::PostClick(UINT id)
{
    // Called from the event loop, after the press is handled: the handler
    // may rearrange the strip's owner.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_onClick)
                m_onClick(id);
        },
        Qt::QueuedConnection);
}

void CCxToolbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Layout();
        const QPoint p = event->position().toPoint();
        bool hit = false;
        for (Button& button : m_buttons) {
            if (!button.rect.contains(p))
                continue;
            for (Button& other : m_buttons)
                other.selected = &other == &button;
            hit = true;
            update();
            PostClick(button.id);
            break;
        }
        if (!hit && EndArea().contains(p))
            PostClick(0);
    }
    QWidget::mousePressEvent(event);
}

void CCxToolbar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    bool over = EndArea().contains(p);
    for (const Button& button : m_buttons)
        over = over || button.rect.contains(p);
    if (over)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

// ---- CXTPFrame ----------------------------------------------------------------------

CXTPFrame::CXTPFrame(QWidget* parent) : QWidget(parent) {}

// A pane already deleted elsewhere, or added twice, reads as null here, and deleting null does
// nothing. Panes that are child widgets leave the frame's child list as they go, so QWidget's
// destructor does not delete them again.
CXTPFrame::~CXTPFrame()
{
    for (QPointer<QWidget>& pane : m_panes)
        delete pane.data();
    m_panes.clear();
}

void CXTPFrame::AddPane(QWidget* pane)
{
    if (pane)
        m_panes.emplace_back(pane);
}

void CXTPFrame::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ColorFromRef(0xF0F0F0));
}
