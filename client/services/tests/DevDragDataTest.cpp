/*
 * Checks the two steps of a drag: raw bytes become a kind and an id, then that pair becomes a list
 * of device ids taken from the model. The second step runs on the CVMgrDevice singleton while a
 * CTestFleet is alive.
 */
#include "client/services/DevDragData.h"

#include "client/device/tests/TestFleet.h"

#include <gtest/gtest.h>

TEST(DevDragDataTest, OnlyEightBytesAreANode)
{
    const int32_t words[3] = {2, 11, 0};
    _tagDevDragData node{};
    EXPECT_TRUE(ParseDevDragData(words, 8, &node));
    EXPECT_EQ(node.kind, 2);
    EXPECT_EQ(node.id, 11);
    EXPECT_FALSE(ParseDevDragData(words, 7, &node));
    // The array does hold 12 bytes, so the length alone is refused: a longer block is not cut to
    // its first two words.
    EXPECT_FALSE(ParseDevDragData(words, 12, &node));
    EXPECT_FALSE(ParseDevDragData(nullptr, 8, &node));
}

TEST(DevDragDataTest, SelectionsNameTheirDevices)
{
    CTestFleet fleet;
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    struct Case {
        int kind, id;
        std::vector<int> devices;
    } cases[] = {
        {1, 0, {1, 2, 3, 4, 5}}, // all
        {2, 10, {1, 2, 3, 4}},   // a group with its sub-groups at any depth
        {2, 11, {3, 4}},         //
        {2, 20, {5}},            //
        {2, 99, {}},             // unknown group
        {3, 4, {4}},             // one device
        {3, 42, {}},             // unknown device
        {0, 0, {}},
        {7, 1, {}}, // other kinds
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollectDevices(model, c.kind, c.id), c.devices) << c.kind << " " << c.id;
    // Kind 1 selects every device when there is a model, so the empty result comes from the null.
    EXPECT_TRUE(CollectDevices(nullptr, 1, 0).empty());
}
