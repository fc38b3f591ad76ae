// What the alarm road asks of the main window beyond the panes: two kinds of
// notice. The main window implements it; tests give a recording fake.
// User-interface thread only.
#pragma once

#include <string>

class IAlarmRouterHost {
public:
    virtual ~IAlarmRouterHost() = default;
    // A notice in the corner that goes by itself (a linked recording
    // started or ended).
    virtual void ShowPopupMessage(const std::string& text, const std::string& title) = 0;
    // A notice shown without waiting for the operator (the road runs inside
    // a pushed alarm, where no modal dialog may open).
    virtual void ShowNoticeAsync(const std::string& text) = 0;
};
