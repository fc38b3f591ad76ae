/*
 * Creates the player's sound devices. A factory installed through SetAudioBackends is asked first;
 * when there is none, or it returns null, a built-in device that needs no hardware takes its
 * place.
 */
#include "media/audio/AudioIn.h"
#include "media/audio/AudioOutNull.h"
#include "player/src/CBlockAudioIn.h"
#include "player/src/CPacedAudioOut.h"
#include "player/src/PavrelAudioDevice.h"

#include <atomic>

namespace pavrel {

namespace {
std::atomic<AudioOutFactory> g_outFactory{nullptr};
std::atomic<AudioInFactory> g_inFactory{nullptr};
} // namespace

std::unique_ptr<IAudioOut> CreateAudioOutNull()
{
    return std::make_unique<CPacedAudioOut>(std::make_unique<AudioOutNull>());
}

std::unique_ptr<IAudioIn> CreateAudioInFake()
{
    // 1 kHz at 8000 of 32767: -12 dB.
    return std::make_unique<CBlockAudioIn>(CreateToneSource(1000, 8000, ToneSamples::Rounded));
}

void SetAudioBackends(AudioOutFactory out, AudioInFactory in)
{
    // Devices created earlier are unaffected; only later Create calls see the new factories.
    g_outFactory = out;
    g_inFactory = in;
}

std::unique_ptr<IAudioOut> CreateAudioOut()
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces it.
    if (AudioOutFactory f = g_outFactory.load())
        if (auto device = f())
            return device;
    return CreateAudioOutNull();
}

std::unique_ptr<IAudioIn> CreateAudioIn()
{
    if (AudioInFactory f = g_inFactory.load())
        if (auto device = f())
            return device;
    return CreateAudioInFake();
}

} // namespace pavrel
