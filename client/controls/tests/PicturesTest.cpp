/*
 * Checks three picture controls by painting them into an image and reading single pixels back.
 * Solid-colour PNG files written to a temporary directory serve as input, so one pixel is enough
 * to tell image, background, selection and recorded area apart. For the motion grid, synthetic
 * mouse events drive press, move and release; the resulting rows and columns are compared first,
 * then the painted cells. Sizes are set before painting or dragging because the expected positions
 * follow from them.
 */
#include "client/controls/CLogoStatic.h"
#include "client/controls/CStPicture.h"
#include "client/controls/CStPictureEx.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// PNG is lossless, so pixels can be compared exactly. A name used again overwrites the earlier
// file.
QString SaveColour(const QTemporaryDir& dir, const QString& name, QColor colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// The target starts black, so a spot the widget leaves unpainted matches none of the colours
// expected here.
template <typename W>
QImage Render(W& widget)
{
    QImage target(widget.size(), QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    widget.PaintTo(&painter);
    painter.end();
    return target;
}

// sendEvent delivers before it returns, so callers can read the widget's state straight away, and
// the event may live on the stack.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

TEST(CStPicture, EmptyIsLightBlueAndAnImageFillsTheControl)
{
    QTemporaryDir dir;
    CStPicture picture;
    picture.resize(30, 20);
    EXPECT_EQ(Render(picture).pixel(3, 3), qRgb(0xBF, 0xDB, 0xFF));
    EXPECT_EQ(picture.SetImage(dir.filePath("none.png")), 0);
    EXPECT_EQ(picture.GetImageWidth(), 0);
    EXPECT_EQ(picture.SetImage(SaveColour(dir, "g.png", Qt::green, QSize(3, 2))), 1);
    EXPECT_EQ(picture.GetImageWidth(), 3);
    EXPECT_EQ(picture.GetImageHeight(), 2);
    // The 3 x 2 image is stretched over 30 x 20, so its colour must reach the last pixel.
    EXPECT_EQ(Render(picture).pixel(29, 19), qRgb(0, 255, 0));
}

TEST(CLogoStatic, LogoSizeTable)
{
    // Logos are scaled to a height of 50 with the width in proportion: 60 x 30 gives 100, and 7 x
    // 3 gives 116.67, cut to 116. 100 x 20 would give 250 and is held to 160.
    struct Case {
        QSize image;
        QSize logo;
    } cases[] = {{{100, 20}, {160, 50}}, {{60, 30}, {100, 50}}, {{50, 50}, {50, 50}}, {{7, 3}, {116, 50}}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        CLogoStatic logo;
        logo.resize(200, 80);
        // With no image loaded the size is 1 x 1, not empty.
        EXPECT_EQ(logo.GetLogoSize(), QSize(1, 1));
        ASSERT_EQ(logo.Logo().LoadFile(SaveColour(dir, "l.png", Qt::red, c.image)), 1);
        logo.UpdateLogoSize();
        EXPECT_EQ(logo.GetLogoSize(), c.logo) << c.image.width() << "x" << c.image.height();
    }
}

TEST(CLogoStatic, PaintsBackgroundAndCentredLogo)
{
    QTemporaryDir dir;
    CLogoStatic logo;
    logo.resize(200, 80);
    EXPECT_EQ(Render(logo).pixel(100, 40), qRgb(0xF2, 0xF0, 0xE5));
    logo.Logo().LoadFile(SaveColour(dir, "l.png", Qt::red, QSize(60, 30)));
    // No UpdateLogoSize call comes before this, so painting has to pick up the new image's size by
    // itself.
    const QImage out = Render(logo);
    EXPECT_EQ(out.pixel(100, 40), qRgb(255, 0, 0));
    // The 100 x 50 logo leaves 50 pixels at each side and 15 above and below, so it spans x 50 to
    // 149 and y 15 to 64. The pixels checked lie just inside and just outside.
    EXPECT_EQ(out.pixel(51, 40), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(49, 40), qRgb(0xF2, 0xF0, 0xE5));
    EXPECT_EQ(out.pixel(100, 14), qRgb(0xF2, 0xF0, 0xE5));
}

class MotionPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // That makes 11 columns and 9 rows. The outer ring cannot be selected, which leaves
        // columns 1 to 9 and rows 1 to 7.
        picture.resize(110, 90); // cells of 10 x 10
        ASSERT_EQ(picture.SetImage(SaveColour(dir, "w.png", Qt::white, QSize(11, 9))), 1);
        picture.SetGridFlag(true);
        picture.ShowSelection();
    }
    void Drag(QPoint from, QPoint to)
    {
        SendMouse(&picture, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // As in real Qt events, a move names no button of its own and reports the left one as
        // held; the release reports none held.
        SendMouse(&picture, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(&picture, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    QTemporaryDir dir;
    CStPictureEx picture;
};

TEST_F(MotionPicture, DragBeyondTheGridSelectsTheWholeInnerArea)
{
    // The end point lies in column 10, row 8, and is pulled back to column 9, row 7.
    Drag(QPoint(12, 12), QPoint(109, 89));
    ASSERT_TRUE(picture.HasUserSelection());
    EXPECT_EQ(picture.GetLeftColumn(), 1);
    EXPECT_EQ(picture.GetTopRow(), 1);
    EXPECT_EQ(picture.GetRightColumn(), 9);
    EXPECT_EQ(picture.GetBottomRow(), 7);
    const QImage out = Render(picture);
    EXPECT_EQ(out.pixel(15, 15), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(95, 75), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(105, 85), qRgb(255, 255, 255));
}

TEST_F(MotionPicture, SnappingTable)
{
    struct Case {
        QPoint from, to;
        // A coordinate p falls in cell (p - 1) / 10: 20 gives 1 and 21 gives 2. Corners are then
        // ordered and clamped.
        int top, left, bottom, right;
    } cases[] = {
        {{25, 35}, {25, 35}, 3, 2, 3, 2}, // a click selects its cell
        {{20, 30}, {40, 50}, 2, 1, 4, 3}, // boundaries belong to the cell before
        {{45, 55}, {21, 31}, 3, 2, 5, 4}, // reversed drag is ordered
        {{55, 45}, {5, 5}, 1, 1, 4, 5},   // into the outer ring is clamped
    };
    // The picture is shared by the cases, so each drag must replace the selection left by the one
    // before.
    for (const Case& c : cases) {
        Drag(c.from, c.to);
        EXPECT_EQ(picture.GetTopRow(), c.top) << c.from.x() << "," << c.from.y();
        EXPECT_EQ(picture.GetLeftColumn(), c.left);
        EXPECT_EQ(picture.GetBottomRow(), c.bottom);
        EXPECT_EQ(picture.GetRightColumn(), c.right);
    }
}

TEST_F(MotionPicture, ReleaseOutsideEndsThePressWithoutSelecting)
{
    // Both ends lie in row 0, part of the outer ring.
    Drag(QPoint(2, 2), QPoint(108, 2));
    EXPECT_FALSE(picture.HasUserSelection());
    EXPECT_FALSE(picture.IsPressed());
}

TEST_F(MotionPicture, AreaRecordIsFilledGreen)
{
    // One value for each row; bit 10 - c stands for column c.
    uint32_t area[kMotionAreaValues] = {};
    area[2] = 0b00011100000; // columns 10-7=3 to 10-5=5
    area[4] = 1;             // column 10, ignored for the columns
    picture.SetAreaRecord(area);
    const QImage out = Render(picture);
    EXPECT_EQ(out.pixel(35, 25), qRgb(0, 255, 0)); // column 3, row 2
    // Row 4 has no bit for column 5, yet the cell is filled: the record is drawn as one rectangle,
    // with the columns taken from row 2 and row 4 setting its bottom.
    EXPECT_EQ(out.pixel(55, 45), qRgb(0, 255, 0)); // column 5, row 4
    EXPECT_EQ(out.pixel(65, 45), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(25, 25), qRgb(255, 255, 255));
    picture.ClearSelection();
    // Clearing hides the area for a single painting, and each Render is one, so the order of these
    // two checks matters.
    EXPECT_EQ(Render(picture).pixel(35, 25), qRgb(255, 255, 255)); // once
    EXPECT_EQ(Render(picture).pixel(35, 25), qRgb(0, 255, 0));
}

TEST_F(MotionPicture, NoGridFlagDrawsOnlyTheImage)
{
    picture.SetGridFlag(false);
    Drag(QPoint(12, 12), QPoint(50, 50));
    const QImage out = Render(picture);
    // With the flag on, this cell would be inside the dragged selection; the next pixel lies where
    // cell borders meet.
    EXPECT_EQ(out.pixel(15, 15), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(10, 50), qRgb(255, 255, 255));
}
