// The one audio output layer of the system: 16-bit PCM played through Qt
// Multimedia, or through a silent backend on machines without sound (and
// in tests). Used by the decoder front end's live sound, the alarm sound,
// the voice sessions and the media player.
//
// Threads: Open, Close and the destructor on the owner's thread; Write and
// SetVolume from any thread. Write never blocks: samples that do not fit
// the output's queue (about 1 s) are dropped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class IAudioOut {
public:
    virtual ~IAudioOut() = default;
    // Prepares 16-bit output at that rate and channel count; false when
    // the backend cannot play it.
    virtual bool Open(int sampleRate, int channels) = 0;
    virtual void Close() = 0;
    // Queues samples (interleaved); returns the samples taken.
    virtual size_t Write(const int16_t* samples, size_t count) = 0;
    // 0..100 (clamped).
    virtual void SetVolume(int percent) = 0;
    virtual int Volume() const = 0;
    // Samples taken by Write since Open, and samples dropped.
    virtual uint64_t Written() const = 0;
    virtual uint64_t Dropped() const = 0;
    // Samples taken and not yet handed to the device (0 for a backend that
    // keeps none).
    virtual size_t Queued() const { return 0; }
    // A name for logs and tests: "null" or "qt".
    virtual const char* BackendName() const = 0;
};

enum class AudioBackend { Auto, Null, Qt };

// Auto picks Qt Multimedia when an application object exists and the
// system has a default output device, else the silent backend.
std::unique_ptr<IAudioOut> CreateAudioOut(AudioBackend backend = AudioBackend::Auto);

// What Auto means from now on in this process (tests force Null).
void SetDefaultAudioBackend(AudioBackend backend);

// Without a sound server Qt Multimedia prints warnings of its own on
// standard error ("PulseAudioService: pa_context_connect() failed" and the
// like) that tell an operator nothing. Once this is installed such a
// warning becomes one plain line of the program's log, the first time only
// ("Karvela: sound is off: ..."),
// handed to the message handler that was in place; every other message
// goes there unchanged. The Qt output and input install it before their
// first device look-up; a program may install it at its start. Installing
// again puts it on top of the handler in place now, unless it is that one.
void InstallSoundServerNotice();
