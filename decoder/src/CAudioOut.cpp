/*
 * Feeds the sound device with decoded voice from a channel's frame queue. The device's thread
 * calls Fill, which decodes block after block until the buffer is full or the queue is empty. Fill
 * reads the queue and decoder pointers without a lock, so SetSource belongs before Open.
 */
#include "decoder/src/CAudioOut.h"

#include "common/CommonHelpers.h"

#include <algorithm>
#include <cstring>

namespace quillan {

int CAudioDecoder::Decode(const uint8_t* in, uint8_t* out, int16_t* samples)
{
    int n = 0;
    *samples = 0;
    int16_t pcm[kVoiceFrameSamples];
    if (!m_codec.Decode(in, pcm, &n) || n <= 0)
        return 0;
    std::memcpy(out, pcm, size_t(n) * 2);
    *samples = int16_t(n);
    return 1;
}

CWaveOut::CWaveOut(std::unique_ptr<IAudioOut> device) : m_output(*this, kBufferMs, std::move(device), &CreateAudioOut)
{
}

CWaveOut::~CWaveOut()
{
    // No fill may run once this object starts to go.
    m_output.Close();
}

void CWaveOut::SetSource(CFrameQueue* queue, CAudioDecoder* decoder)
{
    m_queue = queue;
    m_decoder = decoder;
}

int CWaveOut::Open()
{
    if (m_output.IsOpen())
        return 0;
    m_underruns = 0;
    return m_output.Open() ? 1 : 0;
}

void CWaveOut::SetVolume(int percent)
{
    if (!m_output.IsOpen())
        return;
    percent = std::clamp(percent, 0, 100);
    // 100 gives 65535 and 50 gives 32767, rounded down.
    m_volumeWord = uint32_t(percent) * 0xFFFFu / 100u;
    m_output.SetVolume(percent);
}

void CWaveOut::Fill(uint8_t* buffer, int bytes)
{
    if (!m_queue || !m_decoder) {
        std::memset(buffer, 0, size_t(bytes));
        return;
    }
    int filled = 0;
    while (filled < bytes) {
        CFrameQueue::Header header;
        if (!m_queue->GetFrame(&header, m_block, sizeof m_block)) {
            if (header.length > sizeof m_block && m_queue->GetFrameCount())
                m_queue->DropFrame(); // not a block of this decoder
            else
                break;
            continue;
        }
        int16_t samples = 0;
        m_decoder->Decode(m_block, m_pcm, &samples);
        // Samples beyond the buffer's end are lost, not kept for the next fill. A block that fails
        // to decode adds nothing, and the loop takes the next one.
        const int n = std::min(int(samples) * 2, bytes - filled);
        std::memcpy(buffer + filled, m_pcm, size_t(n));
        filled += n;
    }
    if (filled < bytes) {
        DebugPrintA(0, "nWriteLen < size_out (%d)\n", bytes - filled);
        // The first four short fills compare 0 to 3 and keep the old bytes; the fifth compares 4
        // and clears the rest.
        if (m_underruns++ > 3)
            std::memset(buffer + filled, 0, size_t(bytes - filled));
    } else {
        m_underruns = 0;
    }
}

} // namespace quillan
