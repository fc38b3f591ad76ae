// What the alarm video window asks of the main window: its alarm video
// mode, and bringing it back when minimised as the window pops up. The
// client's start implements it over the main window; tests answer with a
// fake. User-interface thread only.
#pragma once

class IAlarmVideoHost {
public:
    virtual ~IAlarmVideoHost() = default;
    // The main window's alarm video mode (true while the window shows).
    virtual void SetAlarmVideoMode(bool on) = 0;
    // Restores the main window when it is minimised.
    virtual void RestoreMainWindow() = 0;
};
