// The live-media library's voice sessions against the simulator on
// loopback, with the silent audio output and the tone source in place of
// the microphone (ZUQ_AUDIO=null).
#include "platform/livrane/LivraneVoice.h"
#include "simserver/CSimServer.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the voice callbacks delivered. Played samples are kept because a test examines their pitch
// and loudness; captured ones are only counted.
struct VoiceLog {
    std::mutex mutex;
    std::vector<int> statuses;
    std::vector<int16_t> played;
    uint64_t captured = 0;

    static void OnStatus(int status, void* user)
    {
        auto* log = static_cast<VoiceLog*>(user);
        std::lock_guard lock(log->mutex);
        log->statuses.push_back(status);
    }
    // The tap is set for the library as a whole, without a handle, so the samples of different
    // sessions land in the same log. Direction 0 is sound played, anything else is counted as
    // captured.
    static void OnTap(LVR_HANDLE, int direction, const int16_t* samples, int count, uint64_t, void* user)
    {
        auto* log = static_cast<VoiceLog*>(user);
        std::lock_guard lock(log->mutex);
        if (direction == 0)
            log->played.insert(log->played.end(), samples, samples + count);
        else
            log->captured += static_cast<uint64_t>(count);
    }
    std::vector<int> Statuses()
    {
        std::lock_guard lock(mutex);
        return statuses;
    }
    size_t Played()
    {
        std::lock_guard lock(mutex);
        return played.size();
    }
    uint64_t Captured()
    {
        std::lock_guard lock(mutex);
        return captured;
    }
};

// The frequency (10 Hz steps) with the most energy in the samples.
int DominantFrequency(const std::vector<int16_t>& pcm)
{
    int best = 0;
    double bestPower = -1;
    // The scan stops below 4000 Hz, half the sampling rate of 8000, above which samples can't tell
    // frequencies apart. Starting bestPower at -1 lets 100 Hz win first, so 100 is the answer for
    // no samples or pure silence.
    for (int hz = 100; hz < 4000; hz += 10) {
        double re = 0, im = 0;
        const double step = 2 * M_PI * hz / 8000.0;
        // Compares the samples with a cosine and a sine of this frequency; the sum of both squares
        // hardly depends on the tone's phase. At 1000 Hz step is a quarter of pi, eight samples a
        // turn.
        for (size_t i = 0; i < pcm.size(); ++i) {
            re += pcm[i] * std::cos(step * static_cast<double>(i));
            im += pcm[i] * std::sin(step * static_cast<double>(i));
        }
        const double power = re * re + im * im;
        if (power > bestPower)
            bestPower = power, best = hz;
    }
    return best;
}

// Root mean square, a measure of loudness: samples swinging between 1000 and -1000 give 1000. No
// samples give 0, which also avoids a division by zero.
double Rms(const std::vector<int16_t>& pcm)
{
    double sum = 0;
    for (int16_t s : pcm)
        sum += double(s) * s;
    return pcm.empty() ? 0 : std::sqrt(sum / static_cast<double>(pcm.size()));
}

} // namespace

// Gives each test its own simulator with one device. ZUQ_AUDIO and the tap are set before a test
// opens a session. The tests close their own sessions; TearDown takes the tap away before m_log,
// which it points to, is destroyed.
class VoiceSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZUQ_AUDIO", "null", 1);
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.Live().LoadMedia());
        IRP_Initialize(0);
        IRP_SetServerAddr("127.0.0.1", m_server.LoginPort());
        IRP_SetSessionID("session-1");
        LVR_SetVoiceTap(&VoiceLog::OnTap, &m_log);
    }
    void TearDown() override
    {
        LVR_SetVoiceTap(nullptr, nullptr);
        m_server.Stop();
    }

    CSimServer m_server{CSimFleet::OneDevice(1, "Bus 1", "20001", 2)};
    VoiceLog m_log;
};

TEST_F(VoiceSessionTest, MonitoringPlaysTheDevicesToneOnlyWithTheSoundOn)
{
    LVR_HANDLE session = nullptr;
    ASSERT_EQ(LVR_OpenVoiceMonitor("20001", 1, 0, 0, 1, &session), 0);
    ASSERT_EQ(LVR_SetVoiceMonitorMsgCB(session, &m_log, &VoiceLog::OnStatus), 0);
    ASSERT_EQ(LVR_StartVoiceMonitor(session), 0);
    EXPECT_EQ(LVR_StartVoiceMonitor(session), 1) << "started already";
    ASSERT_TRUE(WaitUntil([&] { return !m_log.Statuses().empty(); }));
    EXPECT_EQ(m_log.Statuses(), std::vector<int>{0});
    // The session runs by now, so 200 ms without a played sample shows that the sound waits for
    // the switch.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_log.Played(), 0u) << "the sound starts off";
    EXPECT_EQ(LVR_SetVoiceMonitorSound(session, 1), 0);
    EXPECT_EQ(LVR_SetVoiceMonitorVolume(session, 40), 0);
    ASSERT_TRUE(WaitUntil([&] { return m_log.Played() >= 8000; }));
    EXPECT_EQ(LVR_StopVoiceMonitor(session), 0);
    EXPECT_EQ(LVR_StopVoiceMonitor(session), 1) << "stopped already";
    EXPECT_EQ(LVR_CloseVoiceMonitor(session), 0);
    std::vector<int16_t> second(m_log.played.begin(), m_log.played.begin() + 8000);
    EXPECT_NEAR(DominantFrequency(second), 1000, 50);
    // A sine has an RMS of its peak divided by the square root of two, so the bound asks for a
    // peak of about 1414.
    EXPECT_GT(Rms(second), 1000.0) << "the tone is heard, not silence";
}

TEST_F(VoiceSessionTest, TalkbackSendsTheCapturedVoiceAtFortyKilobits)
{
    // Every frame the simulator hears, with the capture time it carries.
    struct Heard {
        std::mutex mutex;
        std::vector<std::pair<uint64_t, size_t>> frames;
        // Capture time of the newest frame, or 0 when none has come; the first wait relies on that
        // 0.
        uint64_t Last()
        {
            std::lock_guard lock(mutex);
            return frames.empty() ? 0 : frames.back().first;
        }
    } heard;
    m_server.Live().SetTalkbackObserver([&heard](const std::string& idNo, size_t bytes, uint64_t timeUs) {
        std::lock_guard lock(heard.mutex);
        if (idNo == "20001")
            heard.frames.emplace_back(timeUs, bytes);
    });
    LVR_HANDLE session = nullptr;
    ASSERT_EQ(LVR_OpenTalkback("20001", 0, 0, &session), 0);
    LVR_SetTalkbackMsgCB(session, &m_log, &VoiceLog::OnStatus);
    LVR_SetTalkbackSound(session, 1);
    ASSERT_EQ(LVR_StartTalkback(session), 0);
    ASSERT_TRUE(WaitUntil([&] { return !m_log.Statuses().empty(); }));
    ASSERT_EQ(m_log.Statuses(), std::vector<int>{0});
    ASSERT_TRUE(WaitUntil([&] { return heard.Last() != 0; }));
    // Three seconds of capture, counted by the capture times the frames
    // carry, once a frame taken after them has arrived (TCP keeps order).
    const uint64_t from = heard.Last() + 200000;
    // The 200 ms after the newest frame are left out. With that frame at 1000000 the span runs
    // from 1200000 to 4200000, in microseconds.
    const uint64_t to = from + 3000000;
    ASSERT_TRUE(WaitUntil([&] { return heard.Last() >= to; }, 60000));
    uint64_t bytes = 0;
    {
        std::lock_guard lock(heard.mutex);
        // The span includes from but not to, which makes 150 blocks of 20 ms. Each has 100 bytes
        // of voice and the 4-byte head, so 15600 bytes are expected, with 1560 either way allowed.
        for (const auto& [timeUs, size] : heard.frames)
            if (timeUs >= from && timeUs < to)
                bytes += size;
    }
    // G.726 at 40 kbit/s is 5000 bytes a second; each 20 ms block has a 4-byte head.
    EXPECT_NEAR(static_cast<double>(bytes), 3 * 5200.0, 3 * 5200.0 * 0.1);
    // The reply is "ok " and a number, hence substr(3). The number isn't limited to the
    // three-second span, so it may be larger than the sum above.
    const std::string counted = m_server.ExecuteControl("live talkbytes 20001");
    EXPECT_EQ(counted.rfind("ok ", 0), 0u);
    EXPECT_GE(std::stoull(counted.substr(3)), bytes);
    EXPECT_GT(m_log.Played(), 0u) << "the device's voice is played too";
    EXPECT_EQ(LVR_CloseTalkback(session), 0);
    // The observer holds a reference to heard, so it is taken out while heard still exists.
    m_server.Live().SetTalkbackObserver(nullptr);
    EXPECT_TRUE(WaitUntil([&] { return m_server.Live().VoiceSessions() == 0; }));
}

// Controls stay in force from row to row, so the order matters: each refusal is replaced or
// switched off before a row that expects something else, and the device goes offline only for the
// last two. The ping rows need no change of state.
TEST_F(VoiceSessionTest, RefusalsAndOfflineDevicesReportTheirStatus)
{
    struct Case {
        const char* control;
        bool talkback;
        const char* idNo;
        int channel;
        int status;
    } cases[] = {
        {"live voicerefuse on", false, "20001", 0, -2},
        {"live voicerefuse on", true, "20001", 0, -2},
        {"live voicerefuse off", false, "99999", 0, -9}, // unknown device
        {"ping", false, "20001", 5, -9},                 // no such channel
        {"ping", false, "20001", 98, 0},                 // the device's microphone
        {"live talkrefuse -13", true, "20001", 0, -13},
        {"live talkrefuse -14", true, "20001", 0, -14},
        {"live talkrefuse off", true, "20001", 0, 0},
        {"online 20001 off", true, "20001", 0, -9},
        {"online 20001 off", false, "20001", 98, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + (c.talkback ? " talk-back" : " monitoring"));
        ASSERT_EQ(m_server.ExecuteControl(c.control), "ok");
        VoiceLog log;
        LVR_HANDLE session = nullptr;
        if (c.talkback) {
            ASSERT_EQ(LVR_OpenTalkback(c.idNo, c.channel, 0, &session), 0);
            LVR_SetTalkbackMsgCB(session, &log, &VoiceLog::OnStatus);
            LVR_StartTalkback(session);
        } else {
            ASSERT_EQ(LVR_OpenVoiceMonitor(c.idNo, c.channel, 0, 0, 1, &session), 0);
            LVR_SetVoiceMonitorMsgCB(session, &log, &VoiceLog::OnStatus);
            LVR_StartVoiceMonitor(session);
        }
        EXPECT_TRUE(WaitUntil([&] { return !log.Statuses().empty(); }));
        EXPECT_EQ(log.Statuses(), std::vector<int>{c.status});
        // Each handle is closed by the call of its own kind; the other one would answer 1.
        EXPECT_EQ(c.talkback ? LVR_CloseTalkback(session) : LVR_CloseVoiceMonitor(session), 0);
    }
}

// Both sessions must have reported 0 before the cut, so that the loss arrives as a second status.
// Separate logs show that each session tells its own loss; -2 is also the code of a refusal.
TEST_F(VoiceSessionTest, ACutSessionReportsTheLoss)
{
    LVR_HANDLE monitor = nullptr, talk = nullptr;
    VoiceLog monitorLog, talkLog;
    ASSERT_EQ(LVR_OpenVoiceMonitor("20001", 0, 0, 0, 1, &monitor), 0);
    LVR_SetVoiceMonitorMsgCB(monitor, &monitorLog, &VoiceLog::OnStatus);
    ASSERT_EQ(LVR_OpenTalkback("20001", 0, 0, &talk), 0);
    LVR_SetTalkbackMsgCB(talk, &talkLog, &VoiceLog::OnStatus);
    LVR_StartVoiceMonitor(monitor);
    LVR_StartTalkback(talk);
    ASSERT_TRUE(WaitUntil([&] { return !monitorLog.Statuses().empty() && !talkLog.Statuses().empty(); }));
    ASSERT_EQ(m_server.ExecuteControl("live voices"), "ok 2");
    ASSERT_EQ(m_server.ExecuteControl("live voicecut"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return monitorLog.Statuses().size() == 2 && talkLog.Statuses().size() == 2; }));
    EXPECT_EQ(monitorLog.Statuses(), (std::vector<int>{0, -2}));
    EXPECT_EQ(talkLog.Statuses(), (std::vector<int>{0, -2}));
    EXPECT_EQ(LVR_CloseVoiceMonitor(monitor), 0);
    EXPECT_EQ(LVR_CloseTalkback(talk), 0);
}

TEST(VoiceInterface, BadArgumentsAndHandlesOfTheOtherKind)
{
    LVR_HANDLE session = reinterpret_cast<LVR_HANDLE>(0x10);
    EXPECT_EQ(LVR_OpenVoiceMonitor(nullptr, 0, 0, 0, 1, &session), 1);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(LVR_OpenVoiceMonitor("1", -1, 0, 0, 1, &session), 1);
    EXPECT_EQ(LVR_OpenTalkback("1", -1, 0, &session), 1);
    EXPECT_EQ(LVR_OpenTalkback("1", 0, 0, nullptr), 1);
    int local = 0;
    EXPECT_EQ(LVR_StartVoiceMonitor(&local), 1);
    EXPECT_EQ(LVR_SetTalkbackSound(&local, 1), 1);
    // Opening doesn't tell whether the device exists; in the refusal test an unknown one shows
    // only as a status after the start.
    ASSERT_EQ(LVR_OpenTalkback("1", 0, 0, &session), 0);
    EXPECT_EQ(LVR_StartVoiceMonitor(session), 1) << "a talk-back handle is not a monitoring one";
    EXPECT_EQ(LVR_CloseVoiceMonitor(session), 1);
    EXPECT_EQ(LVR_CloseTalkback(session), 0);
}
