// The audio input backend over Qt Multimedia: a QAudioSource in push mode
// on a thread of its own; what it reads goes to the callback in chunks of
// at most 40 ms.
#pragma once

#include "media/audio/AudioIn.h"
#include "media/audio/AudioThreadQt.h"

#include <atomic>

class QAudioSource;
class QIODevice;

class AudioInQt : public IAudioIn {
public:
    AudioInQt() = default;
    ~AudioInQt() override;
    bool Start(int sampleRate, ChunkCallback callback) override;
    void Stop() override;
    uint64_t Captured() const override { return m_captured; }
    const char* BackendName() const override { return "qt"; }

    // Whether the system offers an input device.
    static bool HasInputDevice();

private:
    void ReadAvailable();

    AudioThreadQt m_thread;
    QAudioSource* m_source = nullptr; // lives on m_thread
    QIODevice* m_device = nullptr;    // the source's, read on m_thread
    ChunkCallback m_callback;
    size_t m_chunkBytes = 640;
    std::atomic<uint64_t> m_captured{0};
};
