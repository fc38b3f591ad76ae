#include "CWaveOut.h"

#include "AudioCodec.h"
#include "CAutoLock.h"
#include "CFrameBuf.h"
#include "TickClock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

CWaveOut::CWaveOut(std::unique_ptr<IAudioOut> device) : m_device(std::move(device)), m_frame(kFrameBufferBytes) {}

CWaveOut::~CWaveOut()
{
    Close();
}

void CWaveOut::SetSource(CFrameBuf* queue)
{
    m_source = queue;
}

void CWaveOut::SetDecoder(CADEC* decoder)
{
    CAutoLock lock(&m_decoderLock);
    m_decoder = decoder;
}

void CWaveOut::SetMode(int timed, int thresholdMs)
{
    m_timed = timed;
    m_thresholdMs = thresholdMs;
}

int CWaveOut::Open()
{
    if (m_state == kRunning)
        return 1;
    if (!m_device)
        m_device = CreateAudioOut();
    for (auto& b : m_buffers)
        b.assign(kBufferAlloc, 0);
    m_underruns = 0;
    m_closing = false;
    m_paused = false;
    m_state = kRunning;
    if (!m_device->Open([this](int index) { OnBufferDone(index); })) {
        m_state = kClosed;
        for (auto& b : m_buffers)
            b.clear();
        return 0;
    }
    if (m_volume >= 0)
        m_device->SetVolume(m_volume);
    for (int i = 0; i < 2; ++i)
        m_device->Write(i, m_buffers[i].data(), kBufferBytes);
    return 1;
}

void CWaveOut::Close()
{
    if (m_state != kRunning)
        return;
    m_closing = true;
    while (m_busy > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_state = kClosing;
    m_device->Close();
    m_state = kClosed;
    for (auto& b : m_buffers)
        b.clear();
    // The primed flag and the audio clock survive the close.
}

void CWaveOut::SetVolume(int volume)
{
    m_volume = std::clamp(volume, 0, 100);
    if (m_state == kRunning)
        m_device->SetVolume(m_volume);
}

void CWaveOut::OnBufferDone(int index)
{
    ++m_busy;
    if (!m_closing && m_state == kRunning && index >= 0 && index < 2) {
        uint8_t* buffer = m_buffers[index].data();
        if (m_source && !m_paused && IsPrimed())
            FillBuffer(buffer);
        else
            std::memset(buffer, 0, kBufferBytes);
        m_device->Write(index, buffer, kBufferBytes);
    }
    --m_busy;
}

bool CWaveOut::IsPrimed()
{
    if (m_primed)
        return true;
    if (!m_timed) {
        m_primed = m_source->GetFrameNum() >= kPrimeFrames;
    } else {
        uint32_t ms = 0;
        m_primed = m_source->GetBufferedTime(&ms) && ms >= static_cast<uint32_t>(m_thresholdMs.load());
    }
    if (m_primed) {
        uint64_t t = 0;
        m_source->PeekTimeStamp(&t, 0, 0);
        m_audioClock = t;
        m_lastFillTick = GetTickCount();
    }
    return m_primed;
}

void CWaveOut::FillBuffer(uint8_t* buffer)
{
    const uint32_t now = GetTickCount();
    const uint32_t elapsed = now - m_lastFillTick;
    // A counter that went back (elapsed "negative") counts as one frame.
    m_audioClock += elapsed < 0x80000000u ? uint64_t(elapsed) * 1000 : 20000;
    m_lastFillTick = now;

    int offset = 0;
    while (offset < kBufferBytes) {
        if (!IsFrameReady()) {
            if (++m_underruns > kMaxUnderruns) {
                m_primed = false; // wait for the start rule again
                offset = 0;
            }
            // What was not filled plays silence, never the buffer's old sound.
            std::memset(buffer + offset, 0, static_cast<size_t>(kBufferBytes - offset));
            return;
        }
        offset += DecodeFrame(buffer + offset);
        m_underruns = 0;
    }
}

bool CWaveOut::IsFrameReady()
{
    if (!m_timed)
        return m_source->GetFrameNum() >= kReadyFrames;
    uint64_t t = 0;
    if (!m_source->PeekTimeStamp(&t, 0, 0))
        return false;
    if (t > m_audioClock) {
        const uint32_t d = static_cast<uint32_t>(t - m_audioClock) / 1000;
        if (d > 40 && m_source->GetFrameNum() < kPrimeFrames) {
            if (d < static_cast<uint32_t>(m_thresholdMs.load()))
                return false; // early: wait for the clock
            m_audioClock = t; // a gap in the audio: the clock jumps
        }
    }
    return true;
}

int CWaveOut::DecodeFrame(uint8_t* out)
{
    _tagFrameHead head{};
    if (!m_source->GetFrame(&head, m_frame.data(), kFrameBufferBytes)) {
        // A frame too long for the frame buffer is dropped, not kept forever.
        if (m_source->GetFrameNum() > 0)
            m_source->GetFrame(&head, nullptr, 0);
        return 0;
    }
    CAutoLock lock(&m_decoderLock);
    if (!m_decoder || head.length < m_decoder->FrameBytes())
        return 0;
    int16_t pcm[kVoiceFrameSamples];
    int samples = 0;
    if (!m_decoder->Decode(m_frame.data(), pcm, &samples))
        return 0;
    std::memcpy(out, pcm, static_cast<size_t>(samples) * 2);
    return samples * 2;
}
