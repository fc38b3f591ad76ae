// Writes the alarm sounds the program ships in its "AlarmWav" folder: two
// short tones, made at build time so no binary sound lies in the sources.
#include "client/alarm/core/WaveFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A tone of the frequencies in turn (each for pieceMs), with short fades.
WaveSound Tone(std::initializer_list<double> frequencies, int pieceMs)
{
    WaveSound sound;
    sound.sampleRate = 16000;
    sound.channels = 1;
    const int pieceSamples = sound.sampleRate * pieceMs / 1000;
    const int fade = sound.sampleRate / 200;
    for (double f : frequencies) {
        for (int i = 0; i < pieceSamples; ++i) {
            double gain = 0.4;
            if (i < fade)
                gain *= double(i) / fade;
            if (pieceSamples - i < fade)
                gain *= double(pieceSamples - i) / fade;
            sound.samples.push_back(static_cast<int16_t>(gain * 32767 * std::sin(2 * M_PI * f * i / sound.sampleRate)));
        }
    }
    return sound;
}

bool Write(const std::string& path, const WaveSound& sound)
{
    const std::vector<uint8_t> bytes = MakeWaveBytes(sound);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())).good();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeAlarmTones FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const bool ok = Write(folder + "alarm_beep.wav", Tone({880, 0, 880}, 150)) &&
                    Write(folder + "alarm_siren.wav", Tone({660, 990, 660, 990}, 200));
    return ok ? 0 : 1;
}
