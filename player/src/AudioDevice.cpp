#include "AudioDevice.h"

#include "CBaseThread.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

namespace pavrel {

namespace {

class CAudioOutNull : public IAudioOut {
public:
    ~CAudioOutNull() override { Close(); }
    bool Open(DoneFn done) override
    {
        Close();
        m_done = std::move(done);
        return m_thread.StartThread([this] { return Loop(); });
    }
    void Write(int index, const uint8_t*, int bytes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back({index, bytes});
    }
    void Close() override
    {
        m_thread.StopThread(INFINITE);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
    }
    void SetVolume(int) override {}

private:
    uint32_t Loop()
    {
        for (;;) {
            std::pair<int, int> item{-1, 0};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_queue.empty()) {
                    item = m_queue.front();
                    m_queue.pop_front();
                }
            }
            // The buffer's playing time: 16 bytes per millisecond.
            const DWORD ms = item.first < 0 ? 10 : static_cast<DWORD>(std::max(1, item.second / 16));
            if (m_thread.WaitStopEvent(ms))
                return 0;
            if (item.first >= 0)
                m_done(item.first);
        }
    }

    DoneFn m_done;
    std::mutex m_mutex;
    std::deque<std::pair<int, int>> m_queue;
    CBaseThread m_thread;
};

class CAudioInFake : public IAudioIn {
public:
    ~CAudioInFake() override { Close(); }
    bool Open(int blockBytes, DataFn data) override
    {
        Close();
        if (blockBytes <= 0 || blockBytes % 2)
            return false;
        m_data = std::move(data);
        m_block.assign(static_cast<size_t>(blockBytes / 2), 0);
        return m_thread.StartThread([this] { return Loop(); });
    }
    void Close() override { m_thread.StopThread(INFINITE); }

private:
    uint32_t Loop()
    {
        const DWORD ms = static_cast<DWORD>(m_block.size() / 8); // 8 samples per ms
        while (!m_thread.WaitStopEvent(ms)) {
            for (int16_t& s : m_block)
                s = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 1000 * double(m_sample++) / 8000)));
            m_data(reinterpret_cast<const uint8_t*>(m_block.data()), static_cast<int>(m_block.size() * 2));
        }
        return 0;
    }

    DataFn m_data;
    std::vector<int16_t> m_block;
    uint64_t m_sample = 0;
    CBaseThread m_thread;
};

std::atomic<AudioOutFactory> g_outFactory{nullptr};
std::atomic<AudioInFactory> g_inFactory{nullptr};

} // namespace

std::unique_ptr<IAudioOut> CreateAudioOutNull()
{
    return std::make_unique<CAudioOutNull>();
}
std::unique_ptr<IAudioIn> CreateAudioInFake()
{
    return std::make_unique<CAudioInFake>();
}

void SetAudioBackends(AudioOutFactory out, AudioInFactory in)
{
    g_outFactory = out;
    g_inFactory = in;
}

std::unique_ptr<IAudioOut> CreateAudioOut()
{
    if (AudioOutFactory f = g_outFactory.load())
        if (auto device = f())
            return device;
    return CreateAudioOutNull();
}

std::unique_ptr<IAudioIn> CreateAudioIn()
{
    if (AudioInFactory f = g_inFactory.load())
        if (auto device = f())
            return device;
    return CreateAudioInFake();
}

} // namespace pavrel
