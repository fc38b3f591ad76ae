// The audio output of the players and the audio-only player: two 60 ms
// buffers of 8 kHz 16-bit mono PCM on an output device, refilled on the
// device's thread by decoding frames from a source queue.
//
// Start rule (priming): without timed mode the output waits for 20 queued
// frames, in timed mode for `threshold` ms of queued audio; then it decodes
// a frame while at least 4 are queued (timed mode: while the oldest frame
// is due by the audio clock). More than 5 empty fills in a row make it wait
// for the start rule again. Buffers it has nothing for play silence.
//
// Threads: the owner's calls on any thread; fills on the device thread.
// Close waits until no fill runs, so none runs during or after it.
#pragma once

#include "AudioDevice.h"
#include "CMutexLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CFrameBuf;
class CADEC;

class CWaveOut {
public:
    static constexpr int kBufferBytes = 960;  // 60 ms played per buffer
    static constexpr int kBufferAlloc = 1920; // room for a frame past 960
    static constexpr int kFrameBufferBytes = 1400;
    static constexpr int kPrimeFrames = 20;
    static constexpr int kReadyFrames = 4;
    static constexpr int kMaxUnderruns = 5;

    // A null device takes the process's backend (AudioDevice.h) at Open.
    explicit CWaveOut(std::unique_ptr<IAudioOut> device = nullptr);
    ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    void SetSource(CFrameBuf* queue);
    void SetDecoder(CADEC* decoder); // under the decoder lock
    void SetPause(bool paused) { m_paused = paused; }
    void SetMode(int timed, int thresholdMs);

    // 1 when the output runs (also when it already ran), 0 when the device
    // cannot be opened.
    int Open();
    void Close();
    bool IsOpen() const { return m_state == kRunning; }
    // 0..100; kept while closed and applied at the next Open.
    void SetVolume(int volume);

    // A buffer came back from the device (its thread).
    void OnBufferDone(int index);

    // For tests.
    bool IsPrimedNow() const { return m_primed; }
    int UnderrunCount() const { return m_underruns; }
    uint64_t AudioClockUs() const { return m_audioClock; }
    const uint8_t* Buffer(int index) const { return m_buffers[index].data(); }

private:
    enum { kRunning = 0, kClosing = 1, kClosed = 2 };

    bool IsPrimed();
    void FillBuffer(uint8_t* buffer);
    bool IsFrameReady();
    int DecodeFrame(uint8_t* out);

    std::unique_ptr<IAudioOut> m_device;
    std::atomic<int> m_state{kClosed};
    std::vector<uint8_t> m_buffers[2];
    CFrameBuf* m_source = nullptr;
    std::vector<uint8_t> m_frame;
    CMutexLock m_decoderLock;
    CADEC* m_decoder = nullptr; // guarded by m_decoderLock
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_busy{0};
    std::atomic<bool> m_closing{false};
    // Written by the device thread only (and by the owner while closed).
    int m_underruns = 0;
    std::atomic<int> m_timed{0};
    std::atomic<int> m_thresholdMs{2000};
    uint32_t m_lastFillTick = 0;
    uint64_t m_audioClock = 0; // µs
    bool m_primed = false;
    std::atomic<int> m_volume{-1}; // -1: the device's own
};
