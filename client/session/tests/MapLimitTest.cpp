// The rules of the map's limit on the monitoring list's vehicles: a place
// when one is free, a question only for the operator's own act, waiting
// off the map otherwise; the vehicles out of the view leave first, then
// the vehicles shown longest, as many as the limit and the room asked for
// need.
#include "client/session/MapLimit.h"

#include <gtest/gtest.h>

TEST(MapLimitTest, OnlyTheOperatorsActIsAskedAboutAFullMap)
{
    struct Case {
        int shown, limit;
        bool operatorAct;
        CMapLimit::Place expected;
    } cases[] = {
        {0, 3, false, CMapLimit::Place::Now},  {2, 3, true, CMapLimit::Place::Now},
        {3, 3, true, CMapLimit::Place::Ask},   {3, 3, false, CMapLimit::Place::Wait},
        {5, 3, false, CMapLimit::Place::Wait}, {5, 3, true, CMapLimit::Place::Ask},
        {0, 0, false, CMapLimit::Place::Wait}, {0, 0, true, CMapLimit::Place::Ask},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CMapLimit::Decide(c.shown, c.limit, c.operatorAct))
            << c.shown << " of " << c.limit << (c.operatorAct ? " asked" : " pushed");
}

TEST(MapLimitTest, TheVehiclesShownLongestLeaveFirstAsManyAsNeeded)
{
    // Listed in row order; the order they came onto the map differs.
    const std::vector<CMapLimit::Shown> shown = {{11, 7}, {12, 2}, {13, 9}, {14, 4}, {15, 2}};
    struct Case {
        int limit, room;
        std::vector<int> leaving;
    } cases[] = {
        {10, 1, {}},                   // room to spare
        {6, 1, {}},                    // exactly room for one more
        {5, 1, {12}},                  // full: the longest shown (the first of a tie) for a new one
        {5, 0, {}},                    // full, nobody comes: all stay
        {3, 0, {12, 15}},              // the limit lowered to 3
        {2, 1, {12, 15, 14, 11}},      // lowered to 2 with one coming
        {0, 0, {12, 15, 14, 11, 13}},  // none may stay
        {0, 4, {12, 15, 14, 11, 13}},  // never more than are shown
        {-1, -3, {12, 15, 14, 11, 13}} // nonsense counts as none
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.leaving, CMapLimit::TakeOff(shown, c.limit, c.room)) << c.limit << " room " << c.room;
    EXPECT_TRUE(CMapLimit::TakeOff({}, 0, 1).empty());
}

// The limit lowered: the vehicles out of the map's view leave first (the
// longest shown first among them), so those the operator sees stay.
TEST(MapLimitTest, TheVehiclesOutOfTheViewLeaveBeforeThoseInIt)
{
    const std::vector<CMapLimit::Shown> shown = {
        {11, 1, true}, {12, 2, false}, {13, 3, true}, {14, 4, false}, {15, 5, true}};
    struct Case {
        int limit;
        std::vector<int> leaving;
    } cases[] = {
        {5, {}}, {4, {12}}, {3, {12, 14}}, {2, {12, 14, 11}}, {0, {12, 14, 11, 13, 15}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.leaving, CMapLimit::TakeOff(shown, c.limit, 0)) << c.limit;
}

TEST(MapLimitTest, EachPlacementComesLaterThanTheOneBefore)
{
    CMapLimit limit;
    const uint64_t first = limit.NextOrder();
    const uint64_t second = limit.NextOrder();
    EXPECT_LT(0u, first);
    EXPECT_LT(first, second);
}
