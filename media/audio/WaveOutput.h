// The one wave output of the players: two buffers of 8 kHz 16-bit mono PCM
// on a buffer-by-index sound device (WaveDevice.h), each refilled on the
// device's thread as it comes back, so at most two buffers of sound are
// queued ahead of the sound card. The owner picks the length of a buffer
// (the latency: the media player 60 ms, the recorded-file decoder 100 ms)
// and what goes into it (IWaveSource: the media player primes on its queue
// and keeps an audio clock, the recorded-file decoder drains its queue).
//
// Open starts the device with two buffers of silence, so sound starts two
// buffers after it was turned on, without a click. Paused, the output
// plays silence without asking its source. The volume is kept while closed
// and applied at the next Open, before the first buffer.
//
// Threads: Open, Close and the destructor on the owner's thread; SetPause
// and SetVolume from any thread; OnBufferDone and the source's Fill on the
// device's thread. Close waits until no fill runs, so none runs during or
// after it.
#pragma once

#include "media/audio/WaveDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// What a wave output plays: the owner's rule for filling a buffer.
class IWaveSource {
public:
    virtual ~IWaveSource() = default;
    // Fills the `bytes` bytes at `buffer`, which still hold what that
    // buffer played last time. On the device's thread, while the output
    // runs and is not paused.
    virtual void Fill(uint8_t* buffer, int bytes) = 0;
};

using WaveDeviceFactory = std::unique_ptr<IWaveDevice> (*)();

class WaveOutput {
public:
    static constexpr int kBytesPerMs = 16; // 8 kHz, 16-bit mono

    // `bufferMs`: the playing time of each of the two buffers. A null
    // device: the output takes makeDevice()'s at its first Open (none when
    // makeDevice is null too).
    WaveOutput(IWaveSource& source, int bufferMs, std::unique_ptr<IWaveDevice> device, WaveDeviceFactory makeDevice);
    ~WaveOutput();
    WaveOutput(const WaveOutput&) = delete;
    WaveOutput& operator=(const WaveOutput&) = delete;

    // True when the output runs, also when it already ran; false without a
    // device or when the device does not open.
    bool Open();
    void Close();
    bool IsOpen() const { return m_state == kRunning; }
    // Silence while paused; Open ends a pause.
    void SetPause(bool paused) { m_paused = paused; }
    // 0..100 (clamped); applied now when open.
    void SetVolume(int percent);
    int BufferBytes() const { return m_bufferBytes; }

    // A buffer came back from the device (its thread).
    void OnBufferDone(int index);

    // For tests: the buffer's bytes (null while closed).
    const uint8_t* Buffer(int index) const;

private:
    enum { kRunning = 0, kClosing = 1, kClosed = 2 };
    static constexpr int kBuffers = 2;

    void FreeBuffers();

    IWaveSource& m_source;
    const int m_bufferBytes;
    WaveDeviceFactory m_makeDevice;
    std::unique_ptr<IWaveDevice> m_device; // the owner's thread sets it, while closed
    std::atomic<int> m_state{kClosed};
    // Written by the owner while closed; each read and written by the
    // device's thread while open.
    std::vector<uint8_t> m_buffers[kBuffers];
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_busy{0};    // fills running
    std::atomic<int> m_volume{-1}; // -1: the device's own
};
