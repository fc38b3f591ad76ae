// What the remote playback dialog asks of the other windows: the device
// and channel picker. The client's start implements it; tests answer with
// a fake. User-interface thread only.
#pragma once

class QWidget;

class IPlaybackHost {
public:
    virtual ~IPlaybackHost() = default;
    // The device and channel picker; false when the operator cancelled.
    virtual bool ChooseDevice(QWidget* parent, int* deviceId, int* channel) = 0;
};
