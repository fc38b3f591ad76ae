// The audio input side of the one audio layer: 16-bit mono PCM captured
// through Qt Multimedia, or made by a tone source on machines without a
// microphone (and in tests and benchmarks). The talk-back sessions of the
// live-media library read it.
//
// The source delivers the samples in chunks, on a thread of its own, to
// the callback given to Start; a chunk is at most 40 ms. The tone source
// paces its chunks in real time (one 20 ms chunk every 20 ms).
//
// Threads: Start, Stop and the destructor on the owner's thread; Stop
// returns after the last callback has ended.
#pragma once

#include "media/audio/AudioOut.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class IAudioIn {
public:
    using ChunkCallback = std::function<void(const int16_t* samples, size_t count)>;
    virtual ~IAudioIn() = default;
    // Starts capturing 16-bit mono at that rate; false when the backend
    // cannot capture it.
    virtual bool Start(int sampleRate, ChunkCallback callback) = 0;
    virtual void Stop() = 0;
    // Samples delivered since Start.
    virtual uint64_t Captured() const = 0;
    // "tone" or "qt".
    virtual const char* BackendName() const = 0;
};

// The tone a tone source plays unless told otherwise (Hz).
constexpr int kDefaultToneHz = 1000;

// Auto picks Qt Multimedia when an application object exists, the system
// has a default input device and ZUQ_AUDIO is not "null"; else a tone
// source (ZUQ_AUDIO_TONE_HZ, 100..3900, picks its frequency).
std::unique_ptr<IAudioIn> CreateAudioIn(AudioBackend backend = AudioBackend::Auto);

// How a tone source turns the sine into samples. Truncated: amplitude x
// sin of the phase within the second, cut toward zero (the live sessions'
// tone). Rounded: amplitude x sin of the running phase, rounded to the
// nearest (the media player's fake microphone).
enum class ToneSamples { Truncated, Rounded };

// A tone source of that frequency and amplitude (0..32767).
std::unique_ptr<IAudioIn> CreateToneSource(int hz, int amplitude = 8000, ToneSamples samples = ToneSamples::Truncated);
