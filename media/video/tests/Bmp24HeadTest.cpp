#include "media/video/Bmp24Head.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The head of a 3 x 2 picture: rows of 9 bytes padded to 12, 24 bytes of
// pixels, 78 in all; the resolution fields only when asked for.
TEST(Bmp24Head, GoldenHeadsWithAndWithoutResolution)
{
    EXPECT_EQ(Bmp24RowBytes(3), 12u);
    EXPECT_EQ(Bmp24RowBytes(4), 12u);
    EXPECT_EQ(Bmp24RowBytes(352), 1056u);
    // File head: "BM", file size, reserved, offset of the pixels.
    std::vector<uint8_t> plain = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    // Information head: its size, width, height, planes, bits per pixel,
    // compression, image bytes; the resolution and colour fields follow.
    const std::vector<uint8_t> info = {40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0};
    plain.insert(plain.end(), info.begin(), info.end());
    for (uint32_t ppm : {0u, 2835u}) {
        std::vector<uint8_t> head(kBmp24HeadBytes, 0);
        PutBmp24Head(head.data(), 3, 2, ppm);
        std::vector<uint8_t> expected = plain;
        expected.resize(kBmp24HeadBytes, 0);
        if (ppm) {
            for (size_t at : {38u, 42u}) {
                expected[at] = 0x13; // 2835 = 0x0B13
                expected[at + 1] = 0x0B;
            }
        }
        EXPECT_EQ(head, expected) << ppm;
    }
}

} // namespace
