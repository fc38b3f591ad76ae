// Reading a RIFF WAVE file of PCM samples (8-bit unsigned or 16-bit signed,
// one or two channels, 8 to 48 kHz) into 16-bit samples, and writing one.
// Every size read from the file is bounded; anything else is refused with
// a text saying why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WaveSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples; // interleaved
    // Whole milliseconds the samples last (at least 1 for a non-empty file).
    uint32_t DurationMs() const;
};

// Files above this are refused (an alarm sound is a few seconds).
constexpr uint64_t kMaxWaveFileBytes = 32u * 1024 * 1024;

bool ParseWave(const uint8_t* data, size_t length, WaveSound* out, std::string* error);
bool ReadWaveFile(const std::string& path, WaveSound* out, std::string* error);
// 16-bit PCM WAVE bytes of the sound.
std::vector<uint8_t> MakeWaveBytes(const WaveSound& sound);
