/*
 * Checks the static timing rules of CBasePlayer from tables of inputs and expected results, with
 * no player object built. Two microsecond timestamps give a millisecond interval, a rate scales
 * such an interval, and a due check sets it against a tick count. State lives in the caller's
 * variables, so each row stands alone.
 */
#include "player/src/CBasePlayer.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayerBase, FrameIntervalRoundsUpFromSixTenths)
{
    // A remainder of 600 us or more rounds up: 1000 to 1599 leaves 599 and gives 0, one
    // microsecond more gives 1.
    struct Case {
        uint64_t oldUs, newUs;
        uint32_t ms;
    } cases[] = {{0, 39600, 40},     {0, 39500, 39},
                 {0, 40000, 40},     {1000, 1599, 0},
                 {1000, 1600, 1},    {50000, 10000, 40} /* going back */,
                 {0, 5000000, 5000}, {0x100000000ull, 0x100000000ull + 40000, 40}};
    for (const Case& c : cases)
        EXPECT_EQ(CBasePlayer::FrameInterval(c.oldUs, c.newUs), c.ms) << c.oldUs << " -> " << c.newUs;
}

TEST(PlayerBase, RatesScaleTheInterval)
{
    struct Case {
        int rate;
        uint32_t ms;
    } cases[] = {{-2, 160}, {-1, 80}, {0, 40}, {1, 30}, {2, 20}, {3, 20}, {4, 10}, {5, 6}, {6, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(CBasePlayer::ApplyRate(40, c.rate), c.ms) << "rate " << c.rate;
    EXPECT_EQ(CBasePlayer::ApplyRate(39, 1), 30u); // 39 - trunc(9.75)
}

TEST(PlayerBase, FrameDueRulesKeepALagAccount)
{
    // Due means elapsed time plus lag reaches the interval, and the excess becomes the new lag: 5
    // + 50 - 40 leaves 15. The wrap row works because 0x18 - 0xFFFFFFF0 is 40 in unsigned
    // arithmetic.
    struct Case {
        const char* what;
        uint32_t start, lag, interval, now;
        bool due;
        uint32_t startAfter, lagAfter;
    } cases[] = {
        {"not yet", 1000, 0, 40, 1039, false, 1000, 0},
        {"on time", 1000, 0, 40, 1040, true, 1040, 0},
        {"late: lag grows", 1000, 0, 40, 1050, true, 1050, 10},
        {"catching up", 1000, 50, 40, 1005, true, 1005, 15},
        {"a gap restarts the clock", 1000, 70, 5001, 1001, true, 1001, 0},
        {"tick counter wrap", 0xFFFFFFF0u, 0, 40, 0x18, true, 0x18, 0},
    };
    for (const Case& c : cases) {
        uint32_t start = c.start, lag = c.lag;
        EXPECT_EQ(CBasePlayer::IsFrameDue(start, lag, c.interval, c.now), c.due) << c.what;
        EXPECT_EQ(start, c.startAfter) << c.what;
        EXPECT_EQ(lag, c.lagAfter) << c.what;
    }
}

} // namespace
