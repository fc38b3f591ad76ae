/*
 * Draws and drives the skinned label and buttons. Label setters store a colour or change the font
 * and repaint at once. Button input passes down a chain: the skin button updates its own state
 * first, the push button then emits its notification, and Qt's handler runs last. Painting reads
 * that state through CurrentImage(), which picks the part of the strip to draw.
 */
#include "recording/dialogs/SkinControls.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

CLabel::CLabel(QWidget* parent) : QLabel(parent)
{
    // Both colours must be read before Apply(), which writes them back into the palette. The
    // background starts as the button colour.
    m_text = palette().color(QPalette::WindowText);
    m_back = palette().color(QPalette::Button);
    // Without this Qt would not fill the label with the Window colour that Apply() sets.
    setAutoFillBackground(true);
    Apply();
}

void CLabel::Apply()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_text);
    p.setColor(QPalette::Window, m_back);
    setPalette(p);
    repaint();
}

void CLabel::SetText(const QString& text)
{
    setText(text);
    repaint();
}

void CLabel::SetBkColor(QColor color)
{
    m_back = color;
    Apply();
}

void CLabel::SetTextColor(QColor color)
{
    m_text = color;
    Apply();
}

void CLabel::SetFontBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    repaint();
}

void CLabel::SetFontSize(int pixels)
{
    QFont f = font();
    // Qt rejects pixel sizes of zero or less, so 1 is the smallest.
    f.setPixelSize(std::max(1, pixels));
    setFont(f);
    repaint();
}

void CLabel::SetFontName(const QString& name)
{
    QFont f = font();
    f.setFamily(name);
    setFont(f);
    repaint();
}

void CPushButton::mousePressEvent(QMouseEvent* event)
{
    // Sent before Qt handles the press, so listeners hear it ahead of pressed(); in the same way,
    // code 3 comes ahead of clicked().
    if (event->button() == Qt::LeftButton)
        emit Notify(2);
    QPushButton::mousePressEvent(event);
}

void CPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit Notify(3);
    QPushButton::mouseReleaseEvent(event);
}

void CPushButton::keyPressEvent(QKeyEvent* event)
{
    // A held Space repeats its key events; the test lets one push give one notification.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        emit Notify(2);
    QPushButton::keyPressEvent(event);
}

void CPushButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        emit Notify(3);
    QPushButton::keyReleaseEvent(event);
}

CVxSkinButton::CVxSkinButton(QWidget* parent, Kind kind) : CPushButton(parent), m_kind(kind)
{
    setAttribute(Qt::WA_Hover);
    setAutoDefault(false);
}

bool CVxSkinButton::SetSkin(const QString& file, int stretch, bool edge, int focusInset, bool mask)
{
    m_strip = QImage(file);
    m_stretch = std::clamp(stretch, 0, 2);
    m_edge = edge;
    m_focusInset = std::max(0, focusInset);
    m_mask = mask;
    // The images lie side by side at equal width: a strip 90 wide with a mask gives 18 each, with
    // the mask starting at 72. A missing file gives 0, which paintEvent() takes as the sign to
    // draw the plain face.
    m_imageWidth = m_strip.isNull() ? 0 : m_strip.width() / (mask ? 5 : 4);
    m_imageHeight = m_strip.isNull() ? 0 : m_strip.height();
    if (m_stretch == 0 && m_imageWidth > 0)
        setFixedSize(m_imageWidth, m_imageHeight);
    update();
    return !m_strip.isNull();
}

int CVxSkinButton::CurrentImage() const
{
    // The order sets the precedence: disabled hides pressed or checked, and these hide hover.
    if (!isEnabled())
        return 3;
    if (m_pressed || m_checkedState || isDown())
        return 2;
    return m_hover ? 1 : 0;
}

void CVxSkinButton::SetChecked(bool checked)
{
    m_checkedState = checked;
    // A checked radio button unchecks the other radio buttons beside it.
    if (checked && m_kind == Radio && parentWidget())
        for (CVxSkinButton* other : parentWidget()->findChildren<CVxSkinButton*>(Qt::FindDirectChildrenOnly))
            if (other != this && other->m_kind == Radio && other->m_checkedState) {
                other->m_checkedState = false;
                other->update();
            }
    update();
}

// A check box flips, while a radio button can only be switched on, so clicking a checked one
// leaves it checked. The push kind keeps no state.
void CVxSkinButton::Toggle()
{
    if (m_kind == CheckBox)
        SetChecked(!m_checkedState);
    else if (m_kind == Radio)
        SetChecked(true);
}

void CVxSkinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int image = CurrentImage();
    // Stretch 0 draws the image at its own size; 1 and 2 both scale it to the whole button.
    const QRect target = m_stretch == 0 ? QRect(0, 0, m_imageWidth, m_imageHeight) : rect();
    if (m_imageWidth > 0) {
        QImage face = m_strip.copy(image * m_imageWidth, 0, m_imageWidth, m_imageHeight);
        if (m_mask) {
            // The mask's white parts let the background through.
            const QImage mask = m_strip.copy(4 * m_imageWidth, 0, m_imageWidth, m_imageHeight);
            // The face needs an alpha channel before its pixels can be made transparent.
            face = face.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    if (qGray(mask.pixel(x, y)) > 127)
                        face.setPixelColor(x, y, Qt::transparent);
        }
        painter.drawImage(target, face);
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Button));
    }
    if (m_edge) {
        painter.setPen(image == 2 ? palette().color(QPalette::Dark) : palette().color(QPalette::Light));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QRect textRect = rect().adjusted(m_focusInset + 2, 0, -(m_focusInset + 2), 0);
    // The text moves with the pressed face, two pixels right and one down.
    if (image == 2)
        textRect.translate(2, 1);
    // Disabled text is drawn twice, the highlight colour first and the grey one pixel up and left
    // over it, which gives an engraved look.
    if (image == 3) {
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(textRect.translated(-1, -1), Qt::AlignCenter | Qt::TextSingleLine, text());
    } else {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    // An inset of 0 turns the focus frame off.
    if (hasFocus() && m_focusInset > 0) {
        painter.setPen(Qt::DotLine);
        painter.drawRect(rect().adjusted(m_focusInset, m_focusInset, -m_focusInset - 1, -m_focusInset - 1));
    }
}

void CVxSkinButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    CPushButton::enterEvent(event);
}

void CVxSkinButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    CPushButton::leaveEvent(event);
}

void CVxSkinButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // With the hover mark cleared, an unchecked button shows its normal image after the
        // release until the pointer enters again. m_pressed keeps the pressed image even while the
        // pointer is dragged off the button.
        m_hover = false;
        m_pressed = true;
    }
    CPushButton::mousePressEvent(event);
}

void CVxSkinButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
        // Releasing outside the button cancels the toggle. It runs before the base handler, so
        // listeners to Notify(3) and clicked() already see the new checked state.
        if (rect().contains(event->position().toPoint()))
            Toggle();
    }
    CPushButton::mouseReleaseEvent(event);
}

void CVxSkinButton::keyPressEvent(QKeyEvent* event)
{
    // The keyboard toggles on the press, not on the release as the mouse does; skipping repeats
    // stops a held Space from flipping a check box back and forth.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        Toggle();
    CPushButton::keyPressEvent(event);
}
