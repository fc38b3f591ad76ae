// The audio output of the players and the audio-only player: the one wave
// output (WaveOutput.h) with two 60 ms buffers of 8 kHz 16-bit mono PCM,
// refilled on the device's thread by decoding frames from a source queue.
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

#include "common/CMutexLock.h"
#include "media/audio/WaveOutput.h"
#include "player/src/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CFrameBuf;
class CADEC;

class CWaveOut : private IWaveSource {
public:
    static constexpr int kBufferMs = 60;
    static constexpr int kBufferBytes = kBufferMs * WaveOutput::kBytesPerMs; // 960
    static constexpr int kFrameBufferBytes = 1400;
    static constexpr int kPrimeFrames = 20;
    static constexpr int kReadyFrames = 4;
    static constexpr int kMaxUnderruns = 5;

    // A null device takes the process's backend (AudioDevice.h) at Open.
    explicit CWaveOut(std::unique_ptr<IAudioOut> device = nullptr);
    ~CWaveOut() override;
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    void SetSource(CFrameBuf* queue);
    void SetDecoder(CADEC* decoder); // under the decoder lock
    void SetPause(bool paused) { m_output.SetPause(paused); }
    void SetMode(int timed, int thresholdMs);

    // 1 when the output runs (also when it already ran), 0 when the device
    // cannot be opened.
    int Open();
    void Close() { m_output.Close(); }
    bool IsOpen() const { return m_output.IsOpen(); }
    // 0..100; kept while closed and applied at the next Open.
    void SetVolume(int volume) { m_output.SetVolume(volume); }

    // A buffer came back from the device (its thread).
    void OnBufferDone(int index) { m_output.OnBufferDone(index); }

    // For tests.
    bool IsPrimedNow() const { return m_primed; }
    int UnderrunCount() const { return m_underruns; }
    uint64_t AudioClockUs() const { return m_audioClock; }
    const uint8_t* Buffer(int index) const { return m_output.Buffer(index); }

private:
    void Fill(uint8_t* buffer, int bytes) override;
    bool IsPrimed();
    void FillBuffer(uint8_t* buffer);
    bool IsFrameReady();
    int DecodeFrame(uint8_t* out, int room);

    CFrameBuf* m_source = nullptr;
    std::vector<uint8_t> m_frame;
    CMutexLock m_decoderLock;
    CADEC* m_decoder = nullptr; // guarded by m_decoderLock
    // Written by the device thread only (and by the owner while closed).
    int m_underruns = 0;
    std::atomic<int> m_timed{0};
    std::atomic<int> m_thresholdMs{2000};
    uint32_t m_lastFillTick = 0;
    uint64_t m_audioClock = 0; // µs
    bool m_primed = false;
    // The destructor closes it before any field above goes.
    WaveOutput m_output;
};
