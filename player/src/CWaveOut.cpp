#include "player/src/CWaveOut.h"

#include "base/TickClock.h"
#include "common/CAutoLock.h"
#include "common/CFrameBuf.h"
#include "media/audio/AudioCodec.h"

#include <algorithm>
#include <cstring>

CWaveOut::CWaveOut(std::unique_ptr<IAudioOut> device)
    : m_frame(kFrameBufferBytes), m_output(*this, kBufferMs, std::move(device), &CreateAudioOut)
{
}

CWaveOut::~CWaveOut()
{
    // No fill may run once this object starts to go.
    m_output.Close();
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
    if (m_output.IsOpen())
        return 1;
    m_underruns = 0;
    // The primed flag and the audio clock survive a close.
    return m_output.Open() ? 1 : 0;
}

void CWaveOut::Fill(uint8_t* buffer, int bytes)
{
    if (m_source && IsPrimed())
        FillBuffer(buffer);
    else
        std::memset(buffer, 0, static_cast<size_t>(bytes));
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
        offset += DecodeFrame(buffer + offset, kBufferBytes - offset);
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

// The bytes a frame adds to the buffer; what does not fit in `room` is cut.
int CWaveOut::DecodeFrame(uint8_t* out, int room)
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
    const int bytes = std::min(samples * 2, room);
    std::memcpy(out, pcm, static_cast<size_t>(bytes));
    return bytes;
}
