#include "player/src/CPacedAudioOut.h"

#include "media/audio/AudioOut.h"

#include <algorithm>

namespace pavrel {

namespace {
constexpr int kSampleRate = 8000;
// What the output may hold ahead of its device: 200 ms.
constexpr size_t kMaxQueuedSamples = kSampleRate / 5;
constexpr DWORD kIdleWaitMs = 10;
} // namespace

CPacedAudioOut::CPacedAudioOut(std::unique_ptr<::IAudioOut> output) : m_output(std::move(output)) {}

CPacedAudioOut::~CPacedAudioOut()
{
    Close();
}

bool CPacedAudioOut::Open(DoneFn done)
{
    Close();
    if (!m_output->Open(kSampleRate, 1))
        return false;
    m_done = std::move(done);
    if (m_thread.StartThread([this] { return Loop(); }))
        return true;
    m_output->Close();
    return false;
}

void CPacedAudioOut::Write(int index, const uint8_t* pcm, int bytes)
{
    Buffer buffer{index, std::vector<int16_t>(static_cast<size_t>(std::max(bytes, 0)) / 2)};
    if (pcm && !buffer.pcm.empty())
        std::copy_n(pcm, buffer.pcm.size() * 2, reinterpret_cast<uint8_t*>(buffer.pcm.data()));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(buffer));
}

void CPacedAudioOut::Close()
{
    m_thread.StopThread(INFINITE);
    m_output->Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void CPacedAudioOut::SetVolume(int percent)
{
    m_output->SetVolume(percent);
}

// Pacing thread: one buffer at a time, handed back after its playing time.
uint32_t CPacedAudioOut::Loop()
{
    for (;;) {
        Buffer buffer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_queue.empty()) {
                buffer = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        // Nothing to play: only a stop is waited for. (Waiting for room
        // here would hold the next buffer back, unwritten, while the
        // output is full.)
        if (buffer.index < 0) {
            if (m_thread.WaitStopEvent(kIdleWaitMs))
                return 0;
            continue;
        }
        m_output->Write(buffer.pcm.data(), buffer.pcm.size());
        // The buffer's playing time (8 samples a millisecond), then room in
        // the output, before it is handed back.
        const DWORD ms = static_cast<DWORD>(std::max<size_t>(1, buffer.pcm.size() / 8));
        if (m_thread.WaitStopEvent(ms) || !WaitForRoom())
            return 0;
        m_done(buffer.index);
    }
}

// False when asked to stop while waiting.
bool CPacedAudioOut::WaitForRoom()
{
    while (m_output->Queued() > kMaxQueuedSamples)
        if (m_thread.WaitStopEvent(kIdleWaitMs))
            return false;
    return true;
}

} // namespace pavrel
