// A sound device fed buffer by buffer, the device a wave output
// (WaveOutput.h) plays through: the owner writes buffers of 8 kHz 16-bit
// mono PCM by index; the device calls `done(index)` on its own thread once
// it has played one, and the owner writes it again. The media player's
// device layer makes one over an output of the audio layer (AudioOut.h),
// silent or Qt Multimedia.
#pragma once

#include <cstdint>
#include <functional>

class IWaveDevice {
public:
    using DoneFn = std::function<void(int index)>;
    virtual ~IWaveDevice() = default;
    virtual bool Open(DoneFn done) = 0;
    virtual void Write(int index, const uint8_t* pcm, int bytes) = 0;
    // After Close returns no `done` call runs or follows.
    virtual void Close() = 0;
    // 0..100.
    virtual void SetVolume(int percent) = 0;
};
