// The one wave output of the players: the two buffers on the device, the
// silence it starts with, pause, volume, the device it takes, and Close
// waiting for a running fill, for both buffer lengths the players use.
#include "media/audio/WaveOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A device that logs what it is asked and hands buffers back only when the
// test says so.
class CLoggingWaveDevice : public IWaveDevice {
public:
    struct Log {
        std::mutex mutex;
        std::vector<std::string> calls;
        std::vector<std::vector<uint8_t>> written;
        bool opens = true;
    };
    explicit CLoggingWaveDevice(Log& log) : m_log(log) {}
    bool Open(DoneFn) override
    {
        Add("open");
        std::lock_guard<std::mutex> lock(m_log.mutex);
        return m_log.opens;
    }
    void Write(int index, const uint8_t* pcm, int bytes) override
    {
        Add("write " + std::to_string(index) + " " + std::to_string(bytes));
        std::lock_guard<std::mutex> lock(m_log.mutex);
        m_log.written.emplace_back(pcm, pcm + bytes);
    }
    void Close() override { Add("close"); }
    void SetVolume(int percent) override { Add("volume " + std::to_string(percent)); }

private:
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_log.mutex);
        m_log.calls.push_back(call);
    }
    Log& m_log;
};

// Fills each buffer with one byte value, counting up, and keeps the first
// byte the buffer held before.
class CStepSource : public IWaveSource {
public:
    void Fill(uint8_t* buffer, int bytes) override
    {
        before.push_back(buffer[0]);
        sizes.push_back(bytes);
        std::fill(buffer, buffer + bytes, ++value);
    }
    uint8_t value = 0;
    std::vector<uint8_t> before;
    std::vector<int> sizes;
};

std::vector<std::string> Calls(CLoggingWaveDevice::Log& log)
{
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.calls;
}

TEST(WaveOutput, TwoBuffersOfTheOwnersLengthStartingWithSilence)
{
    for (const int ms : {60, 100}) { // the media player's, the recorded-file decoder's
        SCOPED_TRACE(ms);
        const int bytes = ms * 16;
        CLoggingWaveDevice::Log log;
        CStepSource source;
        WaveOutput out(source, ms, std::make_unique<CLoggingWaveDevice>(log), nullptr);
        EXPECT_EQ(out.BufferBytes(), bytes);
        ASSERT_TRUE(out.Open());
        const std::string write = " " + std::to_string(bytes);
        EXPECT_EQ(Calls(log), (std::vector<std::string>{"open", "write 0" + write, "write 1" + write}));
        for (const auto& buffer : log.written)
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), bytes); // silence
        EXPECT_TRUE(out.Open());                                           // already running: nothing new
        EXPECT_EQ(Calls(log).size(), 3u);

        // Each buffer back is filled whole and written again under its index;
        // it holds what it played last time when its fill starts.
        for (const int index : {1, 0, 1, 7, -1})
            out.OnBufferDone(index);
        EXPECT_EQ(source.sizes, (std::vector<int>{bytes, bytes, bytes}));
        EXPECT_EQ(source.before, (std::vector<uint8_t>{0, 0, 1}));
        const auto calls = Calls(log);
        EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.end()),
                  (std::vector<std::string>{"write 1" + write, "write 0" + write, "write 1" + write}));
        EXPECT_EQ(log.written.back(), std::vector<uint8_t>(size_t(bytes), 3));
        EXPECT_EQ(out.Buffer(0)[bytes - 1], 2);

        out.Close();
        EXPECT_FALSE(out.IsOpen());
        EXPECT_EQ(Calls(log).back(), "close");
        EXPECT_EQ(out.Buffer(0), nullptr);
        out.OnBufferDone(0); // after the close: nothing
        EXPECT_EQ(Calls(log).back(), "close");
        EXPECT_EQ(source.sizes.size(), 3u);
        // Open again: silence first, as at the start.
        ASSERT_TRUE(out.Open());
        EXPECT_EQ(std::count(log.written.back().begin(), log.written.back().end(), 0), bytes);
    }
}

TEST(WaveOutput, PauseVolumeAndTheDeviceItTakes)
{
    CLoggingWaveDevice::Log log;
    CStepSource source;
    static CLoggingWaveDevice::Log* s_log = nullptr;
    static int s_made = 0;
    s_log = &log;
    s_made = 0;
    WaveOutput out(source, 60, nullptr, [] {
        ++s_made;
        return std::unique_ptr<IWaveDevice>(std::make_unique<CLoggingWaveDevice>(*s_log));
    });
    // The volume set while closed is kept and reaches the device before the
    // first buffer; clamped to 0..100.
    out.SetVolume(150);
    EXPECT_EQ(s_made, 0);
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(s_made, 1);
    EXPECT_EQ(Calls(log), (std::vector<std::string>{"open", "volume 100", "write 0 960", "write 1 960"}));
    out.SetVolume(-5);
    EXPECT_EQ(Calls(log).back(), "volume 0");

    // Paused: silence, and the source is not asked.
    out.OnBufferDone(0);
    out.SetPause(true);
    out.OnBufferDone(0);
    EXPECT_EQ(source.sizes.size(), 1u);
    EXPECT_EQ(std::count(log.written.back().begin(), log.written.back().end(), 0), 960);
    // The device is kept across a close; Open ends the pause.
    out.Close();
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(s_made, 1);
    EXPECT_EQ(Calls(log)[Calls(log).size() - 3], "volume 0");
    out.OnBufferDone(1);
    EXPECT_EQ(source.sizes.size(), 2u);
    out.Close();
}

TEST(WaveOutput, WithoutAWorkingDeviceItStaysClosed)
{
    CStepSource source;
    WaveOutput none(source, 100, nullptr, nullptr);
    EXPECT_FALSE(none.Open());
    EXPECT_FALSE(none.IsOpen());
    WaveOutput nothingMade(source, 100, nullptr, [] { return std::unique_ptr<IWaveDevice>(); });
    EXPECT_FALSE(nothingMade.Open());

    CLoggingWaveDevice::Log log;
    log.opens = false;
    WaveOutput refused(source, 100, std::make_unique<CLoggingWaveDevice>(log), nullptr);
    refused.SetVolume(40);
    EXPECT_FALSE(refused.Open());
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(refused.Buffer(0), nullptr);
    refused.OnBufferDone(0);
    refused.Close();
    EXPECT_EQ(Calls(log), (std::vector<std::string>{"open"})); // no write, volume or close
    EXPECT_TRUE(source.sizes.empty());
}

// A source whose fill waits until the test lets it go.
class CHeldSource : public IWaveSource {
public:
    void Fill(uint8_t*, int) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        finished = true;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false, finished = false;
};

TEST(WaveOutput, CloseWaitsForTheRunningFillAndWritesNoMore)
{
    CLoggingWaveDevice::Log log;
    CHeldSource source;
    WaveOutput out(source, 60, std::make_unique<CLoggingWaveDevice>(log), nullptr);
    ASSERT_TRUE(out.Open());
    std::thread device([&out] { out.OnBufferDone(0); });
    {
        std::unique_lock<std::mutex> lock(source.mutex);
        ASSERT_TRUE(source.changed.wait_for(lock, std::chrono::seconds(60), [&] { return source.entered; }));
    }
    std::atomic<bool> closed{false};
    std::thread owner([&] {
        out.Close();
        closed = true;
    });
    // While the fill runs, Close does not close the device.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(closed);
    EXPECT_EQ(Calls(log).back(), "write 1 960");
    {
        std::lock_guard<std::mutex> lock(source.mutex);
        source.released = true;
    }
    source.changed.notify_all();
    owner.join();
    device.join();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(source.finished);
    // The fill ended first; its buffer was not written to a closing device.
    EXPECT_EQ(Calls(log), (std::vector<std::string>{"open", "write 0 960", "write 1 960", "close"}));
}

} // namespace
