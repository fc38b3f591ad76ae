/*
 * Picks the sound output: a named backend is used as asked, Auto takes the shared default, and if
 * that is Auto too, Qt needs an output device, else Null.
 */
#include "AudioOut.h"

#include "AudioOutNull.h"
#include "AudioOutQt.h"

#include <atomic>

namespace {
std::atomic<AudioBackend> g_default{AudioBackend::Auto};
} // namespace

void SetDefaultAudioBackend(AudioBackend backend)
{
    g_default = backend;
}

std::unique_ptr<IAudioOut> CreateAudioOut(AudioBackend backend)
{
    if (backend == AudioBackend::Auto)
        backend = g_default;
    if (backend == AudioBackend::Qt || (backend == AudioBackend::Auto && AudioOutQt::HasOutputDevice()))
        return std::make_unique<AudioOutQt>();
    return std::make_unique<AudioOutNull>();
}
