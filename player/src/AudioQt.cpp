/*
 * Builds the player's Qt sound devices by wrapping a Qt backend in a pacing output or a
 * block-gathering input; each wrapper owns its backend, and opening it is left to the caller.
 */
#include "player/src/AudioQt.h"

#include "media/audio/AudioInQt.h"
#include "media/audio/AudioOutQt.h"
#include "player/src/CBlockAudioIn.h"
#include "player/src/CPacedAudioOut.h"

namespace pavrel {

std::unique_ptr<IAudioOut> CreateAudioOutQt()
{
    if (!AudioOutQt::HasOutputDevice())
        return nullptr;
    return std::make_unique<CPacedAudioOut>(std::make_unique<AudioOutQt>());
}

std::unique_ptr<IAudioIn> CreateAudioInQt()
{
    if (!AudioInQt::HasInputDevice())
        return nullptr;
    return std::make_unique<CBlockAudioIn>(std::make_unique<AudioInQt>());
}

} // namespace pavrel
