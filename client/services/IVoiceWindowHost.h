// What the voice window asks of the rest of the client: the volume pop-up
// and the preview pane's marks of monitored channels. The client's start
// implements it over its windows; tests answer with a fake.
//
// User-interface thread only.
#pragma once

class QPoint;

class IVoiceWindowHost {
public:
    virtual ~IVoiceWindowHost() = default;
    // The volume pop-up's value (0..100).
    virtual int Volume() const = 0;
    // The preview pane marks a monitored channel's cell (flag 1) or not.
    virtual void SetMonitorMark(int deviceId, int channel, int flag) = 0;
    // Drops the volume pop-up under a point (global coordinates).
    virtual void ShowVolume(const QPoint& at) = 0;
};
