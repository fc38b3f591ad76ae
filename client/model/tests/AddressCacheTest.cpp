// The address lists' shared cache (positions within a few metres share an
// answer of one source) and the lists' look-up worker with a bounded queue.
#include "client/model/CAddressCache.h"
#include "client/model/CAddressWorker.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace {

constexpr double kMetre = 1.0 / 111195.0; // a metre in degrees of latitude

TEST(AddressCacheTest, APositionWithinAFewMetresOfTheSameSourceTakesItsAddress)
{
    const CAddressCache::Source web{1, 1, 7};
    struct Case {
        const char* what;
        CAddressCache::Source source;
        double longitude, latitude;
        bool found;
    };
    const double lng = 114.05, lat = 22.52;
    const Case cases[] = {
        {"the same position", web, lng, lat, true},
        {"4 m north", web, lng, lat + 4 * kMetre, true},
        {"4 m west", web, lng - 4 * kMetre / 0.9238, lat, true}, // cos 22.52 degrees
        {"3 m south-east", web, lng + 2 * kMetre / 0.9238, lat - 2 * kMetre, true},
        {"7 m north", web, lng, lat + 7 * kMetre, false},
        {"7 m east", web, lng + 7 * kMetre / 0.9238, lat, false},
        {"another setting", {3, 1, 7}, lng, lat, false},
        {"another correction", {1, 0, 7}, lng, lat, false},
        {"a newer provider", {1, 1, 8}, lng, lat, false},
        {"no position", web, std::nan(""), lat, false},
    };
    CAddressCache cache;
    cache.Store(web, lng, lat, "Bus 1001 Road");
    cache.Store(web, 10, 10, ""); // nothing found is not kept
    EXPECT_EQ(1u, cache.Size());
    for (const Case& c : cases) {
        std::string address;
        EXPECT_EQ(c.found, cache.Find(c.source, c.longitude, c.latitude, &address)) << c.what;
        EXPECT_EQ(c.found ? "Bus 1001 Road" : "", address) << c.what;
    }
    // A position near a kept one replaces its address; the nearest of two
    // answers.
    cache.Store(web, lng, lat + 1 * kMetre, "Bus 1001 Road, Stop 3");
    cache.Store(web, lng, lat + 8 * kMetre, "Bus 1001 Road, Stop 4");
    EXPECT_EQ(2u, cache.Size());
    std::string address;
    ASSERT_TRUE(cache.Find(web, lng, lat + 5 * kMetre, &address));
    EXPECT_EQ("Bus 1001 Road, Stop 4", address);
    ASSERT_TRUE(cache.Find(web, lng, lat + 3 * kMetre, &address));
    EXPECT_EQ("Bus 1001 Road, Stop 3", address);
}

// Positions on either side of a cell's edge still find each other.
TEST(AddressCacheTest, NeighboursAcrossCellEdges)
{
    const CAddressCache::Source map{2, 0, 1};
    CAddressCache cache;
    const std::pair<double, double> places[] = {{0, 0}, {151.2, -33.9}, {-3.5, 70.5}, {-0.0000001, -0.0000001}};
    for (auto [lng, lat] : places) {
        cache.Clear();
        cache.Store(map, lng, lat, "here");
        for (double dLat : {-3.0, 0.0, 3.0})
            for (double dLng : {-3.0, 0.0, 3.0}) {
                // dLng metres east at the place's latitude
                const double east = dLng * kMetre / std::cos(lat * 3.14159265358979 / 180);
                std::string address;
                EXPECT_TRUE(cache.Find(map, lng + east, lat + dLat * kMetre, &address))
                    << lng << "," << lat << " moved " << dLng << "," << dLat;
            }
    }
    EXPECT_LT(CAddressCache::DistanceMetres(179.99999, 0, -179.99999, 0), 3.0);
}

TEST(AddressCacheTest, TheEntryUsedLongestAgoGoesAtTheCapacity)
{
    const CAddressCache::Source web{1, 0, 1};
    CAddressCache cache(3);
    for (int i = 0; i < 3; ++i)
        cache.Store(web, 100 + i, 20, "place " + std::to_string(i));
    std::string address;
    ASSERT_TRUE(cache.Find(web, 100, 20, &address)); // place 0 is used again
    cache.Store(web, 110, 20, "place 10");
    EXPECT_EQ(3u, cache.Size());
    EXPECT_TRUE(cache.Find(web, 100, 20, &address));
    EXPECT_FALSE(cache.Find(web, 101, 20, &address)) << "the one used longest ago went";
    EXPECT_TRUE(cache.Find(web, 102, 20, &address));
    EXPECT_TRUE(cache.Find(web, 110, 20, &address));
    for (int i = 0; i < 1000; ++i)
        cache.Store(web, 50 + i * 0.001, 30, "street");
    EXPECT_EQ(3u, cache.Size());
}

// A source that does not answer: the requests waiting stay within the
// bound, the oldest go, and the newest is answered first once it answers.
TEST(AddressWorkerTest, ADeadSourceKeepsTheQueueWithinItsBound)
{
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
    std::atomic<int> asked{0};
    std::mutex deliveredLock;
    std::vector<int> delivered;
    CAddressWorker worker;
    worker.SetLookup(
        [&](double longitude, double, std::string* address) {
            ++asked;
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [&] { return open; });
            *address = "row " + std::to_string(static_cast<int>(longitude));
            return true;
        },
        [&](uint64_t, int row, std::string) {
            std::lock_guard<std::mutex> guard(deliveredLock);
            delivered.push_back(row);
        });
    worker.SetQueueBound(50, true);
    for (int row = 0; row < 20000; ++row)
        worker.Ask(1, row, row, 1);
    ASSERT_TRUE(WaitUntil([&] { return asked.load() == 1; }));
    const size_t waiting = worker.Pending();
    EXPECT_LE(waiting, 50u);
    EXPECT_GE(waiting, 49u);
    EXPECT_EQ(20000u - 1 - waiting, worker.Dropped());
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
    }
    wake.notify_all();
    ASSERT_TRUE(WaitUntil([&] { return worker.Outstanding() == 0; }));
    std::lock_guard<std::mutex> guard(deliveredLock);
    ASSERT_EQ(1 + waiting, delivered.size()); // the one being asked, then those kept
    EXPECT_TRUE(std::is_sorted(delivered.begin() + 1, delivered.end(), std::greater<int>())) << "the newest first";
    EXPECT_EQ(19999, *std::max_element(delivered.begin(), delivered.end()));
    EXPECT_EQ(19950, delivered.back());
}

// Without a bound (the track lists) nothing is dropped and the rows are
// asked in their order.
TEST(AddressWorkerTest, WithoutABoundEveryRowIsAskedInOrder)
{
    std::mutex lock;
    std::vector<int> delivered;
    CAddressWorker worker;
    worker.SetLookup(
        [](double, double, std::string* address) {
            *address = "x";
            return true;
        },
        [&](uint64_t, int row, std::string) {
            std::lock_guard<std::mutex> guard(lock);
            delivered.push_back(row);
        });
    for (int row = 0; row < 300; ++row)
        worker.Ask(1, row, 100 + row * 0.01, 1);
    ASSERT_TRUE(WaitUntil([&] { return worker.Outstanding() == 0; }));
    EXPECT_EQ(0u, worker.Dropped());
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(300u, delivered.size());
    for (int row = 0; row < 300; ++row)
        EXPECT_EQ(row, delivered[static_cast<size_t>(row)]);
}

// A web source is asked at most once per interval; what the kept addresses
// answer is delivered at once, and a stop does not wait for the next turn.
TEST(AddressWorkerTest, AWebSourceIsAskedOncePerIntervalAndKeptAddressesComeAtOnce)
{
    struct Case {
        DWORD intervalMs;
        std::vector<double> longitudes; // below 0: kept
        size_t delivered;               // before the stop
        int asked;
    } cases[] = {
        {60000, {1, -2, 3, -4}, 3, 1}, // one asked; the other waits a minute
        {20, {1, 2, 3, 4, 5}, 5, 5},   // each in its turn
    };
    for (const Case& c : cases) {
        std::mutex lock;
        std::vector<int> delivered;
        std::vector<std::chrono::steady_clock::time_point> asks;
        CAddressWorker worker;
        worker.SetLookup(
            [&](double, double, std::string* address) {
                std::lock_guard<std::mutex> guard(lock);
                asks.push_back(std::chrono::steady_clock::now());
                *address = "asked";
                return true;
            },
            [&](uint64_t, int row, std::string) {
                std::lock_guard<std::mutex> guard(lock);
                delivered.push_back(row);
            });
        worker.SetAskPacing(
            [](double longitude, double, std::string* address) {
                if (longitude >= 0)
                    return false;
                *address = "kept";
                return true;
            },
            c.intervalMs);
        worker.SetQueueBound(1000, true);
        for (size_t row = 0; row < c.longitudes.size(); ++row)
            worker.Ask(1, static_cast<int>(row), c.longitudes[row], 1);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> guard(lock);
            return delivered.size() == c.delivered;
        })) << c.intervalMs;
        worker.Stop(); // returns without waiting for the next turn
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(c.asked, static_cast<int>(asks.size())) << c.intervalMs;
        for (size_t i = 1; i < asks.size(); ++i)
            EXPECT_GE(asks[i] - asks[i - 1], std::chrono::milliseconds(c.intervalMs - 2)) << i; // taken after the turn
    }
}

} // namespace
