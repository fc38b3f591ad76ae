/*
 * Tests three button classes by painting them into images and by sending them mouse events made by
 * hand. The picture tests write one-colour PNG files to a temporary directory, so a single painted
 * pixel tells which picture the button chose. The key tests collect KeyHeld signals in a vector
 * and check that a press is followed by exactly one release, whether the mouse goes up outside the
 * key or the key is hidden or disabled first. The icon test loads a good file and then a missing
 * one into the same button.
 */
#include "client/controls/CCxButton.h"
#include "client/controls/CCxPTZButton.h"
#include "client/controls/CXTButtonEx.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// PNG keeps the pixels exactly, so a test may compare the painted colour for equality. The default
// 40 x 20 size is also what the button is expected to take from its picture.
QString SaveColour(const QTemporaryDir& dir, const QString& name, QColor colour, QSize size = QSize(40, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Samples the middle column at row 2, close to the top edge, so the button must be at least three
// pixels high. The white fill makes an unpainted button differ from the red and blue pictures.
QRgb CentreOf(const CCxButton& button)
{
    QImage target(button.size(), QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    button.PaintTo(&painter);
    painter.end();
    return target.pixel(button.width() / 2, 2);
}

// The held argument is the button state after the event: a press passes the left button, its
// release passes none. sendEvent runs the handler before it returns, so results can be checked at
// once.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

struct KeyChange {
    int id;
    bool pressed;
};

} // namespace

TEST(CCxButton, OneImageShowsInEveryStateAndTwoSplitHoverAndPressed)
{
    QTemporaryDir dir;
    const QString red = SaveColour(dir, "red.png", Qt::red);
    const QString blue = SaveColour(dir, "blue.png", Qt::blue);

    CCxButton one;
    one.move(7, 9);
    EXPECT_EQ(one.SetImage(red), 1);
    EXPECT_EQ(one.GetImageFile(), red);
    EXPECT_EQ(one.size(), QSize(40, 20));
    // Loading the picture resizes the button to 40 x 20 but must not move it.
    EXPECT_EQ(one.pos(), QPoint(7, 9));
    EXPECT_EQ(CentreOf(one), qRgb(255, 0, 0));
    one.setDown(true);
    EXPECT_EQ(one.CurrentImageIndex(), CCxButton::kPressed);
    EXPECT_EQ(CentreOf(one), qRgb(255, 0, 0));
    one.setDown(false);
    one.setEnabled(false);
    EXPECT_EQ(one.CurrentImageIndex(), CCxButton::kDisabled);
    EXPECT_EQ(CentreOf(one), qRgb(255, 0, 0));

    CCxButton two;
    // SetImages returns the number of pictures loaded; the second one serves both the pressed and
    // the hover state.
    EXPECT_EQ(two.SetImages(red, blue), 2);
    EXPECT_EQ(CentreOf(two), qRgb(255, 0, 0));
    two.setDown(true);
    EXPECT_EQ(CentreOf(two), qRgb(0, 0, 255));
    two.setDown(false);
    // Forced hover gives the hover picture with no mouse event at all.
    two.SetForcedHover(true);
    EXPECT_EQ(two.CurrentImageIndex(), CCxButton::kHover);
    EXPECT_EQ(CentreOf(two), qRgb(0, 0, 255));
}

TEST(CCxButton, HoverFollowsTheMouseOnlyWithTheButtonUp)
{
    QTemporaryDir dir;
    CCxButton button;
    button.SetImages(SaveColour(dir, "a.png", Qt::red), SaveColour(dir, "b.png", Qt::blue));
    SendMouse(&button, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(button.IsHovered());
    // The point x = 500 lies far outside the 40 pixel wide button, yet hover stays while the left
    // button is held. The same point with no button held ends it.
    SendMouse(&button, QEvent::MouseMove, QPoint(500, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(button.IsHovered());
    SendMouse(&button, QEvent::MouseMove, QPoint(500, 5), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(button.IsHovered());
}

TEST(CCxButton, CentredCaption)
{
    QTemporaryDir dir;
    CCxButton button;
    button.SetImage(SaveColour(dir, "w.png", Qt::white, QSize(120, 30)));
    button.SetText(QStringLiteral("MMMM"));
    // An offset of -1 asks for a centred caption, here expected around x = 120 / 2 = 60.
    button.SetTextOffset(-1);
    QImage target(button.size(), QImage::Format_RGB32);
    QPainter painter(&target);
    button.PaintTo(&painter);
    painter.end();
    // The bounds start inverted, so with no dark pixel maxX stays -1 and the assertion below stops
    // the test before a meaningless centre is computed.
    int minX = target.width(), maxX = -1;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            if (qGray(target.pixel(x, y)) < 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX) / 2.0, 60.0, 3.0);
}

TEST(CCxPTZButton, PressAndReleaseReportTheControlId)
{
    CCxPTZButton button;
    button.resize(30, 30);
    button.SetDlgCtrlID(1234);
    std::vector<KeyChange> got;
    QObject::connect(&button, &CCxPTZButton::KeyHeld, [&got](int id, bool pressed) { got.push_back({id, pressed}); });
    SendMouse(&button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    // Must be an ASSERT: reading got[0] from an empty vector would be undefined.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 1234);
    EXPECT_TRUE(got[0].pressed);
    // Released outside the key: the release still reaches the owner.
    SendMouse(&button, QEvent::MouseButtonRelease, QPoint(300, 300), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].id, 1234);
    EXPECT_FALSE(got[1].pressed);
    EXPECT_FALSE(button.isDown());
    // A stray release sends nothing more.
    SendMouse(&button, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(got.size(), 2u);
}

TEST(CCxPTZButton, HidingOrDisablingAHeldKeyReleasesItOnce)
{
    // Way 0 hides the held key and way 1 disables it; both must report the release themselves.
    for (int way = 0; way < 2; ++way) {
        QWidget parent;
        auto* button = new CCxPTZButton(&parent);
        button->resize(30, 30);
        // The parent has to be shown, since hiding a child that was never visible would not take
        // it off the screen.
        parent.show();
        std::vector<KeyChange> got;
        QObject::connect(button, &CCxPTZButton::KeyHeld, [&got](int id, bool pressed) {
            got.push_back({id, pressed});
        });
        SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        if (way == 0)
            button->hide();
        else
            button->setEnabled(false);
        // The real release arrives after the key has already reported one. The count must stay at
        // two: one press and one release.
        SendMouse(button, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
        ASSERT_EQ(got.size(), 2u) << way;
        EXPECT_FALSE(got[1].pressed);
        EXPECT_FALSE(button->IsHeld());
        EXPECT_FALSE(button->isDown());
    }
}

TEST(CXTButtonEx, IconFromFile)
{
    QTemporaryDir dir;
    CXTButtonEx button;
    // SetIconFile answers 0 for success and 1 for failure, unlike SetImage above, which answers 1
    // when its picture loads.
    EXPECT_EQ(button.SetIconFile(QSize(16, 16), SaveColour(dir, "i.png", Qt::green, QSize(16, 16))), 0);
    EXPECT_TRUE(button.HasIcon());
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    // A failed load also drops the icon set before.
    EXPECT_EQ(button.SetIconFile(QSize(16, 16), dir.filePath("none.ico")), 1);
    EXPECT_FALSE(button.HasIcon());
}
