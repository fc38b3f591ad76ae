// libFuzzer target over the alarm sounds' WAVE reader. Beside crashes it
// checks: a sound that reads has whole frames of one or two channels at a
// rate the output plays, and written by our writer it reads back exactly;
// a refusal says why.
#include "client/alarm/core/WaveFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A buffer of exactly the input's length, so a read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    WaveSound sound;
    std::string error;
    if (!ParseWave(bytes.data(), bytes.size(), &sound, &error)) {
        if (error.empty())
            abort();
        return 0;
    }
    if (sound.channels < 1 || sound.channels > 2 || sound.sampleRate < 8000 || sound.sampleRate > 48000 ||
        sound.samples.empty() || sound.samples.size() % size_t(sound.channels) != 0 || sound.DurationMs() == 0 ||
        sound.samples.size() > size)
        abort();
    const std::vector<uint8_t> written = MakeWaveBytes(sound);
    WaveSound again;
    if (!ParseWave(written.data(), written.size(), &again, &error) || again.channels != sound.channels ||
        again.sampleRate != sound.sampleRate || again.samples != sound.samples)
        abort();
    return 0;
}
