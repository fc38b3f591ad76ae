// What the device tree asks of the local recordings to draw a channel's
// image: whether a stream of a channel records, and how that recording
// fares. The recordings registry (CVideoRecord) implements it; the device
// model is handed one (CVMgrDevice::SetChannelRecordState) and never
// reaches for the registry itself.
//
// User-interface thread only.
#pragma once

class IChannelRecordState {
public:
    virtual ~IChannelRecordState() = default;
    virtual bool IsRecording(int deviceId, int channel, int stream) const = 0;
    // The recording's stream reported running.
    virtual bool IsStreamRunning(int deviceId, int channel, int stream) const = 0;
    // No write failure was reported.
    virtual bool IsWriteOk(int deviceId, int channel, int stream) const = 0;
};
