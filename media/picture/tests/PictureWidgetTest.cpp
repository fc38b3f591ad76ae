#include "CPictureRenderer.h"
#include "YuvConvert.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <vector>

namespace {

// Pixels of one colour inside a rectangle of the grabbed window.
int CountColour(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return n;
}

// A uniform dark picture painted into a host window: the picture fills
// the window, and the overlay lines show over it only when they have text
// (line 1 red at its position, line 2 white at (20, 10) when valid).
TEST(PictureSurface, PaintsThePictureAndTheOverlayLinesIntoTheHost)
{
    QWidget host;
    host.resize(240, 120);
    host.show();
    CPictureRenderer render(false, PictureHost::BoundWidget);
    render.SetWindow(&host);
    ASSERT_NE(render.Surface(), nullptr);
    ASSERT_EQ(render.Create(8, 4), 0);
    std::vector<uint8_t> y(8 * 4, 60), uv(4 * 2, 128);
    ASSERT_EQ(render.Display(y.data(), 8, uv.data(), uv.data(), 4, 0), 0);
    uint8_t bgr[3];
    YuvConvert::Pixel24(60, 128, 128, bgr);
    const QRgb grey = qRgb(bgr[2], bgr[1], bgr[0]);
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);

    QImage shot = host.grab().toImage();
    EXPECT_EQ(CountColour(shot, host.rect(), grey), 240 * 120);

    render.SetOverlayText("12:00:00\nCH1", 20, 60);
    render.SetVerdictText("WaterMark: Valid", true);
    shot = host.grab().toImage();
    EXPECT_GT(CountColour(shot, QRect(20, 60, 120, 40), red), 0);        // line 1, both parts
    EXPECT_EQ(CountColour(shot, QRect(0, 0, 240, 58), red), 0);          // nothing red above it
    EXPECT_GT(CountColour(shot, QRect(20, 10, 200, 30), white), 0);      // line 2
    EXPECT_EQ(CountColour(shot, QRect(150, 60, 90, 60), grey), 90 * 60); // the picture elsewhere

    render.SetVerdictText("WaterMark: UnValid", false);
    shot = host.grab().toImage();
    EXPECT_EQ(CountColour(shot, host.rect(), white), 0);
    EXPECT_GT(CountColour(shot, QRect(20, 10, 200, 30), red), 0);
}

// The player library's renderer converts pictures before it has a window;
// the recorded-file decoder's refuses them.
TEST(PictureSurface, OnlyABoundWidgetRendererNeedsAWindow)
{
    std::vector<uint8_t> y(4 * 2, 100), uv(2, 128);
    CPictureRenderer player(false, PictureHost::WidgetOrNativeWindow);
    CPictureRenderer channel(false, PictureHost::BoundWidget);
    for (CPictureRenderer* r : {&player, &channel})
        ASSERT_EQ(r->Create(4, 2), 0);
    EXPECT_EQ(player.Display(y.data(), 4, uv.data(), uv.data(), 2, 0), 0);
    EXPECT_EQ(channel.Display(y.data(), 4, uv.data(), uv.data(), 2, 0), -1);
    EXPECT_EQ(player.CreateCount(), 1);
}

} // namespace
