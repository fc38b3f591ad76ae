// Qt Multimedia sound devices for the wave output and input. Null when the
// process runs no Qt application or has no such device, so the silent
// output and the fake capture take over.
#pragma once

#include "AudioDevice.h"

namespace pavrel {
std::unique_ptr<IAudioOut> CreateAudioOutQt();
std::unique_ptr<IAudioIn> CreateAudioInQt();
} // namespace pavrel

using pavrel::CreateAudioInQt;
using pavrel::CreateAudioOutQt;
