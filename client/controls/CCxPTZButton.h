// A pan-tilt-zoom key: a CCxButton that tells its owner when it is pressed
// and released, so a camera moves exactly while the key is held.
//
// On a left press it sends kPtzButtonMessage (WPARAM its control id,
// LPARAM 0x201) before the default handling, on the left release the same
// with LPARAM 0x202; both synchronously through ParentMessage. Every press
// gets exactly one release message: also when the mouse is released outside
// the key, or the key is hidden, disabled or its window deactivated while
// it is held, so no camera keeps moving.
#pragma once

#include "client/controls/CCxButton.h"

constexpr unsigned kPtzButtonMessage = 0x501;
constexpr long kPtzButtonDown = 0x201;
constexpr long kPtzButtonUp = 0x202;

class CCxPTZButton : public CCxButton {
    Q_OBJECT
public:
    explicit CCxPTZButton(QWidget* parent = nullptr);
    bool IsHeld() const { return m_held; }

signals:
    // message, WPARAM, LPARAM; connected by the owner (a direct call).
    void ParentMessage(unsigned message, quintptr wParam, qintptr lParam);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SendRelease();

    bool m_held = false;
};
