/*
 * Checks that display settings are stored separately for each context address, that a non-zero
 * setting reads back as 1, and that unknown or null contexts and null outputs answer 1.
 */
#include "Dexalon.h"

#include <gtest/gtest.h>

TEST(Dexalon, RenderModeIsKeptPerContext)
{
    int a = 0, b = 0;
    int rgb16 = 7, d3d9 = 7;
    EXPECT_EQ(DXL_GetDisplayMode(&a, &rgb16, &d3d9), 1);
    EXPECT_EQ(rgb16, 0);
    EXPECT_EQ(DXL_SetDisplayMode(&a, 0, 5), 0);
    EXPECT_EQ(DXL_SetDisplayMode(&b, 1, 0), 0);
    EXPECT_EQ(DXL_GetDisplayMode(&a, &rgb16, &d3d9), 0);
    EXPECT_EQ(rgb16, 0);
    EXPECT_EQ(d3d9, 1);
    EXPECT_EQ(DXL_GetDisplayMode(&b, &rgb16, &d3d9), 0);
    EXPECT_EQ(rgb16, 1);
    EXPECT_EQ(d3d9, 0);
    EXPECT_EQ(DXL_SetDisplayMode(nullptr, 1, 1), 1);
    EXPECT_EQ(DXL_GetDisplayMode(&a, nullptr, &d3d9), 1);
}
