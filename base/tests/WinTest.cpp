#include "base/CManualEvent.h"
#include "base/DebugOutput.h"
#include "base/TickClock.h"
#include "base/Utf16.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

TEST(Utf16Test, FieldsRoundTripAndNeverSplitASurrogatePair)
{
    uint8_t field[8 * 2];
    EXPECT_EQ(WriteUtf16LEField("宋体", field, 8), 2u);
    const uint8_t golden[] = {0x8B, 0x5B, 0x53, 0x4F, 0, 0};
    EXPECT_EQ(memcmp(field, golden, sizeof(golden)), 0);
    EXPECT_EQ(ReadUtf16LEField(field, 8), "宋体");

    // "a" then U+1F600 (a surrogate pair) in a field of 3 units: only "a"
    // fits beside the terminator without cutting the pair.
    uint8_t small[3 * 2];
    EXPECT_EQ(WriteUtf16LEField("a\xF0\x9F\x98\x80", small, 3), 1u);
    EXPECT_EQ(ReadUtf16LEField(small, 3), "a");
    // A field without a terminator is read to its width only.
    uint8_t full[4] = {'x', 0, 'y', 0};
    EXPECT_EQ(ReadUtf16LEField(full, 2), "xy");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Ab\xC3\xA9\xF0\x9F\x98\x80")), "Ab\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(CManualEventTest, StaysSignalledUntilReset)
{
    CManualEvent event;
    EXPECT_FALSE(event.Wait(0));
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait(INFINITE));
    setter.join();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(10));
    event.Reset();
    EXPECT_FALSE(event.Wait(1));
}

TEST(TickClockTest, FakeClockDrivesTicksAndLocalTime)
{
    CFakeClock clock(0xFFFFFFF0ull, 1592195445);
    {
        CScopedClock scoped(&clock);
        EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
        clock.Advance(0x20);
        EXPECT_EQ(GetTickCount(), 0x10u); // wraps as the Windows counter does
        EXPECT_EQ(GetTickCount64(), 0x100000010ull);
        EXPECT_EQ(GetTime64(), 1592195445);
        SYSTEMTIME now{};
        GetLocalTime(&now);
        EXPECT_EQ(now.wMilliseconds, 32);
    }
    EXPECT_NE(&GetClock(), &clock);
}

// The sink runs outside the channel's lock: a sink that prints again, or
// replaces itself, goes on instead of locking itself out. A watchdog turns
// a deadlock into a failure.
TEST(DebugOutputTest, TheSinkRunsOutsideTheChannelsLock)
{
    auto seen = std::make_shared<std::string>();
    auto finished = std::make_shared<CManualEvent>();
    std::thread printer([seen, finished] {
        SetDebugOutputSink([seen](std::string_view text) {
            *seen += text;
            if (text == "outer") {
                OutputDebugStringA("+inner");
                SetDebugOutputSink([seen](std::string_view again) {
                    *seen += '|';
                    *seen += again;
                });
            }
        });
        OutputDebugStringA("outer");
        OutputDebugStringA("after");
        SetDebugOutputSink(nullptr);
        finished->Set();
    });
    if (!finished->Wait(5000)) {
        printer.detach(); // locked on its own channel: leave it, report
        FAIL() << "a sink that printed again blocked";
    }
    printer.join();
    EXPECT_EQ(*seen, "outer+inner|after");
}

// Without a sink the debugger output reaches standard error only while a
// listener asks for it.
TEST(DebugOutputTest, StandardErrorOnlyWhenAsked)
{
    const struct {
        const char* listener; // ZUQ_DEBUG_OUTPUT, null: unset
        const char* seen;
    } cases[] = {{nullptr, ""}, {"", ""}, {"stderr", "chatter"}};
    for (const auto& c : cases) {
        if (c.listener)
            setenv("ZUQ_DEBUG_OUTPUT", c.listener, 1);
        else
            unsetenv("ZUQ_DEBUG_OUTPUT");
        testing::internal::CaptureStderr();
        OutputDebugStringA("chatter");
        EXPECT_EQ(c.seen, testing::internal::GetCapturedStderr()) << (c.listener ? c.listener : "unset");
    }
    unsetenv("ZUQ_DEBUG_OUTPUT");
}
