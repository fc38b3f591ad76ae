// The silent audio backend: takes every sample at once and plays nothing.
#pragma once

#include "media/audio/AudioOut.h"

#include <atomic>

class AudioOutNull : public IAudioOut {
public:
    bool Open(int sampleRate, int channels) override;
    void Close() override {}
    size_t Write(const int16_t* samples, size_t count) override;
    void SetVolume(int percent) override;
    int Volume() const override { return m_volume; }
    uint64_t Written() const override { return m_written; }
    // Write takes everything it is offered, so there is never a drop to count.
    uint64_t Dropped() const override { return 0; }
    const char* BackendName() const override { return "null"; }

private:
    // Atomic because Write and SetVolume may run on other threads than the one reading these
    // values.
    std::atomic<int> m_volume{100};
    std::atomic<uint64_t> m_written{0};
};
