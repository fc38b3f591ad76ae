/*
 * Checks GIF parsing and picture playback on small images built in memory. One two-frame GIF feeds
 * both the block walker, checked for sizes, delays and disposal, and the widget, which is stepped
 * by hand and read back from its offscreen image. Still pictures take another branch, where Draw
 * answers 1 and nothing animates. The last test reuses one widget for a run of damaged inputs, so
 * each load starts from whatever the one before left.
 */
#include "client/controls/CPictureEx.h"
#include "client/controls/GifBlocks.h"
#include "client/controls/tests/GifWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The values are x, y, width, height, colour index, delay in hundredths of a second and disposal.
const std::vector<GifTestFrame> kTwoFrames = {
    {0, 0, 4, 4, 1, 10, 0}, // red square, 100 ms
    {2, 2, 2, 2, 3, 2, 2},  // blue corner, short delay, restore to background
};

} // namespace

TEST(GifBlocks, WalksFramesWithDelayAndDisposal)
{
    const QByteArray gif = MakeTestGif(4, 4, kTwoFrames);
    GifLayout layout;
    ASSERT_TRUE(ParseGifBlocks(reinterpret_cast<const uint8_t*>(gif.constData()), gif.size(), &layout));
    EXPECT_TRUE(layout.complete);
    EXPECT_EQ(layout.screenWidth, 4);
    // 6 bytes of signature and 7 of screen descriptor, then a table of 4 colours at 3 bytes each.
    EXPECT_EQ(layout.headerBytes, 13u + 12u);
    ASSERT_EQ(layout.images.size(), 2u);
    EXPECT_EQ(layout.images[1].x, 2);
    EXPECT_EQ(layout.images[1].width, 2);
    EXPECT_EQ(layout.images[1].delay, 2);
    EXPECT_EQ(layout.images[1].disposal, 2);
}

TEST(GifBlocks, EveryTruncationIsBounded)
{
    const QByteArray gif = MakeTestGif(4, 4, kTwoFrames);
    // The longest cut lacks just the final byte, so both images may be found there and the layout
    // must still not count as complete.
    for (int cut = 0; cut < gif.size(); ++cut) {
        GifLayout layout;
        ParseGifBlocks(reinterpret_cast<const uint8_t*>(gif.constData()), static_cast<size_t>(cut), &layout);
        EXPECT_FALSE(layout.complete) << cut;
        for (const GifImageBlocks& image : layout.images)
            EXPECT_LE(image.end, static_cast<size_t>(cut));
    }
}

TEST(CPictureEx, AnimatedGifPlaysFramesOnTheTimer)
{
    CPictureEx picture;
    ASSERT_EQ(picture.LoadData(MakeTestGif(4, 4, kTwoFrames)), 1);
    EXPECT_TRUE(picture.IsGif());
    EXPECT_EQ(picture.GetFrameCount(), 2);
    EXPECT_EQ(picture.size(), QSize(4, 4));
    EXPECT_EQ(picture.FrameDurationMs(0), 100);
    // The stored delay of 2 would be 20 ms; such short delays play as 100 ms.
    EXPECT_EQ(picture.FrameDurationMs(1), 100); // below 5 hundredths
    // 0 is also the answer with nothing loaded, so IsAnimating has to tell the two apart.
    EXPECT_EQ(picture.Draw(), 0);
    EXPECT_TRUE(picture.IsAnimating());
    EXPECT_EQ(picture.GetOffscreen().pixel(0, 0), qRgb(255, 0, 0));
    picture.AdvanceFrame();
    EXPECT_EQ(picture.GetCurrentFrame(), 1);
    EXPECT_EQ(picture.GetOffscreen().pixel(3, 3), qRgb(0, 0, 255));
    // Frame 1 covers only pixels 2 to 3 each way, so the red of frame 0 must survive around it.
    EXPECT_EQ(picture.GetOffscreen().pixel(0, 0), qRgb(255, 0, 0));
    picture.AdvanceFrame(); // frame 1 disposes to white, loop restarts on white
    EXPECT_EQ(picture.GetCurrentFrame(), 0);
    EXPECT_EQ(picture.GetOffscreen().pixel(3, 3), qRgb(255, 0, 0));
    picture.Stop();
    EXPECT_FALSE(picture.IsAnimating());
}

TEST(CPictureEx, SingleImagesAreStillPictures)
{
    CPictureEx gif;
    ASSERT_EQ(gif.LoadData(MakeTestGif(3, 2, {{0, 0, 3, 2, 2, -1, 0}})), 1);
    // A GIF with one image counts 0 frames, not 1.
    EXPECT_EQ(gif.GetFrameCount(), 0);
    EXPECT_EQ(gif.Draw(), 1);
    EXPECT_FALSE(gif.IsAnimating());
    EXPECT_EQ(gif.GetOffscreen().pixel(1, 1), qRgb(0, 255, 0));

    QImage jpeg(17, 9, QImage::Format_RGB32);
    jpeg.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(jpeg.save(&buffer, "JPEG"));
    QTemporaryDir dir;
    QFile file(dir.filePath("p.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes; LoadFile opens the file by name and could otherwise read
    // it short.
    file.close();
    CPictureEx still;
    // Loading resizes the widget to the image but must leave its position alone.
    still.move(5, 6);
    ASSERT_EQ(still.LoadFile(file.fileName()), 1);
    EXPECT_FALSE(still.IsGif());
    EXPECT_EQ(still.size(), QSize(17, 9));
    EXPECT_EQ(still.pos(), QPoint(5, 6));
    EXPECT_EQ(still.Draw(), 1);
}

TEST(CPictureEx, BadDataFailsWithoutCrashing)
{
    CPictureEx picture;
    EXPECT_EQ(picture.LoadFile(QStringLiteral("/nonexistent/x.gif")), 0);
    EXPECT_EQ(picture.Draw(), 0);
    EXPECT_EQ(picture.LoadData(QByteArray("GIF89a")), 0);
    EXPECT_EQ(picture.LoadData(QByteArray("garbage")), 0);
    // Height 0 logical screen.
    EXPECT_EQ(picture.LoadData(MakeTestGif(4, 0, kTwoFrames)), 0);
    // Every truncation of an animated GIF.
    const QByteArray gif = MakeTestGif(4, 4, kTwoFrames);
    for (int cut = 0; cut < gif.size(); ++cut) {
        const int loaded = picture.LoadData(gif.left(cut));
        if (loaded)
            picture.Draw();
        // Called after failed loads too: stepping must cope with having no frames.
        picture.AdvanceFrame();
    }
    // Frame data overwritten with noise.
    QByteArray noisy = gif;
    // Starts beyond the 25 bytes of header and colour table, so the damage hits the blocks that
    // follow. Loading may succeed or fail; either is accepted.
    for (int i = 30; i < noisy.size(); i += 3)
        noisy[i] = static_cast<char>(0xA5 ^ i);
    if (picture.LoadData(noisy))
        picture.Draw();
    picture.UnLoad();
    EXPECT_EQ(picture.Draw(), 0);
}
