// When a map canvas repaints its vehicle markers: the marker frame, which
// gathers the reports that arrive in it (a fleet's positions come in bursts
// of hundreds) into one repaint at most five times a second, and the alarm
// flash, which turns the markers in alarm hollow and full again and runs
// only while a marker is in alarm. Both fire on whole multiples of their
// periods on the monotonic clock, the beat the window's other periodic
// timers keep (platform/ui's beat timer), so the thread wakes once for them
// all. Part of CMapCanvas, which owns it and runs the frames; its timers
// are the canvas's children. User-interface thread only.
#pragma once

#include <functional>

class QObject;
class QTimer;

class CMarkerFrameTimers {
public:
    // What the timers ask of the canvas, on the user-interface thread.
    struct Calls {
        std::function<void()> frame;    // runs a marker frame
        std::function<bool()> anyAlarm; // whether a marker is in alarm
        std::function<void()> flashed;  // the flash turned: FlashOn() changed or stays on
    };

    CMarkerFrameTimers(QObject* parent, Calls calls);
    CMarkerFrameTimers(const CMarkerFrameTimers&) = delete;
    CMarkerFrameTimers& operator=(const CMarkerFrameTimers&) = delete;

    // Asks for a frame on the frame beat at least half a frame away; one
    // asked for already stands.
    void RequestFrame();
    // Drops the frame asked for (a frame runs now).
    void CancelFrame();
    bool FramePending() const;

    // Starts the alarm flash (an interval set, not running).
    void StartFlash();
    // The flash's half period; 0 or less stops it, and markers in alarm
    // show full again.
    void SetFlashIntervalMs(int ms);
    // Whether the alarm flash runs (only while a marker is in alarm).
    bool FlashRunning() const;
    // Whether markers in alarm show full (else hollow) at this turn of the
    // flash.
    bool FlashOn() const { return m_flashOn; }

private:
    void Flash();

    Calls m_calls;
    QTimer* m_flash = nullptr; // runs while a marker is in alarm
    QTimer* m_frame = nullptr;
    int m_flashMs = 500;
    bool m_flashOn = true;
};
