/*
 * Tests the picture class CCxImg and the grid drawn by DrawMotionDetectGrid, pixel by pixel.
 * Pictures are built in memory, saved as PNG in a temporary directory, loaded through LoadFile and
 * then read back directly or drawn into a small target image whose fill shows what was left
 * untouched. The load tests also cover failure, reloading and the sharing of one decoded picture
 * between objects. The grid is turned into text and compared with a stored file, which the same
 * test can write when an environment variable is set.
 */
#include "client/controls/CCxImg.h"

#include "client/controls/DrawMotionDetectGrid.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// A failed save is reported here, but the path is still returned, so the load in the calling test
// then fails too.
QString SavePng(const QTemporaryDir& dir, const QString& name, const QImage& image)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

} // namespace

TEST(CCxImg, PremultipliesAlphaRoundingDown)
{
    QTemporaryDir dir;
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(200, 100, 51, 128)); // 200*128/255 = 100.39 -> 100
    src.setPixel(1, 0, qRgba(255, 255, 255, 0));
    CCxImg img;
    ASSERT_EQ(img.LoadFile(SavePng(dir, "a.png", src)), 1);
    EXPECT_TRUE(img.HasAlpha());
    EXPECT_EQ(img.GetImage().format(), QImage::Format_ARGB32_Premultiplied);
    // Reads the stored pixels from the scan line, because QImage::pixel() would convert
    // premultiplied values back to plain ones and hide the rounding under test.
    const QRgb p0 = reinterpret_cast<const QRgb*>(img.GetImage().constScanLine(0))[0];
    const QRgb p1 = reinterpret_cast<const QRgb*>(img.GetImage().constScanLine(0))[1];
    // Green gives 100 * 128 / 255 = 50.2, so 50, and blue gives 51 * 128 / 255 = 25.6, so 25. Blue
    // is the channel that tells rounding down from rounding to nearest, which would give 26.
    EXPECT_EQ(p0, qRgba(100, 50, 25, 128));
    // With alpha 0 the white colour is multiplied away, leaving all four channels zero.
    EXPECT_EQ(p1, qRgba(0, 0, 0, 0));
}

TEST(CCxImg, FailedLoadIsEmptyAndDrawsNothing)
{
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image at all");
    // Closing flushes the text to disk, so the loader meets a file that exists but does not
    // decode.
    bad.close();
    // Three ways to fail: no such file, a file that is not an image, and no path at all.
    for (const QString& path : {dir.filePath("missing.png"), dir.filePath("bad.png"), QString()}) {
        CCxImg img;
        EXPECT_EQ(img.LoadFile(path), 0);
        EXPECT_EQ(img.GetWidth(), 0);
        EXPECT_EQ(img.GetHeight(), 0);
        QImage target(4, 4, QImage::Format_RGB32);
        target.fill(Qt::white);
        QPainter painter(&target);
        EXPECT_EQ(img.Draw(&painter, 0, 0), 0);
        EXPECT_EQ(img.DrawToRect(&painter, QRect(0, 0, 4, 4)), 0);
        painter.end();
        EXPECT_EQ(target.pixel(1, 1), qRgb(255, 255, 255));
    }
}

TEST(CCxImg, ReloadReleasesThePreviousImage)
{
    QTemporaryDir dir;
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    CCxImg img;
    ASSERT_EQ(img.LoadFile(SavePng(dir, "r.png", red)), 1);
    EXPECT_FALSE(img.HasAlpha());
    // After a failed reload the object is empty; it does not keep the red picture.
    EXPECT_EQ(img.LoadFile(dir.filePath("none.png")), 0);
    EXPECT_FALSE(img.IsLoaded());
}

TEST(CCxImg, TransparentPartsShowTheBackgroundAndStretch)
{
    QTemporaryDir dir;
    QImage src(2, 2, QImage::Format_ARGB32);
    src.fill(qRgba(0, 0, 0, 0));
    src.setPixel(0, 0, qRgba(255, 0, 0, 255));
    CCxImg img;
    ASSERT_EQ(img.LoadFile(SavePng(dir, "t.png", src)), 1);
    QImage target(20, 20, QImage::Format_RGB32);
    target.fill(qRgb(0, 0, 255));
    QPainter painter(&target);
    // Smoothing is switched on so that the test can show both that Draw does not blend with it and
    // that the painter gets the hint back.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    EXPECT_EQ(img.Draw(&painter, 0, 0, 20, 20), 1);
    EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform)); // restored
    painter.end();
    // Stretching 2 x 2 to 20 x 20 makes each source pixel a 10 x 10 block. Red therefore covers 0
    // to 9 both ways, and (9, 9) is its last pixel, where smoothing would mix in the neighbours.
    EXPECT_EQ(target.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(9, 9), qRgb(255, 0, 0)); // hard edge, no blending
    EXPECT_EQ(target.pixel(15, 15), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(15, 2), qRgb(0, 0, 255));
}

TEST(CCxImg, DrawsASourcePartAtItsOwnSize)
{
    QTemporaryDir dir;
    QImage src(4, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 255, 0));
    src.setPixel(2, 0, qRgb(0, 0, 255));
    src.setPixel(3, 0, qRgb(9, 9, 9));
    CCxImg img;
    ASSERT_EQ(img.LoadFile(SavePng(dir, "s.png", src)), 1);
    QImage target(4, 1, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    // Takes source columns 1 and 2, green and blue. The sizes of -1 in the call below mean the
    // part's own size, so target column 2 must stay white.
    const QRect part(1, 0, 2, 1);
    EXPECT_EQ(img.Draw(&painter, 0, 0, -1, -1, &part), 1);
    painter.end();
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(2, 0), qRgb(255, 255, 255));
}

TEST(CCxImg, LiveCountFollowsObjects)
{
    // Compared with the count at the start, not with zero, so objects alive elsewhere do not
    // disturb the test.
    const int before = CCxImg::GetLiveCount();
    {
        CCxImg a;
        CCxImg b;
        EXPECT_EQ(CCxImg::GetLiveCount(), before + 2);
    }
    EXPECT_EQ(CCxImg::GetLiveCount(), before);
}

// The grid over (3, 2)-(47, 38) of a 50 x 40 white image: cells 4 x 4 with
// remainder 0, drawn 2 pixels wide. Compared against golden/motion_grid.txt
// ('#' grid colour, '.' untouched).
TEST(DrawMotionDetectGrid, MatchesGoldenPixels)
{
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPen before(Qt::green);
    // Green differs from the grid colour, so a pen left changed by the drawing would be noticed.
    painter.setPen(before);
    DrawMotionDetectGrid(&painter, 3, 2, 47, 38);
    EXPECT_EQ(painter.pen().color(), before.color());
    painter.end();

    // One character for each pixel and one line for each row: 40 lines of 50 characters. A colour
    // that is neither white nor the grid's becomes '?', which makes blended edges visible in the
    // text.
    QString actual;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(255, 255, 255))
                actual += '.';
            else if (p == qRgb(0x6A, 0x5A, 0xCD))
                actual += '#';
            else
                actual += '?';
        }
        actual += '\n';
    }
    // ZUQ_GOLDEN_DIR must be defined as a string literal, since it is joined to the file name at
    // compile time.
    QFile golden(QStringLiteral(ZUQ_GOLDEN_DIR "/motion_grid.txt"));
    // With the variable set, the test writes the current drawing as the new expected file and
    // returns without comparing anything.
    if (qEnvironmentVariableIsSet("ZUQ_WRITE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(actual.toLatin1());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(actual, QString::fromLatin1(golden.readAll())) << actual.toStdString();
}

// A null painter is ignored; an empty or inverted rectangle draws nothing
// and leaves the painter's pen as it was.
TEST(DrawMotionDetectGrid, NullPainterAndEmptyRectAreHarmless)
{
    DrawMotionDetectGrid(nullptr, 0, 0, 100, 100);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPen before(Qt::green);
    painter.setPen(before);
    // The first rectangle has no width or height; the second has its right and bottom before its
    // left and top.
    DrawMotionDetectGrid(&painter, 5, 5, 5, 5);
    DrawMotionDetectGrid(&painter, 8, 8, 2, 2);
    EXPECT_EQ(painter.pen().color(), before.color());
    painter.end();
    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    // Compares whole images, so one stray pixel anywhere fails the test.
    EXPECT_EQ(image, white);
}

TEST(CCxImg, ASharedPictureIsReadAgainOnceItsFileChanges)
{
    QTemporaryDir dir;
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = SavePng(dir, "skin.png", red);
    CCxImg first, second;
    ASSERT_EQ(first.LoadFile(path), 1);
    ASSERT_EQ(second.LoadFile(path), 1);
    // Equal addresses prove that both objects use one pixel buffer. constBits() is needed, as
    // bits() would detach a shared image and give each its own copy.
    EXPECT_EQ(first.GetImage().constBits(), second.GetImage().constBits()) << "one decoded picture, shared";
    // A theme file rewritten with another picture is read anew.
    QImage blue(8, 3, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // Writes to the same path, but with a different size as well as colour, so a stale picture
    // would show in either check.
    SavePng(dir, "skin.png", blue);
    CCxImg third;
    ASSERT_EQ(third.LoadFile(path), 1);
    EXPECT_EQ(QSize(8, 3), third.GetImage().size());
    EXPECT_EQ(qRgb(0, 0, 255), third.GetImage().pixel(0, 0));
    EXPECT_EQ(QSize(4, 2), first.GetImage().size()) << "a loaded picture stays as it was";
    // A file that went reads as missing.
    ASSERT_TRUE(QFile::remove(path));
    CCxImg fourth;
    // The picture decoded earlier from this path must not be handed out once the file is gone.
    EXPECT_EQ(fourth.LoadFile(path), 0);
}
