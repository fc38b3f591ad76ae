// The player's sound device layer (PavrelAudioDevice.h) with its names
// also at global scope, as the player's and the recorded-file decoder's
// code uses them.
#pragma once

#include "player/src/PavrelAudioDevice.h"

using pavrel::AudioInFactory;
using pavrel::AudioOutFactory;
using pavrel::CreateAudioIn;
using pavrel::CreateAudioInFake;
using pavrel::CreateAudioOut;
using pavrel::CreateAudioOutNull;
using pavrel::IAudioIn;
using pavrel::IAudioOut;
using pavrel::SetAudioBackends;
