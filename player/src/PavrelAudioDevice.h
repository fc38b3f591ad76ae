// The player's sound device layer: an interface with a silent output and a
// fake capture source for machines without sound, and Qt Multimedia
// backends that the library installs when the host runs a Qt application
// with sound devices. Each is an adapter over the one audio output and
// input layer (media/audio: AudioOut.h, AudioIn.h); the output is the
// buffer-by-index device of the wave output (WaveDevice.h).
//
// Output: the owner writes buffers of 8 kHz 16-bit mono PCM by index; the
// device calls `done(index)` on its own thread once it has played one, and
// the owner writes it again. Input: the device calls `data` on its own
// thread with each block it recorded.
//
// The names live in a namespace of their own, so they never meet those of
// the audio layer (the same names in another layout) in one program; this
// header adds no global names but the wave device's, so an adapter can see
// both.
#pragma once

#include "media/audio/WaveDevice.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pavrel {

using IAudioOut = ::IWaveDevice;

class IAudioIn {
public:
    using DataFn = std::function<void(const uint8_t* pcm, int bytes)>;
    virtual ~IAudioIn() = default;
    virtual bool Open(int blockBytes, DataFn data) = 0;
    // After Close returns no `data` call runs or follows.
    virtual void Close() = 0;
};

// Plays nothing: each written buffer is "done" after its playing time.
std::unique_ptr<IAudioOut> CreateAudioOutNull();
// Delivers a 1 kHz tone at -12 dB every block time.
std::unique_ptr<IAudioIn> CreateAudioInFake();

using AudioOutFactory = std::unique_ptr<IAudioOut> (*)();
using AudioInFactory = std::unique_ptr<IAudioIn> (*)();
// The backends every new wave output and input use; null restores the
// silent output and the fake capture.
void SetAudioBackends(AudioOutFactory out, AudioInFactory in);
std::unique_ptr<IAudioOut> CreateAudioOut();
std::unique_ptr<IAudioIn> CreateAudioIn();

} // namespace pavrel
