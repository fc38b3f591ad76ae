// The factories of AudioOut.h and AudioIn.h: the one place that knows the
// back ends, so the interfaces stay free of them.
#include "media/audio/AudioIn.h"
#include "media/audio/AudioInQt.h"
#include "media/audio/AudioOut.h"
#include "media/audio/AudioOutNull.h"
#include "media/audio/AudioOutQt.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<AudioBackend> g_default{AudioBackend::Auto};

// ZUQ_AUDIO=null asks every Auto choice of the process for the silent side.
bool NullAskedForByEnvironment()
{
    const char* choice = std::getenv("ZUQ_AUDIO");
    return choice && std::strcmp(choice, "null") == 0;
}

AudioBackend Resolve(AudioBackend backend)
{
    if (backend == AudioBackend::Auto)
        backend = g_default;
    if (backend == AudioBackend::Auto && NullAskedForByEnvironment())
        backend = AudioBackend::Null;
    return backend;
}
} // namespace

void SetDefaultAudioBackend(AudioBackend backend)
{
    g_default = backend;
}

std::unique_ptr<IAudioOut> CreateAudioOut(AudioBackend backend)
{
    backend = Resolve(backend);
    if (backend == AudioBackend::Qt || (backend == AudioBackend::Auto && AudioOutQt::HasOutputDevice()))
        return std::make_unique<AudioOutQt>();
    return std::make_unique<AudioOutNull>();
}

std::unique_ptr<IAudioIn> CreateAudioIn(AudioBackend backend)
{
    backend = Resolve(backend);
    if (backend == AudioBackend::Qt || (backend == AudioBackend::Auto && AudioInQt::HasInputDevice()))
        return std::make_unique<AudioInQt>();
    int hz = kDefaultToneHz;
    if (const char* text = std::getenv("ZUQ_AUDIO_TONE_HZ")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value >= 100 && value <= 3900)
            hz = static_cast<int>(value);
    }
    return CreateToneSource(hz);
}
