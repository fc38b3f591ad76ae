// Qt Multimedia sound devices for the wave output and input: the player's
// device layer over the audio layer's Qt backends (AudioOutQt, AudioInQt).
// Null when the process runs no Qt application or has no such device, so
// the silent output and the fake capture take over.
#pragma once

#include "player/src/PavrelAudioDevice.h"

namespace pavrel {
std::unique_ptr<IAudioOut> CreateAudioOutQt();
std::unique_ptr<IAudioIn> CreateAudioInQt();
} // namespace pavrel

using pavrel::CreateAudioInQt;
using pavrel::CreateAudioOutQt;
