// The wave player on the silent backend and a fake clock, and the main
// window's repeat rules over it (the notify restarts the next play).
#include "base/TickClock.h"
#include "client/alarm/core/CPlayWav.h"
#include "client/alarm/core/WaveFile.h"
#include "media/audio/AudioOutNull.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string WriteTone(const std::string& name, int ms, int sampleRate = 8000)
{
    WaveSound sound;
    sound.sampleRate = sampleRate;
    sound.channels = 1;
    sound.samples.assign(static_cast<size_t>(sampleRate / 1000 * ms), 1000);
    const std::string path =
        (fs::temp_directory_path() / ("playwav_" + std::to_string(getpid()) + "_" + name)).string();
    const std::vector<uint8_t> bytes = MakeWaveBytes(sound);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// The repeat sequence as the main window runs it.
struct Repeater {
    CPlayWav& player;
    std::string file;
    int left = 0;
    void Start(const std::string& path, int count)
    {
        file = path;
        left = count;
        player.Stop();
        if (left > 0) {
            --left;
            player.Play(file, [this](int code) { OnNotify(code); });
        }
    }
    void OnNotify(int code)
    {
        if (code != 1)
            return;
        player.Stop();
        if (left > 0) {
            --left;
            player.Play(file, [this](int c) { OnNotify(c); });
        }
    }
};

class PlayWavTest : public ::testing::Test {
protected:
    PlayWavTest() : m_scoped(&m_clock), m_player([] { return std::make_unique<AudioOutNull>(); }) {}
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 20) {
            m_clock.Advance(20);
            m_player.Poll();
        }
    }
    CFakeClock m_clock;
    CScopedClock m_scoped;
    CPlayWav m_player;
};

} // namespace

TEST_F(PlayWavTest, RepeatCounts)
{
    const std::string tone = WriteTone("a.wav", 300);
    struct Case {
        int count;
        size_t plays;
    } cases[] = {{3, 3}, {1, 1}, {0, 0}, {-2, 0}};
    for (const Case& c : cases) {
        CPlayWav player([] { return std::make_unique<AudioOutNull>(); });
        Repeater repeat{player, {}, 0};
        repeat.Start(tone, c.count);
        for (int t = 0; t < 3000; t += 20) {
            m_clock.Advance(20);
            player.Poll();
        }
        EXPECT_EQ(c.plays, player.PlayedFiles().size()) << c.count;
        EXPECT_FALSE(player.IsPlaying());
    }
    fs::remove(tone);
}

// A client that plays alarms for days keeps only the last files it
// started, while the count goes on.
TEST_F(PlayWavTest, OnlyTheLastPlaysAreKept)
{
    const std::string tone = WriteTone("kept.wav", 20);
    const size_t plays = CPlayWav::kKeptPlays + 6;
    for (size_t n = 0; n < plays; ++n) {
        ASSERT_TRUE(m_player.Play(tone, nullptr));
        m_player.Stop();
    }
    EXPECT_EQ(plays, m_player.PlayCount());
    ASSERT_EQ(CPlayWav::kKeptPlays, m_player.PlayedFiles().size());
    EXPECT_EQ(tone, m_player.PlayedFiles().back());
    fs::remove(tone);
}

TEST_F(PlayWavTest, ASecondSoundCutsInAndTheFirstNeverEnds)
{
    const std::string first = WriteTone("first.wav", 500);
    const std::string second = WriteTone("second.wav", 200);
    Repeater repeat{m_player, {}, 0};
    repeat.Start(first, 3);
    Run(200); // the first is in its first play
    repeat.Start(second, 2);
    Run(2000);
    ASSERT_EQ(3u, m_player.PlayedFiles().size());
    EXPECT_EQ(first, m_player.PlayedFiles()[0]);
    EXPECT_EQ(second, m_player.PlayedFiles()[1]);
    EXPECT_EQ(second, m_player.PlayedFiles()[2]);
    fs::remove(first);
    fs::remove(second);
}

TEST_F(PlayWavTest, AStoppedPlayNeverReportsItsEnd)
{
    const std::string tone = WriteTone("stop.wav", 100);
    int ends = 0;
    ASSERT_TRUE(m_player.Play(tone, [&](int) { ++ends; }));
    m_player.Stop();
    Run(1000);
    EXPECT_EQ(0, ends);
    ASSERT_TRUE(m_player.Play(tone, [&](int code) { ends += code; }));
    Run(1000);
    EXPECT_EQ(1, ends);
    fs::remove(tone);
}

// The player's timer wakes the client only while a file plays: idle, a
// repeat sequence done, or stopped, it is off.
TEST_F(PlayWavTest, TheTimerRunsOnlyWhileAFilePlays)
{
    const std::string tone = WriteTone("timer.wav", 100);
    m_player.UseTimer(true);
    EXPECT_FALSE(m_player.IsTimerRunning());
    Repeater repeat{m_player, {}, 0};
    repeat.Start(tone, 2);
    EXPECT_TRUE(m_player.IsTimerRunning());
    Run(140); // the first play ended, its notify started the second
    EXPECT_EQ(2u, m_player.PlayedFiles().size());
    EXPECT_TRUE(m_player.IsTimerRunning());
    Run(1000);
    EXPECT_FALSE(m_player.IsPlaying());
    EXPECT_FALSE(m_player.IsTimerRunning());
    ASSERT_TRUE(m_player.Play(tone, nullptr));
    EXPECT_TRUE(m_player.IsTimerRunning());
    m_player.Stop();
    EXPECT_FALSE(m_player.IsTimerRunning());
    m_player.UseTimer(false);
    fs::remove(tone);
}

TEST_F(PlayWavTest, FilesThatCannotPlayAreRefusedWithAReason)
{
    const std::string bad = (fs::temp_directory_path() / ("playwav_bad_" + std::to_string(getpid()))).string();
    std::ofstream(bad, std::ios::binary) << "RIFF\x10\0\0\0WAVEdata\xff\xff\xff\x7f";
    for (const std::string& file : {std::string("/nonexistent/x.wav"), bad}) {
        bool notified = false;
        EXPECT_FALSE(m_player.Play(file, [&](int) { notified = true; })) << file;
        EXPECT_FALSE(m_player.LastError().empty()) << file;
        Run(200);
        EXPECT_FALSE(notified);
    }
    fs::remove(bad);
}

// The player keeps the last file it read; an operator's new sound under the
// same name still takes effect, whether it changes the size, only the
// contents (same size, new time) or replaces the file; a file gone or
// broken since is refused as the first time.
TEST_F(PlayWavTest, AChangedSoundFileIsReadAgain)
{
    const std::string tone = WriteTone("kept.wav", 100);
    // How long the file plays, from its start to its reported end.
    auto playedMs = [&] {
        int ends = 0;
        if (!m_player.Play(tone, [&](int code) { ends += code; }))
            return -1;
        int ms = 0;
        while (ends == 0 && ms < 5000) {
            m_clock.Advance(20);
            m_player.Poll();
            ms += 20;
        }
        return ms;
    };
    const auto age = [&](int seconds) {
        fs::last_write_time(tone, fs::last_write_time(tone) - std::chrono::seconds(seconds));
    };
    EXPECT_EQ(100, playedMs());
    EXPECT_EQ(100, playedMs());
    // A longer sound: another size.
    age(10);
    WriteTone("kept.wav", 400);
    EXPECT_EQ(400, playedMs());
    // The same size at twice the rate, the time set back past the kept one:
    // only the contents and the time differ.
    age(10);
    WriteTone("kept.wav", 200, 16000);
    age(30);
    EXPECT_EQ(200, playedMs());
    // Replaced by another file (a new identity) of the same size and time.
    const std::string other = WriteTone("other.wav", 400);
    fs::last_write_time(other, fs::last_write_time(tone));
    fs::rename(other, tone);
    EXPECT_EQ(400, playedMs());
    // Gone: refused with a reason, as a file that never was; back, it plays.
    fs::remove(tone);
    EXPECT_EQ(-1, playedMs());
    EXPECT_NE(std::string::npos, m_player.LastError().find("cannot be opened")) << m_player.LastError();
    WriteTone("kept.wav", 100);
    EXPECT_EQ(100, playedMs());
    // Broken in place: refused, and a play of it notifies nothing.
    age(10);
    std::ofstream(tone, std::ios::binary | std::ios::trunc) << "RIFF\x10\0\0\0WAVEjunk";
    EXPECT_EQ(-1, playedMs());
    EXPECT_FALSE(m_player.LastError().empty());
    EXPECT_FALSE(m_player.IsPlaying());
    fs::remove(tone);
}

TEST(WaveFileTest, ParsesAndBoundsChunks)
{
    WaveSound sound;
    sound.sampleRate = 16000;
    sound.channels = 2;
    sound.samples = {1, -1, 2, -2};
    std::vector<uint8_t> bytes = MakeWaveBytes(sound);
    WaveSound back;
    std::string error;
    ASSERT_TRUE(ParseWave(bytes.data(), bytes.size(), &back, &error)) << error;
    EXPECT_EQ(sound.samples, back.samples);
    EXPECT_EQ(1u, back.DurationMs());
    // A format chunk claiming more than the file holds.
    bytes[16] = 0xff;
    bytes[17] = 0xff;
    EXPECT_FALSE(ParseWave(bytes.data(), bytes.size(), &back, &error));
    // Every truncation is refused or read within bounds.
    bytes = MakeWaveBytes(sound);
    for (size_t n = 0; n < bytes.size(); ++n)
        ParseWave(bytes.data(), n, &back, &error);
}
