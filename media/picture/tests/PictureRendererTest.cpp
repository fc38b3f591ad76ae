/*
 * Drives a renderer through its refusals, then converts one 4x2 picture in 16-bit and in 32-bit
 * form. The second row of the snapshot is compared with the single-pixel conversion functions.
 */
#include "media/picture/CPictureRenderer.h"
#include "media/video/YuvConvert.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(VideoRender, TheSixteenBitPathUsesTheSecondTableSet)
{
    const uint8_t y[8] = {16, 235, 100, 200, 50, 60, 70, 80};
    const uint8_t u[2] = {90, 200};
    const uint8_t v[2] = {240, 30};
    // Only a non-null address is needed: it matches no widget, and a BoundWidget renderer never
    // tries it as a native id.
    int window = 0;
    for (bool rgb565 : {true, false}) {
        CPictureRenderer render(rgb565, PictureHost::BoundWidget);
        EXPECT_EQ(render.Display(y, 4, u, v, 2, 0), -1); // no window yet
        render.SetWindow(&window);
        EXPECT_EQ(render.Display(y, 4, u, v, 2, 0), -1); // not created
        ASSERT_EQ(render.Create(4, 2), 0);
        ASSERT_EQ(render.Display(y, 4, u, v, 2, 0), 0);
        const QImage image = render.Snapshot();
        for (int x = 0; x < 4; ++x) {
            if (rgb565) {
                ASSERT_EQ(image.format(), QImage::Format_RGB16);
                const auto* row = reinterpret_cast<const uint16_t*>(image.constScanLine(1));
                // Each chroma sample covers two columns: x = 2 pairs luma 70 with u 200 and v 30.
                EXPECT_EQ(row[x], YuvConvert::Pixel565(y[4 + x], u[x / 2], v[x / 2])) << x;
            } else {
                uint8_t bgr[3];
                YuvConvert::Pixel24(y[4 + x], u[x / 2], v[x / 2], bgr);
                EXPECT_EQ(image.pixel(x, 1) & 0xFFFFFF, uint32_t(bgr[2] << 16 | bgr[1] << 8 | bgr[0])) << x;
            }
        }
    }
}

} // namespace
