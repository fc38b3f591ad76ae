// The audio objects behind the audio exports: the audio-only player, the
// microphone capture and the encoder. Each is used by one host thread at a
// time; the player's output and the capture run on their device threads.
#pragma once

#include "common/CFrameBuf.h"
#include "common/CMutexLock.h"
#include "media/audio/AudioCodec.h"
#include "player/include/Pavrel.h"
#include "player/src/AudioDevice.h"
#include "player/src/CWaveOut.h"

#include <cstdint>
#include <memory>

static_assert(sizeof(_tagAudioHead) == 512);
constexpr uint32_t kAudioHeadMagic = 0x60000001u;
constexpr int kAudioPacketHeaderBytes = 12;

// Plays received voice-engine packets: the head picks the decoder, packets
// are split into frames and queued, the output decodes them.
class CAudioPlayer {
public:
    explicit CAudioPlayer(std::unique_ptr<IAudioOut> device = nullptr) : m_waveOut(std::move(device)) {}
    virtual ~CAudioPlayer();
    int Open();
    // Codec 2 ADPCM, other values G.726. -1 when the head is shorter than
    // its codec field.
    int InputAudioHead(const _tagAudioHead* head, int length);
    // -1 without a head or when the packet does not fit `length`. A full
    // queue drops its oldest frame for the new one.
    int InputAudioData(const _tagAudioPacket* packet, int length);
    int SetAudioMode(int timed, int thresholdMs);
    int PlayAudioSound(int on);
    int SetAudioVolume(int volume);
    int ResetAudioPlayer();
    int Close();

    CFrameBuf& Queue() { return m_queue; }
    CWaveOut& Output() { return m_waveOut; }

private:
    CFrameBuf m_queue;
    CWaveOut m_waveOut;
    std::unique_ptr<CADEC> m_decoder;
    bool m_open = false;
};

// The microphone: 8 kHz 16-bit mono in blocks of 320 bytes (20 ms).
class CWaveIn {
public:
    explicit CWaveIn(std::unique_ptr<IAudioIn> device) : m_device(std::move(device)) {}
    virtual ~CWaveIn() { Close(); }
    bool Open(int blockBytes);
    void SetCallBack(CaptureCallBack callback, void* user);
    void Close();

private:
    std::unique_ptr<IAudioIn> m_device;
    bool m_running = false;
    CMutexLock m_callbackLock;
    CaptureCallBack m_callback = nullptr;
    void* m_user = nullptr;
};

class CAudioCapture {
public:
    explicit CAudioCapture(std::unique_ptr<IAudioIn> device = nullptr) : m_device(std::move(device)) {}
    virtual ~CAudioCapture() { Close(); }
    // 1 opened, 0 when already open or the device cannot be opened.
    int Open(CaptureCallBack callback, void* user);
    int Close();

private:
    std::unique_ptr<IAudioIn> m_device;
    std::unique_ptr<CWaveIn> m_waveIn;
};

class CAudioEncoder {
public:
    virtual ~CAudioEncoder() = default;
    // 1 opened; 0 when already open or the codec cannot be reset.
    int Open(int codec);
    void GetHead(_tagAudioHead* out, int* length) const;
    // Encodes the whole 320-byte blocks of pcm into packet, which holds
    // `capacity` bytes (at least 12); a block that fails to encode is left
    // out, and blocks that no longer fit end the packet. *packetLength =
    // 12 + payload. The time is the tick count in µs, in 64 bits.
    int EncodeFrames(const uint8_t* pcm, int length, uint8_t* packet, int capacity, int* packetLength);
    int FrameBytes() const { return m_encoder ? m_encoder->FrameBytes() : 0; }

private:
    std::unique_ptr<CAENC> m_encoder;
    int m_codec = 0;
};
