// A pan-tilt-zoom key: a CCxButton that tells its owner when it is pressed
// and released, so a camera moves exactly while the key is held.
//
// On a left press it emits KeyHeld (its control id, pressed) before the
// default handling, on the left release the same with pressed false; the
// owner connects it as a direct call. Every press gets exactly one
// release: also when the mouse is released outside the key, or the key is
// hidden, disabled or its window deactivated while it is held, so no
// camera keeps moving.
#pragma once

#include "client/controls/CCxButton.h"

class CCxPTZButton : public CCxButton {
    Q_OBJECT
public:
    explicit CCxPTZButton(QWidget* parent = nullptr);
    bool IsHeld() const { return m_held; }

signals:
    // The key of this control id was pressed (true) or released (false).
    void KeyHeld(int controlId, bool pressed);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SendRelease();

    bool m_held = false;
};
