#include "common/CSingletonSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Counted {
    static inline std::atomic<int> made{0};
    static inline std::atomic<int> gone{0};
    Counted()
    {
        // A slow constructor widens the window in which a second first call
        // would make a second instance.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++made;
    }
    ~Counted() { ++gone; }
};

// Getters racing on first use make one instance and all see it; release
// deletes it once and the next Get makes a fresh one.
TEST(CSingletonSlotTest, FirstUseFromSeveralThreadsMakesOneInstance)
{
    static CSingletonSlot<Counted> slot;
    Counted::made = 0;
    Counted::gone = 0;
    std::atomic<bool> go{false};
    std::vector<Counted*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            seen[i] = slot.Get([] { return new Counted(); });
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(Counted::made, 1);
    for (Counted* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_TRUE(slot.Has());
    slot.Release();
    slot.Release();
    EXPECT_EQ(Counted::gone, 1);
    EXPECT_FALSE(slot.Has());
    Counted* again = slot.Get([] { return new Counted(); });
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(Counted::made, 2);
    slot.Release();
}

TEST(CSingletonSlotTest, AMakerThatFailsLeavesTheSlotEmpty)
{
    CSingletonSlot<int> slot;
    EXPECT_EQ(slot.Get([]() -> int* { return nullptr; }), nullptr);
    EXPECT_FALSE(slot.Has());
    EXPECT_EQ(*slot.Get([] { return new int(5); }), 5);
    slot.Release();
}

} // namespace
