#include "AlarmShieldRows.h"

#include <gtest/gtest.h>

TEST(ShieldRowsTest, RowsTickedByAShieldList)
{
    struct Case {
        std::vector<int32_t> list;
        std::vector<int> rows;
    } cases[] = {
        {{7, 57}, {6}},
        {{57}, {}},
        {{128}, {41}},
        {{300}, {}},
        {{101, 112}, {28, 39}},
        {{127, 200, 1}, {0, 40, 42}},
        {{2, 5, 19}, {1, 4, 18}},
    };
    for (const Case& c : cases) {
        const std::vector<bool> ticks = ShieldTicksFromList(c.list);
        ASSERT_EQ(43u, ticks.size());
        std::vector<int> rows;
        for (size_t i = 0; i < ticks.size(); ++i)
            if (ticks[i])
                rows.push_back(static_cast<int>(i));
        EXPECT_EQ(c.rows, rows) << c.list.size();
    }
}

TEST(ShieldRowsTest, TypesSentForTickedRows)
{
    const auto& rows = AlarmShieldRows();
    ASSERT_EQ(43u, rows.size());
    EXPECT_EQ(69020, rows[0].textId);
    EXPECT_EQ(69072, rows[39].textId);
    EXPECT_EQ(69075, rows[42].textId);
    std::vector<bool> ticks(43, false);
    for (int row : {0, 27, 28, 42})
        ticks[row] = true;
    EXPECT_EQ((std::vector<uint32_t>{1, 51, 28, 78, 101, 200}), ShieldTypesToSend(ticks));
    EXPECT_TRUE(ShieldTypesToSend(std::vector<bool>(43, false)).empty());
    // A list read back from what was sent ticks the same rows.
    std::vector<int32_t> sent;
    for (uint32_t t : ShieldTypesToSend(ticks))
        sent.push_back(static_cast<int32_t>(t));
    EXPECT_EQ(ticks, ShieldTicksFromList(sent));
}
