// The audio backend over Qt Multimedia: a QAudioSink in pull mode on a
// thread of its own reads from a ring of about one second that Write
// fills; an empty ring plays silence. The volume scales the samples as
// they are read.
#pragma once

#include "media/audio/AudioOut.h"
#include "media/audio/AudioThreadQt.h"

#include <QIODevice>

#include <atomic>
#include <mutex>
#include <vector>

class QAudioSink;

// The ring the sink pulls from. Write from any thread; read on the
// sink's thread.
class CAudioRingDevice : public QIODevice {
public:
    explicit CAudioRingDevice(size_t capacitySamples);
    size_t Put(const int16_t* samples, size_t count);
    size_t Count() const;
    void SetVolume(int percent) { m_volume = percent; }
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    mutable std::mutex m_mutex; // guards the ring
    std::vector<int16_t> m_ring;
    size_t m_read = 0, m_count = 0;
    std::atomic<int> m_volume{100};
};

class AudioOutQt : public IAudioOut {
public:
    AudioOutQt() = default;
    ~AudioOutQt() override;
    bool Open(int sampleRate, int channels) override;
    void Close() override;
    size_t Write(const int16_t* samples, size_t count) override;
    void SetVolume(int percent) override;
    int Volume() const override { return m_volume; }
    uint64_t Written() const override { return m_written; }
    uint64_t Dropped() const override { return m_dropped; }
    size_t Queued() const override;
    const char* BackendName() const override { return "qt"; }

    // Whether the system offers an output device.
    static bool HasOutputDevice();

private:
    AudioThreadQt m_thread;
    QAudioSink* m_sink = nullptr;       // lives on m_thread
    CAudioRingDevice* m_ring = nullptr; // read on m_thread
    std::atomic<int> m_volume{100};
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_dropped{0};
};
