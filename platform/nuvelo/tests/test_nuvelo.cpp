/*
 * Tests the debug log at three levels, the IDebugFile interface, the CDebugLog set-up and the file
 * writer, on real files in temporary folders. The fixture fixes the time zone and runs on a fake
 * clock, so file names, stamps and level refreshes are exact and days pass without waiting. SetUp
 * creates the log and connects its level to m_level but leaves it unconfigured, so tests that
 * print through m_log call Configure and Start first.
 */
#include "base/DebugOutput.h"
#include "base/TickClock.h"
#include "platform/nuvelo/CDebugLog.h"
#include "platform/nuvelo/CLogFileWriter.h"
#include "platform/nuvelo/Nuvelo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t k20260310Noon = 1773144000; // 2026-03-10 12:00:00 UTC

// Reads the level through the pointer at each call, so a test changes the level by assigning to
// its variable.
int LevelOf(int, void* user)
{
    return *static_cast<int*>(user);
}

class NuveloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // File dates and stamps use local time; tzset makes the C library take up the changed
        // zone.
        setenv("TZ", "UTC", 1);
        tzset();
        char tmpl[] = "/tmp/zuq_log_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_folder = m_root + "/Debug/";
        ASSERT_EQ(DebugFile_API_Initialize(0), 0);
        ASSERT_EQ(DebugFile_API_CreateInterface(&m_log, 0), 0);
        m_log->SetLevelCallback(&LevelOf, &m_level);
    }
    void TearDown() override
    {
        // Released before the folder is removed, so that the log's file is closed by then.
        m_log->Release();
        DebugFile_API_Uninitialize();
        fs::remove_all(m_root);
    }
    // The folder must exist, through Start or Touch, since directory_iterator throws for a missing
    // one.
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string Content(const std::string& name) const
    {
        std::ifstream in(m_folder + name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Creates the folder too, because tests place old files before Start has made it.
    void Touch(const std::string& name, const std::string& bytes = "x\n")
    {
        fs::create_directories(m_folder);
        std::ofstream(m_folder + name) << bytes;
    }

    // Declared ahead of m_scoped, which takes its address. Members are destroyed in reverse order,
    // so the clock outlives its user.
    CFakeClock m_clock{5000, k20260310Noon};
    CScopedClock m_scoped{&m_clock};
    std::string m_root;
    std::string m_folder;
    IDebugFile* m_log = nullptr;
    int m_level = 3;
};

TEST_F(NuveloTest, RotatesAtTheSizeLimitWithoutSplittingLines)
{
    ASSERT_EQ(m_log->Configure(m_folder.c_str(), "ZuqClient", 110, 0), 0);
    ASSERT_EQ(m_log->Start(), 0);
    // Each line is the 24-byte stamp, 30 bytes of text and a line break:
    // 55 bytes, so two fit a file of 110.
    const std::string text(30, 'a');
    // Five lines fill files of two, two and one. The line break added to the text is dropped by
    // Print, or each line would take 56 bytes.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(m_log->Print(1, (text + "\n").c_str()), 0);
    EXPECT_EQ(Files(), (std::set<std::string>{"ZuqClient_20260310_1.log", "ZuqClient_20260310_2.log",
                                              "ZuqClient_20260310_3.log"}));
    EXPECT_EQ(Content("ZuqClient_20260310_1.log"),
              "2026-03-10 12:00:00.000 " + text + "\n2026-03-10 12:00:00.000 " + text + "\n");
    EXPECT_EQ(fs::file_size(m_folder + "ZuqClient_20260310_3.log"), 55u);

    // A restart appends to today's last file while it has room.
    m_log->Stop();
    EXPECT_EQ(m_log->Print(1, "stopped"), 1);
    ASSERT_EQ(m_log->Start(), 0);
    ASSERT_EQ(m_log->Print(1, text.c_str()), 0);
    // 55 + 55 reaches the limit exactly and still fits; the next line would make 165 and so opens
    // file 4.
    EXPECT_EQ(fs::file_size(m_folder + "ZuqClient_20260310_3.log"), 110u);
    ASSERT_EQ(m_log->Print(1, text.c_str()), 0);
    EXPECT_TRUE(Files().count("ZuqClient_20260310_4.log"));
}

TEST_F(NuveloTest, DeletesFilesOlderThanTheDaysToKeep)
{
    Touch("ZuqClient_20260307_1.log"); // 3 days old: expired with 3 days to keep
    Touch("ZuqClient_20260308_1.log");
    Touch("ZuqClient_20260308_2.log");
    Touch("ZuqClient_20260310_1.log");
    Touch("Brevant_20200101_1.log"); // another prefix is left alone
    // Has the right prefix but not the date and number, so the clean-up must leave it.
    Touch("ZuqClient_notes.txt");
    ASSERT_EQ(m_log->Configure(m_folder.c_str(), "ZuqClient", 512000, 3), 0);
    ASSERT_EQ(m_log->Start(), 0);
    EXPECT_EQ(Files(),
              (std::set<std::string>{"ZuqClient_20260308_1.log", "ZuqClient_20260308_2.log", "ZuqClient_20260310_1.log",
                                     "Brevant_20200101_1.log", "ZuqClient_notes.txt"}));

    // The next day, the first line opens a new file and expires the 8th.
    m_clock.Advance(static_cast<uint64_t>(kDay) * 1000);
    // The change of day is noticed by a print, not by the clock moving. On the 11th the files of
    // the 8th are 3 days old and go, while the 10th's is 1 day old and stays.
    ASSERT_EQ(m_log->Print(2, "next day"), 0);
    EXPECT_EQ(Files(), (std::set<std::string>{"ZuqClient_20260310_1.log", "ZuqClient_20260311_1.log",
                                              "Brevant_20200101_1.log", "ZuqClient_notes.txt"}));
    EXPECT_EQ(Content("ZuqClient_20260311_1.log"), "2026-03-11 12:00:00.000 next day\n");
}

TEST_F(NuveloTest, KeepsEverythingWithZeroDays)
{
    // Decades old on the fake clock, to show that 0 turns expiry off rather than keeping no days.
    Touch("ZuqClient_20000101_1.log");
    ASSERT_EQ(m_log->Configure(m_folder.c_str(), "ZuqClient", 512000, 0), 0);
    ASSERT_EQ(m_log->Start(), 0);
    EXPECT_TRUE(Files().count("ZuqClient_20000101_1.log"));
}

int CountLines(int level, const char*, void* user)
{
    (void)level;
    ++*static_cast<int*>(user);
    return 0;
}

TEST_F(NuveloTest, LevelIsAskedAgainAtMostOnceASecond)
{
    int printed = 0;
    m_log->SetPrintCallback(&CountLines, &printed);
    m_level = 0;
    // A size of 0 selects the default limit, so no rotation disturbs this test.
    ASSERT_EQ(m_log->Configure(m_folder.c_str(), "ZuqClient", 0, 0), 0);
    ASSERT_EQ(m_log->Start(), 0);
    // The first print asks for the level and caches 0. The change to 2 therefore goes unseen at 0
    // and 999 ms and takes effect at 1000.
    EXPECT_EQ(m_log->Print(1, "off"), 1);
    m_level = 2;
    EXPECT_EQ(m_log->Print(1, "still off: the level is not asked yet"), 1);
    m_clock.Advance(999);
    EXPECT_EQ(m_log->Print(1, "still off"), 1);
    m_clock.Advance(1);
    EXPECT_EQ(m_log->Print(1, "on"), 0);
    EXPECT_EQ(m_log->Print(2, "on"), 0);
    EXPECT_EQ(m_log->Print(3, "above the level"), 1);
    EXPECT_EQ(m_log->Print(0, "level 0 lines are never written"), 1);
    // Only the two lines that were written reach the print callback; the five refused ones do not.
    EXPECT_EQ(printed, 2);
}

TEST_F(NuveloTest, StartNeedsAConfiguration)
{
    // No folder has been set, so Start refuses and the log stays stopped.
    EXPECT_EQ(m_log->Start(), 1);
    EXPECT_EQ(m_log->Print(1, "x"), 1);
    EXPECT_EQ(m_log->Configure(nullptr, "p", 0, 0), 1);
}

} // namespace

namespace {

// Everything the log folder holds, one text.
std::string AllLogText(const std::string& folder)
{
    std::string text;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        text += ss.str();
    }
    return text;
}

} // namespace

TEST_F(NuveloTest, SharedSetUpTakesTheDebuggerOutputIntoItsFileLineByLine)
{
    int level = 1;
    {
        // The inner scope ends the log through its destructor, so the checks after it see what is
        // left once the capture is over.
        CDebugLog log;
        ASSERT_TRUE(log.Start({m_folder, "Brevant", 0, 0}, [&] { return level; }));
        // A second start is refused and leaves the running log in place; the prints below still
        // reach the first file.
        EXPECT_FALSE(log.Start({m_folder, "Again", 0, 0}, [] { return 1; }));
        log.CaptureDebugOutput(1);
        // Three pieces without a break until the last must come out as one line.
        OutputDebugStringA("ProcessDownDevList nCount:");
        OutputDebugStringA("3");
        OutputDebugStringA("\n");
        std::thread other([] { OutputDebugStringA("from another thread\n"); });
        // Joined before the file is read, so the other thread's line is already written.
        other.join();
        EXPECT_EQ(log.Print(2, "above the level"), 1);
    }
    const std::string text = AllLogText(m_folder);
    // The leading space is the one that ends the stamp, so a match shows that the text starts its
    // line.
    EXPECT_NE(text.find(" ProcessDownDevList nCount:3\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" from another thread\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("above the level"), std::string::npos);
    // After the log stopped, prints no longer reach its files.
    OutputDebugStringA("after stop\n");
    EXPECT_EQ(AllLogText(m_folder).find("after stop"), std::string::npos);
}

TEST_F(NuveloTest, SharedSetUpWritesNothingAtLevelZeroAndNeedsItsSettings)
{
    CDebugLog log;
    // The refused starts leave the object unstarted, which is why the third one can succeed on it.
    EXPECT_FALSE(log.Start({"", "p", 0, 0}, [] { return 1; }));
    EXPECT_FALSE(log.Start({m_folder, "p", 0, 0}, nullptr));
    ASSERT_TRUE(log.Start({m_folder, "ZuqClient", 0, 0}, [] { return 0; }));
    log.CaptureDebugOutput(1);
    OutputDebugStringA("quiet\n");
    // The level function returns 0, so even level 1 is filtered out, for direct and captured
    // prints alike.
    EXPECT_EQ(log.Print(1, "quiet too"), 1);
    log.Stop();
    // One search covers both texts, since "quiet too" contains "quiet".
    EXPECT_EQ(AllLogText(m_folder).find("quiet"), std::string::npos);
}

namespace {

// The writer both logs share: appends to what a file holds, counts it, and
// writes nothing when no file is open.
TEST(LogFileWriter, AppendsAndCountsWhatTheFileHolds)
{
    char tmpl[] = "/tmp/zuq_logwriter_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/a.log";
    std::ofstream(path, std::ios::binary) << "old\n";
    CLogFileWriter writer;
    EXPECT_FALSE(writer.Write("lost\n"));
    // Opening for append creates a file but not its folder, so this fails and leaves the writer
    // without a path.
    EXPECT_FALSE(writer.Open(std::string(tmpl) + "/missing/b.log"));
    EXPECT_EQ(writer.Path(), "");
    ASSERT_TRUE(writer.Open(path));
    // The 4 bytes of "old\n" count from the start; the 6 of "line\r\n" then make 10.
    EXPECT_EQ(writer.Size(), 4u);
    EXPECT_TRUE(writer.Write("line\r\n"));
    EXPECT_EQ(writer.Size(), 10u);
    EXPECT_EQ(writer.Path(), path);
    std::ifstream in(path, std::ios::binary);
    // Read through a second handle while the writer is still open, so the bytes must have left its
    // buffer.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\nline\r\n") << "flushed at once";
    writer.Close();
    EXPECT_EQ(writer.Path(), "");
    EXPECT_EQ(writer.Size(), 0u);
    fs::remove_all(tmpl);
}

} // namespace
