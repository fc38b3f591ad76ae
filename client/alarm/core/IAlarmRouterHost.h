// What the alarm road asks of the main window beyond the panes: the device
// tree follows an online change, and two kinds of notice. The main window
// implements it; tests give a recording fake. User-interface thread only.
#pragma once

#include <string>

class CVDvsDevice;
struct _IDNGpsStatus;

class IAlarmRouterHost {
public:
    virtual ~IAlarmRouterHost() = default;
    // The device tree shows the device online or offline with the status
    // the alarm record carries.
    virtual void ApplyOnlineChange(CVDvsDevice* device, bool online, const _IDNGpsStatus& status) = 0;
    // A notice in the corner that goes by itself (a linked recording
    // started or ended).
    virtual void ShowPopupMessage(const std::string& text, const std::string& title) = 0;
    // A notice shown without waiting for the operator (the road runs inside
    // a pushed alarm, where no modal dialog may open).
    virtual void ShowNoticeAsync(const std::string& text) = 0;
};
