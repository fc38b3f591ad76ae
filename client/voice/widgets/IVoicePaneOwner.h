// What a voice pane (CDlgPaneVoice.h) asks of the voice window that holds it,
// so that the panes do not depend on the window class. User-interface
// thread only.
#pragma once

#include "client/services/VoiceKind.h"

class IVoicePaneOwner {
public:
    // 1 when a session of that kind may start, after the operator's answer; 0 otherwise.
    virtual int PrepareSwitch(VoiceKind kind) = 0;
    // The volume pop-up's value (0..100).
    virtual int Volume() const = 0;
    // The preview pane marks a monitored channel's cell (flag 1) or not.
    virtual void SetMonitorMark(int deviceId, int channel, int flag) = 0;

protected:
    ~IVoicePaneOwner() = default;
};
