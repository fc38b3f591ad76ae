/*
 * Turns mouse, hide, disable and deactivation events into paired KeyHeld signals. m_held is the
 * only state: a press sets it and SendRelease clears it, so the first ending event sends the
 * release and later ones send nothing.
 */
#include "client/controls/CCxPTZButton.h"

#include <QMouseEvent>

CCxPTZButton::CCxPTZButton(QWidget* parent) : CCxButton(parent) {}

void CCxPTZButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_held) {
        m_held = true;
        emit KeyHeld(GetDlgCtrlID(), true);
    }
    CCxButton::mousePressEvent(event);
}

void CCxPTZButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        SendRelease();
    CCxButton::mouseReleaseEvent(event);
}

void CCxPTZButton::SendRelease()
{
    if (!m_held)
        return;
    // Cleared before the signal, so a handler that hides or disables the key gets no second
    // release.
    m_held = false;
    emit KeyHeld(GetDlgCtrlID(), false);
}

void CCxPTZButton::hideEvent(QHideEvent* event)
{
    SendRelease();
    setDown(false);
    CCxButton::hideEvent(event);
}

void CCxPTZButton::changeEvent(QEvent* event)
{
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) ||
        (event->type() == QEvent::ActivationChange && !isActiveWindow())) {
        SendRelease();
        setDown(false);
    }
    CCxButton::changeEvent(event);
}
