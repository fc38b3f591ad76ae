// The frame queue, the log file and the path and tick helpers.
#include "base/TickClock.h"
#include "decoder/src/CLogFile.h"
#include "decoder/src/QuillanUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The arguments run kind, length, time, so H(2, 50, 7) heads a 50-byte frame of kind 2 at time 7.
CFrameQueue::Header H(uint32_t kind, uint32_t length, uint64_t time)
{
    CFrameQueue::Header h;
    h.kind = kind;
    h.length = length;
    h.time = time;
    return h;
}

// The process id keeps parallel runs apart, and clearing the folder first removes what an earlier
// run under the same id left behind. The caller deletes the folder.
fs::path TempDir(const char* name)
{
    fs::path dir = fs::temp_directory_path() / ("quillan_" + std::string(name) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(FrameQueue, HoldsTwoFewerThanItsDescriptorsAndRefusesWhatDoesNotFit)
{
    CFrameQueue q;
    // Four descriptors and 100 payload bytes. The fourth put finds only 30 bytes used, so its 0
    // comes from the descriptor limit and not from the byte limit.
    q.Create(4, 100);
    const uint8_t data[60] = {};
    EXPECT_EQ(q.PutFrame(H(1, 10, 1), data), 1);
    EXPECT_EQ(q.PutFrame(H(1, 10, 2), data), 1);
    EXPECT_EQ(q.PutFrame(H(1, 10, 3), data), 1);
    EXPECT_EQ(q.PutFrame(H(1, 10, 4), data), 0); // n = 4 holds at most 3
    EXPECT_EQ(q.GetFrameCount(), 3);
    // Without the reset the descriptors would still be full, and the next put would fail for that
    // reason instead of testing the byte limit.
    q.Reset();
    EXPECT_EQ(q.PutFrame(H(1, 60, 1), data), 1);
    EXPECT_EQ(q.PutFrame(H(1, 60, 2), data), 0); // 40 bytes free
    EXPECT_EQ(q.GetFrameCount(), 1);
}

TEST(FrameQueue, FrameWrappingTheRingComesOutIdentical)
{
    CFrameQueue q;
    q.Create(10, 100);
    uint8_t a[70], b[50], out[100];
    for (int i = 0; i < 70; ++i)
        a[i] = uint8_t(i);
    // The values fall from 200 to 151 and share none with a (0 to 69), so bytes left over from the
    // first frame would show in the comparison.
    for (int i = 0; i < 50; ++i)
        b[i] = uint8_t(200 - i);
    ASSERT_EQ(q.PutFrame(H(1, 70, 1), a), 1);
    CFrameQueue::Header h;
    // Taking the 70 bytes out again empties the ring but leaves its position at 70, which is what
    // makes the next frame wrap.
    ASSERT_EQ(q.GetFrame(&h, out, sizeof out), 1);
    ASSERT_EQ(q.PutFrame(H(2, 50, 7), b), 1); // 30 bytes at the end, 20 at the start
    ASSERT_EQ(q.GetFrame(&h, out, sizeof out), 1);
    EXPECT_EQ(h.kind, 2u);
    EXPECT_EQ(h.time, 7u);
    EXPECT_EQ(0, std::memcmp(out, b, 50));
}

TEST(FrameQueue, GetFrameKeepsAFrameLongerThanTheDestination)
{
    CFrameQueue q;
    q.Create(10, 1000);
    uint8_t data[300] = {1, 2, 3};
    q.PutFrame(H(1, 300, 1), data);
    uint8_t small[100];
    CFrameQueue::Header h;
    // The refused call still fills the header, so a caller can read the length it needs (300) and
    // try again with a larger buffer.
    EXPECT_EQ(q.GetFrame(&h, small, sizeof small), 0);
    EXPECT_EQ(h.length, 300u);
    EXPECT_EQ(q.GetFrameCount(), 1);
}

TEST(FrameQueue, DropToTimeKeepsTheFirstFrameAfterIt)
{
    // A frame whose time equals t is dropped as well: t = 10 leaves 20, 30 and 40, while t = 5
    // lies before the first frame and drops nothing.
    struct Case {
        uint64_t t;
        int left;
    } cases[] = {{5, 4}, {10, 3}, {25, 2}, {40, 0}, {100, 0}};
    for (const Case& c : cases) {
        CFrameQueue q;
        q.Create(10, 1000);
        uint8_t d[4] = {};
        for (uint64_t t : {10, 20, 30, 40})
            q.PutFrame(H(1, 4, t), d);
        q.DropToTime(c.t);
        EXPECT_EQ(q.GetFrameCount(), c.left) << c.t;
    }
}

TEST(FrameQueue, PeekVideoTimeSkipsDataFrames)
{
    CFrameQueue q;
    q.Create(10, 1000);
    uint8_t d[4] = {};
    uint64_t t = 0;
    q.PutFrame(H(CFrameQueue::kDataKind, 4, 5), d);
    EXPECT_EQ(q.PeekVideoTime(&t), 0);
    // The data frame at time 5 stays at the front, so the answer 9 has to come from looking past
    // it.
    q.PutFrame(H(0x63643000, 4, 9), d);
    EXPECT_EQ(q.PeekVideoTime(&t), 1);
    EXPECT_EQ(t, 9u);
}

TEST(Helpers, CreatePathMakesNestedFolders)
{
    const fs::path dir = TempDir("createpath");
    const std::string path = (dir / "a/b/c").string() + "/";
    EXPECT_EQ(CreatePath(path.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    // Folders that already exist count as success.
    EXPECT_EQ(CreatePath(path.c_str()), 0);
    // A name without any slash has no folder part to create and is answered with -1.
    EXPECT_EQ(CreatePath("nofolder"), -1);
    fs::remove_all(dir);
}

TEST(Helpers, TickElapsedAcrossTheWrap)
{
    // The clock starts 0x100 ms before the 32-bit tick count wraps.
    CFakeClock clock(0xFFFFFF00ull);
    CScopedClock scoped(&clock);
    DWORD start = GetTickCount();
    EXPECT_FALSE(TickElapsed(&start, 100));
    clock.Advance(100);
    // Exactly 100 ms have passed, so the limit itself already counts as elapsed.
    EXPECT_TRUE(TickElapsed(&start, 100));
    clock.Advance(0x100); // the tick count wraps below start
    // 0xFFFFFF64 + 0x100 wraps to 0x64, which is below start. The answer is false although 256 ms
    // went by, and start moves to the new count so that the next interval is measured from there.
    EXPECT_FALSE(TickElapsed(&start, 100));
    EXPECT_EQ(start, GetTickCount());
    // The difference is 90999999 µs; the fraction is cut off, not rounded.
    EXPECT_EQ(UsToSeconds(1000000, 91999999), 90u);
    EXPECT_EQ(UsToMs(0, 1999), 1u);
}

TEST(Helpers, ContainerTimes)
{
    EXPECT_EQ(ContainerMsToUs(0), 0u);
    // The base is 616 µs past 10000 ms, and earlier times are held at 0 instead of going negative.
    // So 10001 gives 1000 - 616 = 384.
    EXPECT_EQ(ContainerMsToUs(10000), 0u);
    EXPECT_EQ(ContainerMsToUs(10001), 384u);
    EXPECT_EQ(ContainerMsToUs(20000), 9999384u);
}

TEST(LogFile, NamesAcrossMidnightAndAMonth)
{
    // The expected names hold local time, so the zone is fixed before the first write; tzset makes
    // the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    const fs::path dir = TempDir("log");
    CFakeClock clock(0, 1714521599); // 2024-04-30 23:59:59 UTC
    CScopedClock scoped(&clock);
    CLogFile* log = CLogFile::GetInstance();
    log->SetBaseFolder(dir.string() + "/");
    log->SetName("Quillan");
    log->Write(0, "before %d", 1);
    // Kept as a copy, because the write after midnight moves the log to another file and
    // CurrentPath then names that one.
    const std::string first = log->CurrentPath();
    EXPECT_EQ(first, dir.string() + "/Log/2024-04/Quillan_30_23_59_59.log");
    clock.Advance(2000); // 2024-05-01 00:00:01
    log->Write(0, "after");
    EXPECT_EQ(log->CurrentPath(), dir.string() + "/Log/2024-05/Quillan_01_00_00_01.log");
    // At level 1 a message of level 0 is discarded; the exact comparison of the second file below
    // shows that it left no trace.
    log->SetLevel(1);
    log->Write(0, "dropped");
    log->SetLevel(0);
    std::ifstream in(first, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "23:59:59   before 1\r\n");
    std::ifstream in2(log->CurrentPath(), std::ios::binary);
    std::string text2((std::istreambuf_iterator<char>(in2)), {});
    EXPECT_EQ(text2, "00:00:01   after\r\n");
    CLogFile::Release();
    fs::remove_all(dir);
}
