/*
 * Checks a registry that ties each raw pointer to the kind it was added under, so that a pointer
 * is accepted only while registered and only as that kind. The tests go from the rules for one
 * caller to four threads sharing one registry.
 */
#include "common/CLiveHandles.h"

#include <gtest/gtest.h>

#include <thread>
#include <typeindex>
#include <vector>

namespace {

enum class Kind { Player, Writer };

TEST(LiveHandles, AHandleIsLiveOnlyAsItsOwnKindUntilTaken)
{
    CLiveHandles<Kind> live;
    int player = 0;
    int foreign = 0;
    live.Add(&player, Kind::Player);

    EXPECT_TRUE(live.IsLive(&player, Kind::Player));
    EXPECT_FALSE(live.IsLive(&player, Kind::Writer));
    EXPECT_FALSE(live.IsLive(&foreign, Kind::Player));
    EXPECT_FALSE(live.IsLive(nullptr, Kind::Player));

    // A take of the wrong kind leaves it live; the first right take ends
    // it, and a second close is refused.
    EXPECT_FALSE(live.Take(&player, Kind::Writer));
    EXPECT_TRUE(live.IsLive(&player, Kind::Player));
    EXPECT_TRUE(live.Take(&player, Kind::Player));
    EXPECT_FALSE(live.Take(&player, Kind::Player));
    EXPECT_FALSE(live.IsLive(&player, Kind::Player));
    EXPECT_FALSE(live.Take(nullptr, Kind::Player));
}

TEST(LiveHandles, NullIsNeverRegisteredAndTypeIndexKindsWork)
{
    CLiveHandles<std::type_index> live;
    // A null handle is dropped without an error, which the count of 0 shows.
    live.Add(nullptr, typeid(int));
    EXPECT_EQ(0u, live.Count());

    double value = 0;
    live.Add(&value, typeid(double));
    EXPECT_TRUE(live.IsLive(&value, typeid(double)));
    EXPECT_FALSE(live.IsLive(&value, typeid(int)));
    // Registered again, the handle takes its new kind.
    live.Add(&value, typeid(int));
    EXPECT_TRUE(live.IsLive(&value, typeid(int)));
    EXPECT_EQ(1u, live.Count());
}

TEST(LiveHandles, ThreadsAddAndTakeTheirOwnHandles)
{
    CLiveHandles<Kind> live;
    // Sized once before the threads start, so the addresses stay valid. Thread t uses elements t *
    // 500 to t * 500 + 499 (thread 2 has 1000 to 1499): no handle is shared, so every Take must
    // succeed.
    std::vector<int> objects(4 * 500);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                int* object = &objects[static_cast<size_t>(t * 500 + i)];
                live.Add(object, Kind::Writer);
                EXPECT_TRUE(live.Take(object, Kind::Writer));
            }
        });
    }
    // The threads hold references to these locals, so they are joined before the count is read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0u, live.Count());
}

} // namespace
