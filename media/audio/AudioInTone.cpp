/*
 * Makes a sine tone in place of a microphone. Start launches a thread that waits for each 20 ms
 * deadline, fills one chunk and hands it to the callback; Stop sets a flag under the mutex, wakes
 * the thread and joins it.
 */
#include "media/audio/AudioIn.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Plays a sine tone in 20 ms chunks paced by the steady clock.
class AudioInTone : public IAudioIn {
public:
    AudioInTone(int hz, int amplitude, ToneSamples samples) : m_hz(hz), m_amplitude(amplitude), m_samples(samples) {}
    ~AudioInTone() override { Stop(); }

    bool Start(int sampleRate, ChunkCallback callback) override
    {
        Stop();
        if (sampleRate <= 0 || !callback)
            return false;
        m_captured = 0;
        {
            std::lock_guard lock(m_mutex);
            m_stop = false;
        }
        m_thread = std::thread([this, sampleRate, callback = std::move(callback)] { Run(sampleRate, callback); });
        return true;
    }

    // Must not be called from the callback, where the thread would be joining itself.
    void Stop() override
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    uint64_t Captured() const override { return m_captured; }
    const char* BackendName() const override { return "tone"; }

private:
    void Run(int sampleRate, const ChunkCallback& callback)
    {
        // At 8000 Hz a chunk is 160 samples.
        const size_t chunk = static_cast<size_t>(sampleRate / 50); // 20 ms
        std::vector<int16_t> pcm(chunk);
        const double step = 2 * M_PI * m_hz / sampleRate;
        uint64_t sample = 0;
        auto due = std::chrono::steady_clock::now();
        for (;;) {
            // Deadlines advance from the previous one, not from the current time, so time spent in
            // the callback adds no drift; after a late chunk the next waits are shorter.
            due += std::chrono::milliseconds(20);
            {
                std::unique_lock lock(m_mutex);
                if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
                    return;
            }
            for (size_t i = 0; i < chunk; ++i, ++sample)
                pcm[i] = Sample(step, sample, sampleRate);
            callback(pcm.data(), chunk);
            m_captured += chunk;
        }
    }

    int16_t Sample(double step, uint64_t sample, int sampleRate) const
    {
        if (m_samples == ToneSamples::Rounded)
            return static_cast<int16_t>(
                std::lround(m_amplitude * std::sin(2 * M_PI * m_hz * static_cast<double>(sample) / sampleRate)));
        // The frequency is a whole number of cycles per second, so wrapping the phase each second
        // leaves no jump. With 1000 Hz, amplitude 8000 and 8000 samples per second, sample 1 is
        // 5656.85: 5656 here, 5657 when rounded.
        return static_cast<int16_t>(m_amplitude * std::sin(step * static_cast<double>(sample % sampleRate)));
    }

    const int m_hz;
    const int m_amplitude;
    const ToneSamples m_samples;
    std::thread m_thread;
    std::mutex m_mutex; // guards m_stop
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<uint64_t> m_captured{0};
};

} // namespace

std::unique_ptr<IAudioIn> CreateToneSource(int hz, int amplitude, ToneSamples samples)
{
    // The clamp keeps every sample within the 16-bit range.
    return std::make_unique<AudioInTone>(hz, amplitude < 0 ? 0 : (amplitude > 32767 ? 32767 : amplitude), samples);
}
