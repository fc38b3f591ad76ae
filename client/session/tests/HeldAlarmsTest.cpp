// The alarm records held through a re-login: handed on in their order and
// each once, in slices between turns of the event loop, with the records
// that come meanwhile queued behind them.
#include "client/session/CHeldAlarms.h"
#include "testsupport/EventLoopWait.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A record numbered by its sub-value.
std::unique_ptr<_IDNAlarmInfo> Record(int number)
{
    auto record = std::make_unique<_IDNAlarmInfo>();
    record->alarmType = 3;
    record->subValue = number;
    return record;
}

// Takes a record as the main window does: kept by the held records, or
// handed on at once.
struct CRoad {
    std::vector<int> handed;
    // Turns of the event loop seen before each record was handed on.
    std::vector<int> turnAt;
    int turns = 0;
    CHeldAlarms held{[this](std::unique_ptr<_IDNAlarmInfo> record) { Hand(std::move(record)); }, 10000};
    std::function<void(int)> onHand;

    void Hand(std::unique_ptr<_IDNAlarmInfo> record)
    {
        handed.push_back(record->subValue);
        turnAt.push_back(turns);
        if (onHand)
            onHand(record->subValue);
    }
    void Arrive(int number)
    {
        std::unique_ptr<_IDNAlarmInfo> record = Record(number);
        if (!held.Take(record))
            Hand(std::move(record));
    }
};

std::vector<int> Numbers(int from, int to)
{
    std::vector<int> numbers;
    for (int n = from; n <= to; ++n)
        numbers.push_back(n);
    return numbers;
}

TEST(CHeldAlarms, ABacklogIsHandedOnInSlicesInItsOrderWithTheRecordsThatCameMeanwhileBehindIt)
{
    CRoad road;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&road] { ++road.turns; });
    tick.start();
    // Each record takes 3 ms at the least: a slice of 8 ms hands on 3 at
    // the most, however fast the machine.
    road.onHand = [](int) { QThread::msleep(3); };

    road.held.Hold();
    for (int n = 1; n <= 30; ++n)
        road.Arrive(n);
    EXPECT_TRUE(road.handed.empty());
    EXPECT_EQ(30u, road.held.Waiting());

    road.held.Release();
    EXPECT_TRUE(road.handed.empty()) << "handed on from the next turn, not in the log-in's event";
    // Records that come while the backlog is handed on queue behind it.
    QTimer::singleShot(0, [&road] {
        road.Arrive(31);
        road.Arrive(32);
    });
    ASSERT_TRUE(WaitFor([&road] { return road.held.Waiting() == 0 && road.handed.size() == 32; }));
    EXPECT_EQ(Numbers(1, 32), road.handed);
    // Over ten slices, the loop turning between them.
    int slices = 1;
    for (size_t i = 1; i < road.turnAt.size(); ++i)
        slices += road.turnAt[i] != road.turnAt[i - 1] ? 1 : 0;
    EXPECT_GE(slices, 10);

    // Nothing waits: a record is the caller's to hand on at once.
    road.onHand = nullptr;
    road.Arrive(33);
    EXPECT_EQ(Numbers(1, 33), road.handed);
    EXPECT_EQ(0u, road.held.Waiting());
}

TEST(CHeldAlarms, AHandlerThatTurnsTheEventLoopKeepsTheOrder)
{
    CRoad road;
    // The first record's handler turns the loop (a linkage's notice) until
    // the records behind it could have been handed on by a nested slice.
    road.onHand = [&road](int number) {
        if (number == 1)
            WaitFor([] { return false; }, 50);
    };
    road.held.Hold();
    for (int n = 1; n <= 5; ++n)
        road.Arrive(n);
    road.held.Release();
    ASSERT_TRUE(WaitFor([&road] { return road.handed.size() == 5; }));
    EXPECT_EQ(Numbers(1, 5), road.handed);
}

TEST(CHeldAlarms, HoldingIsBoundedAndTheOperatorLeavingDropsTheRecords)
{
    int handed = 0;
    CHeldAlarms held([&handed](std::unique_ptr<_IDNAlarmInfo>) { ++handed; }, 3);
    held.Hold();
    for (int n = 1; n <= 5; ++n) {
        std::unique_ptr<_IDNAlarmInfo> record = Record(n);
        EXPECT_TRUE(held.Take(record)) << n;
        EXPECT_FALSE(record) << "kept or dropped, never the caller's";
    }
    EXPECT_EQ(3u, held.Waiting());
    held.Drop();
    EXPECT_EQ(0u, held.Waiting());
    EXPECT_FALSE(held.IsHolding());
    QCoreApplication::processEvents();
    EXPECT_EQ(0, handed);
    // Held again and released: the records are handed on, the null one never kept.
    std::unique_ptr<_IDNAlarmInfo> none;
    EXPECT_FALSE(held.Take(none));
    held.Hold();
    std::unique_ptr<_IDNAlarmInfo> record = Record(9);
    EXPECT_TRUE(held.Take(record));
    held.Release();
    ASSERT_TRUE(WaitFor([&handed] { return handed == 1; }));
}

} // namespace

// A burst of records posted at once (thousands of vehicles changing state
// in the same second) is handed on a slice per turn of the event loop, in
// its order, each once; a record that comes alone later goes at once.
TEST(CHeldAlarms, ABurstHandedOnAsItComesTakesASlicePerTurnOfTheLoop)
{
    CRoad road;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&road] { ++road.turns; });
    tick.start();
    road.onHand = [](int) { QThread::msleep(3); };
    QObject receiver;
    for (int n = 1; n <= 30; ++n)
        QMetaObject::invokeMethod(
            &receiver, [&road, n] { road.held.HandOn(Record(n)); }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([&road] { return road.handed.size() == 30; }));
    EXPECT_EQ(Numbers(1, 30), road.handed);
    EXPECT_EQ(0u, road.held.Waiting());
    int slices = 1;
    for (size_t i = 1; i < road.turnAt.size(); ++i)
        slices += road.turnAt[i] != road.turnAt[i - 1] ? 1 : 0;
    EXPECT_GE(slices, 10) << "3 ms a record, 8 ms a slice";

    // Held through a re-login: HandOn keeps it as Take does.
    road.onHand = nullptr;
    road.held.Hold();
    road.held.HandOn(Record(31));
    EXPECT_EQ(1u, road.held.Waiting());
    road.held.Release();
    ASSERT_TRUE(WaitFor([&road] { return road.handed.size() == 31; }));
    // Alone in a later turn: handed on at once.
    QCoreApplication::processEvents();
    road.held.HandOn(Record(32));
    EXPECT_EQ(Numbers(1, 32), road.handed);
}
