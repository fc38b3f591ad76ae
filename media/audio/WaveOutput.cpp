#include "media/audio/WaveOutput.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

WaveOutput::WaveOutput(IWaveSource& source, int bufferMs, std::unique_ptr<IWaveDevice> device,
                       WaveDeviceFactory makeDevice)
    : m_source(source), m_bufferBytes(std::max(bufferMs, 1) * kBytesPerMs), m_makeDevice(makeDevice),
      m_device(std::move(device))
{
}

WaveOutput::~WaveOutput()
{
    Close();
}

bool WaveOutput::Open()
{
    if (m_state == kRunning)
        return true;
    if (!m_device && m_makeDevice)
        m_device = m_makeDevice();
    if (!m_device)
        return false;
    for (auto& b : m_buffers)
        b.assign(static_cast<size_t>(m_bufferBytes), 0);
    m_closing = false;
    m_paused = false;
    // Running before the device opens: a buffer it hands back at once is
    // refilled.
    m_state = kRunning;
    if (!m_device->Open([this](int index) { OnBufferDone(index); })) {
        m_state = kClosed;
        FreeBuffers();
        return false;
    }
    if (m_volume >= 0)
        m_device->SetVolume(m_volume);
    for (int i = 0; i < kBuffers; ++i)
        m_device->Write(i, m_buffers[i].data(), m_bufferBytes);
    return true;
}

void WaveOutput::Close()
{
    if (m_state != kRunning)
        return;
    m_closing = true;
    while (m_busy > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_state = kClosing;
    // After the device's Close no buffer is read or handed back, so the
    // buffers are freed only then.
    m_device->Close();
    m_state = kClosed;
    FreeBuffers();
}

void WaveOutput::SetVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
    if (m_state == kRunning)
        m_device->SetVolume(m_volume);
}

void WaveOutput::OnBufferDone(int index)
{
    // Counted before the checks: a Close that has not seen this fill has
    // not closed the device yet.
    ++m_busy;
    if (!m_closing && m_state == kRunning && index >= 0 && index < kBuffers) {
        uint8_t* buffer = m_buffers[index].data();
        if (m_paused)
            std::memset(buffer, 0, static_cast<size_t>(m_bufferBytes));
        else
            m_source.Fill(buffer, m_bufferBytes);
        if (!m_closing)
            m_device->Write(index, buffer, m_bufferBytes);
    }
    --m_busy;
}

const uint8_t* WaveOutput::Buffer(int index) const
{
    if (index < 0 || index >= kBuffers || m_buffers[index].empty())
        return nullptr;
    return m_buffers[index].data();
}

void WaveOutput::FreeBuffers()
{
    for (auto& b : m_buffers)
        b.clear();
}
