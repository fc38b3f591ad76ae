#include "CAudioOut.h"

#include "CommonHelpers.h"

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

CWaveOut::CWaveOut(std::unique_ptr<IAudioOut> device) : m_device(std::move(device)) {}

CWaveOut::~CWaveOut()
{
    Close();
}

void CWaveOut::SetSource(CFrameQueue* queue, CAudioDecoder* decoder)
{
    m_queue = queue;
    m_decoder = decoder;
}

int CWaveOut::Open()
{
    if (m_state != kClosed)
        return 0;
    if (!m_device)
        m_device = CreateAudioOut();
    if (!m_device)
        return 0;
    // The first two buffers are silence: sound starts 200 ms after it was
    // turned on, without a click.
    for (auto& b : m_buffers)
        b.assign(kBufferBytes, 0);
    m_stop = false;
    m_mute = false;
    m_underruns = 0;
    m_state = kOpen;
    if (!m_device->Open([this](int index) { OnBufferDone(index); })) {
        m_state = kClosed;
        for (auto& b : m_buffers)
            b.clear();
        return 0;
    }
    m_device->Write(0, m_buffers[0].data(), kBufferBytes);
    m_device->Write(1, m_buffers[1].data(), kBufferBytes);
    if (m_volumeWord)
        m_device->SetVolume(int(uint64_t(m_volumeWord) * 100 / 0xFFFF));
    return 1;
}

void CWaveOut::Close()
{
    if (m_state != kOpen)
        return;
    m_stop = true;
    while (m_busy.load() != 0)
        SleepMs(10);
    m_state = kClosing;
    // After the device's Close no buffer is read or handed back, so the
    // buffers are freed only then.
    m_device->Close();
    m_state = kClosed;
    for (auto& b : m_buffers)
        b.clear();
}

void CWaveOut::SetVolume(int percent)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    if (m_state != kOpen)
        return;
    m_volumeWord = uint32_t(percent) * 0xFFFFu / 100u;
    m_device->SetVolume(percent);
}

void CWaveOut::OnBufferDone(int index)
{
    if (m_state != kOpen || index < 0 || index > 1)
        return;
    ++m_busy;
    if (!m_stop) {
        Refill(m_buffers[index].data());
        if (!m_stop)
            m_device->Write(index, m_buffers[index].data(), kBufferBytes);
    }
    --m_busy;
}

void CWaveOut::Refill(uint8_t* buffer)
{
    if (m_mute || !m_queue || !m_decoder) {
        std::memset(buffer, 0, kBufferBytes);
        return;
    }
    int filled = 0;
    while (filled < kBufferBytes) {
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
        const int bytes = std::min(int(samples) * 2, kBufferBytes - filled);
        std::memcpy(buffer + filled, m_pcm, size_t(bytes));
        filled += bytes;
    }
    if (filled < kBufferBytes) {
        DebugPrintA(0, "nWriteLen < size_out (%d)\n", kBufferBytes - filled);
        if (m_underruns++ > 3)
            std::memset(buffer + filled, 0, size_t(kBufferBytes - filled));
    } else {
        m_underruns = 0;
    }
}

} // namespace quillan
