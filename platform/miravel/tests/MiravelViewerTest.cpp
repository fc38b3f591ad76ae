/*
 * Walks the viewer through start, settings and stop, showing that settings are refused outside
 * that span and that stopping clears the language.
 */
#include "platform/miravel/MiravelViewer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MiravelViewer, StartSetAndStop)
{
    unsigned char block[kMapViewerOptionBytes] = {};
    // The block begins with its own size, low byte first: 0x38 + 0x01 * 256 = 56 + 256 = 312.
    block[0] = 0x38;
    block[1] = 0x01; // 312
    // A mark far into the block shows that more than its head is kept.
    block[304] = 0x2A;
    EXPECT_EQ(MAP_SetViewerLanguage("English"), 1); // not started
    EXPECT_EQ(MAP_SetViewerOptions(block), 1);
    EXPECT_EQ(MAP_StartViewer(), 0);
    EXPECT_EQ(MAP_StartViewer(), 1);
    EXPECT_EQ(MAP_IsViewerStarted(), 1);
    EXPECT_EQ(MAP_SetViewerLanguage("English"), 0);
    EXPECT_EQ(MAP_SetViewerLanguage(""), 1);
    // The refused empty text left the earlier language in place.
    EXPECT_EQ(MiravelViewerLanguage(), "English");
    EXPECT_EQ(MAP_SetViewerOptions(block), 0);
    ASSERT_EQ(MiravelViewerOptions().size(), kMapViewerOptionBytes);
    EXPECT_EQ(static_cast<unsigned char>(MiravelViewerOptions()[304]), 0x2A);
    block[0] = 0;
    EXPECT_EQ(MAP_SetViewerOptions(block), 1); // wrong size field
    EXPECT_EQ(MAP_SetViewerOptions(nullptr), 1);
    EXPECT_EQ(MAP_StopViewer(), 0);
    EXPECT_EQ(MAP_StopViewer(), 1);
    EXPECT_EQ(MAP_IsViewerStarted(), 0);
    EXPECT_TRUE(MiravelViewerLanguage().empty());
}
