#include "StatisticTree.h"

#include <gtest/gtest.h>

TEST(StatisticTreeTest, Placeholder)
{
    EXPECT_EQ(AlarmTypesOfKind(1, 1), std::vector<uint32_t>{67});
}
