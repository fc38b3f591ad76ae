// Sound of a player channel: the voice-engine decoder (G.726 through
// spandsp) and the wave output, two 100 ms buffers of the one wave output
// (WaveOutput.h) refilled on the sound device's thread from the channel's
// audio queue. A buffer the queue cannot fill keeps the rest of
// what it played last time for four such buffers in a row; from the fifth
// its rest plays silence.
//
// Both live in the library's namespace: the media player library, linked
// into the same program, has a wave output of the same name and another
// layout.
#pragma once

#include "decoder/src/QuillanUtil.h"
#include "media/audio/AudioCodec.h"
#include "media/audio/WaveOutput.h"
#include "player/src/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillan {

class CAudioDecoder {
public:
    static constexpr int kInputBytes = 104;
    static constexpr int kOutputBytes = 1600;

    virtual ~CAudioDecoder() = default;
    // 1 when the codec accepted the reset.
    virtual int Reset() { return m_codec.Reset() ? 1 : 0; }
    virtual int Close() { return 0; }
    // 1 when the frame decoded; *samples 16-bit samples at out.
    virtual int Decode(const uint8_t* in, uint8_t* out, int16_t* samples);
    virtual int InputSize() const { return kInputBytes; }

private:
    CADECG726 m_codec;
};

class CWaveOut : private IWaveSource {
public:
    static constexpr int kBufferMs = 100;
    static constexpr int kBufferBytes = kBufferMs * WaveOutput::kBytesPerMs; // 1600

    // A null device takes the process's backend (AudioDevice.h) at Open.
    explicit CWaveOut(std::unique_ptr<IAudioOut> device = nullptr);
    ~CWaveOut() override;
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // 1 opened; 0 already open or the device failed.
    int Open();
    void Close() { m_output.Close(); }
    bool IsOpen() const { return m_output.IsOpen(); }
    void SetMute(bool mute) { m_output.SetPause(mute); }
    // 0..100, while open; the device gets the percentage, the word is the
    // 16-bit channel volume it stands for.
    void SetVolume(int percent);
    uint32_t VolumeWord() const { return m_volumeWord; }
    void SetSource(CFrameQueue* queue, CAudioDecoder* decoder);
    int UnderrunCount() const { return m_underruns; }

    // A buffer came back from the device (its thread).
    void OnBufferDone(int index) { m_output.OnBufferDone(index); }

private:
    void Fill(uint8_t* buffer, int bytes) override;

    CFrameQueue* m_queue = nullptr;
    CAudioDecoder* m_decoder = nullptr;
    // Written by the device thread only (and by the owner while closed).
    int m_underruns = 0;
    uint32_t m_volumeWord = 0;
    uint8_t m_block[CAudioDecoder::kInputBytes];
    uint8_t m_pcm[CAudioDecoder::kOutputBytes];
    // The destructor closes it before any field above goes.
    WaveOutput m_output;
};

} // namespace quillan
