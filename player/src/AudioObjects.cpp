/*
 * Carries audio both ways for the library. On the playing side, packets are cut into codec frames
 * and queued, and the wave output takes them from there through the current decoder; Open must
 * come first to create the queue, and InputAudioHead must choose a decoder before InputAudioData
 * accepts anything. On the recording side, captured blocks go to a host callback, and a separate
 * encoder packs PCM into the same packet layout that the player reads.
 */
#include "player/src/AudioObjects.h"

#include "base/DebugOutput.h"
#include "base/TickClock.h"
#include "common/CAutoLock.h"

#include <cstdio>
#include <cstring>

// ---- CAudioPlayer

CAudioPlayer::~CAudioPlayer()
{
    Close();
}

int CAudioPlayer::Open()
{
    if (m_open)
        return 0;
    // Room for 300 frames; at 104 bytes each their data takes 31200 of the 48000 bytes. On failure
    // m_open stays false, so Open can be tried again.
    if (!m_queue.Create(300, 48000))
        return 0;
    m_waveOut.SetSource(&m_queue);
    m_open = true;
    return 1;
}

int CAudioPlayer::InputAudioHead(const _tagAudioHead* head, int length)
{
    // Eight bytes cover the fields up to frameBytes; the reserved rest of the head is not needed.
    if (!head || length < 8)
        return -1;
    // The output must let go of the old decoder before the assignment below destroys it, or it
    // could decode through a dangling pointer.
    m_waveOut.SetDecoder(nullptr);
    if (head->codec == 2)
        m_decoder = std::make_unique<CADECAdpcm>();
    else
        m_decoder = std::make_unique<CADECG726>();
    m_decoder->Reset();
    m_waveOut.SetDecoder(m_decoder.get());
    return 0;
}

int CAudioPlayer::InputAudioData(const _tagAudioPacket* packet, int length)
{
    if (!m_decoder || !packet || length < kAudioPacketHeaderBytes)
        return -1;
    // The payload must lie inside the bytes the host handed over.
    if (packet->payloadBytes > static_cast<uint32_t>(length - kAudioPacketHeaderBytes))
        return -1;
    const int frameBytes = m_decoder->FrameBytes();
    // A trailing partial frame is dropped: 250 bytes at 104 per frame give 2 frames and leave 42
    // unused.
    const int frames = static_cast<int>(packet->payloadBytes) / frameBytes;
    // Every frame of a packet carries the packet's one time stamp.
    _tagFrameHead head{0, frameBytes, uint64_t(packet->timeHigh) << 32 | packet->timeLow};
    for (int i = 0; i < frames; ++i) {
        const uint8_t* frame = packet->payload + i * frameBytes;
        if (m_queue.PutFrame(&head, frame))
            continue;
        char text[96];
        std::snprintf(text, sizeof text, "CAudioPlayer InputAudioData WriteFrame Failed(%d,%d)\n",
                      m_queue.GetFrameNum(), m_queue.GetFreeSize());
        OutputDebugStringA(text);
        m_queue.GetFrame(&head, nullptr, 0); // the oldest makes room for the newest
        // GetFrame filled head with the values of the frame it removed, so it is built again
        // before the retry.
        head = {0, frameBytes, uint64_t(packet->timeHigh) << 32 | packet->timeLow};
        m_queue.PutFrame(&head, frame);
    }
    return 0;
}

int CAudioPlayer::SetAudioMode(int timed, int thresholdMs)
{
    m_waveOut.SetMode(timed, thresholdMs);
    return 0;
}

int CAudioPlayer::PlayAudioSound(int on)
{
    if (on)
        m_waveOut.Open();
    else
        m_waveOut.Close();
    return 0;
}

int CAudioPlayer::SetAudioVolume(int volume)
{
    m_waveOut.SetVolume(volume);
    return 0;
}

int CAudioPlayer::ResetAudioPlayer()
{
    // Drops only the queued frames; decoder, mode and volume stay as they are.
    m_queue.Reset();
    return 0;
}

int CAudioPlayer::Close()
{
    if (!m_open)
        return 0;
    // The output stops first, since it uses both the decoder and the queue that are cleared next.
    m_waveOut.Close();
    m_waveOut.SetDecoder(nullptr);
    m_decoder.reset();
    m_queue.Reset();
    m_open = false;
    return 1;
}

// ---- CWaveIn and CAudioCapture

bool CWaveIn::Open(int blockBytes)
{
    if (!m_device)
        return false;
    m_running = m_device->Open(blockBytes, [this](const uint8_t* pcm, int bytes) {
        // Held during the host's callback, so SetCallBack from another thread waits until a
        // running callback has returned.
        CAutoLock lock(&m_callbackLock);
        if (m_callback)
            m_callback(pcm, bytes, m_user); // the length the device really recorded
    });
    return m_running;
}

void CWaveIn::SetCallBack(CaptureCallBack callback, void* user)
{
    CAutoLock lock(&m_callbackLock);
    m_callback = callback;
    m_user = user;
}

void CWaveIn::Close()
{
    if (!m_running)
        return;
    m_device->Close();
    m_running = false;
}

int CAudioCapture::Open(CaptureCallBack callback, void* user)
{
    if (m_waveIn)
        return 0;
    // A preset device is moved out and serves one Open; after a Close, the next Open creates a
    // device through CreateAudioIn.
    m_waveIn = std::make_unique<CWaveIn>(m_device ? std::move(m_device) : CreateAudioIn());
    // Set before the device starts, so the first captured block already reaches the host.
    m_waveIn->SetCallBack(callback, user);
    if (!m_waveIn->Open(kVoicePcmBlockBytes)) {
        m_waveIn.reset();
        return 0;
    }
    return 1;
}

int CAudioCapture::Close()
{
    if (!m_waveIn)
        return 0;
    // Once this returns, no host callback is running and later blocks are discarded. The device is
    // then closed before its CWaveIn is destroyed, because the device's callback holds a pointer
    // to that object.
    m_waveIn->SetCallBack(nullptr, nullptr);
    m_waveIn->Close();
    m_waveIn.reset();
    return 1;
}

// ---- CAudioEncoder

int CAudioEncoder::Open(int codec)
{
    if (m_encoder)
        return 0;
    if (codec == 2)
        m_encoder = std::make_unique<CAENCAdpcm>();
    else
        m_encoder = std::make_unique<CAENCG726>();
    if (!m_encoder->Reset()) {
        // Released so that a non-null m_encoder means a usable one and Open can be called again.
        m_encoder.reset();
        return 0;
    }
    m_codec = codec;
    return 1;
}

void CAudioEncoder::GetHead(_tagAudioHead* out, int* length) const
{
    std::memset(out, 0, sizeof *out);
    out->magic = kAudioHeadMagic;
    out->codec = static_cast<uint16_t>(m_codec);
    out->frameBytes = static_cast<uint16_t>(FrameBytes());
    if (length)
        *length = sizeof *out;
}

// Leaves space for the packet header, appends frames behind it and fills the header last, when the
// payload size is known. The header is written whatever the capacity, so packet must always have
// room for it. 700 bytes of PCM hold two 320-byte blocks; the last 60 bytes are not encoded, and
// with G.726 the packet is 12 + 2 * 104 = 220 bytes long.
int CAudioEncoder::EncodeFrames(const uint8_t* pcm, int length, uint8_t* packet, int capacity, int* packetLength)
{
    int position = kAudioPacketHeaderBytes;
    if (m_encoder && pcm && length > 0) {
        for (int i = 0; i < length / kVoicePcmBlockBytes; ++i) {
            int16_t block[kVoiceFrameSamples];
            // Copied because the host's byte pointer need not be aligned for int16_t.
            std::memcpy(block, pcm + i * kVoicePcmBlockBytes, sizeof block);
            if (capacity - position < m_encoder->FrameBytes())
                break; // no room left in the packet
            int written = 0;
            if (m_encoder->Encode(block, kVoicePcmBlockBytes, packet + position, capacity - position, &written))
                position += written; // a failed block is left out
        }
    }
    // Milliseconds become microseconds, split into the two halves that InputAudioData joins again.
    const uint64_t timeUs = GetTickCount64() * 1000;
    const uint32_t header[3] = {static_cast<uint32_t>(position - kAudioPacketHeaderBytes),
                                static_cast<uint32_t>(timeUs), static_cast<uint32_t>(timeUs >> 32)};
    std::memcpy(packet, header, sizeof header);
    if (packetLength)
        *packetLength = position;
    // Also returned when nothing was encoded; the packet is then a bare header with payload size
    // 0.
    return 1;
}
