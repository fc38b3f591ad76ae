#include "media/picture/CPictureRenderer.h"
#include "media/picture/CPictureWidget.h"
#include "media/video/YuvConvert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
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

// Counts the queued calls that reach an object.
class CQueuedCalls : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::MetaCall ? 1 : 0;
        return false;
    }
};

QImage Uniform(QSize size, QRgb colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Before the first picture a widget shows black, or nothing (the window's
// own painting), as it was asked; a posted picture then fills the window
// whatever its size, and a picture taken away leaves black.
TEST(PictureWidget, ShowsBlackOrNothingBeforeTheFirstPictureAndThenFillsTheWindow)
{
    const QRgb window = qRgb(0, 128, 0), picture = qRgb(200, 30, 40);
    for (CPictureWidget::Empty empty : {CPictureWidget::Empty::Black, CPictureWidget::Empty::Hidden}) {
        SCOPED_TRACE(int(empty));
        QWidget host;
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(window));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.resize(160, 90);
        host.show();
        auto feed = std::make_shared<CPictureFeed>();
        auto* widget = new CPictureWidget(&host, feed, empty);
        QCoreApplication::processEvents();
        const bool black = empty == CPictureWidget::Empty::Black;
        EXPECT_EQ(widget->isVisible(), black);
        QImage shot = host.grab().toImage();
        EXPECT_EQ(CountColour(shot, host.rect(), black ? qRgb(0, 0, 0) : window), 160 * 90);

        {
            std::lock_guard lock(feed->mutex);
            feed->picture = Uniform(QSize(7, 3), picture);
            feed->widget->PostPicture();
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget->isVisible());
        EXPECT_EQ(widget->geometry(), host.rect());
        shot = host.grab().toImage();
        EXPECT_EQ(CountColour(shot, host.rect(), picture), 160 * 90);

        {
            std::lock_guard lock(feed->mutex);
            feed->picture = QImage();
        }
        shot = host.grab().toImage();
        EXPECT_EQ(CountColour(shot, host.rect(), qRgb(0, 0, 0)), 160 * 90);
    }
}

// The widget follows its window's size and tells the feed the size to
// convert pictures to: the window's in device pixels while it is in sight,
// none while it is hidden.
TEST(PictureWidget, FollowsTheWindowAndPublishesTheSizeToConvertTo)
{
    QWidget top;
    top.resize(400, 300);
    auto* host = new QWidget(&top);
    host->setGeometry(0, 0, 200, 100);
    auto feed = std::make_shared<CPictureFeed>();
    auto* widget = new CPictureWidget(host, feed, CPictureWidget::Empty::Hidden);
    const auto target = [&] {
        std::lock_guard lock(feed->mutex);
        return feed->target;
    };
    EXPECT_FALSE(target().isValid()) << "window not shown yet";
    top.show();
    const qreal ratio = widget->devicePixelRatioF();
    const auto pixels = [ratio](int w, int h) { return QSize(qRound(w * ratio), qRound(h * ratio)); };
    EXPECT_EQ(target(), pixels(200, 100));
    host->resize(320, 240);
    EXPECT_EQ(widget->geometry(), QRect(0, 0, 320, 240));
    EXPECT_EQ(target(), pixels(320, 240));
    host->hide();
    EXPECT_FALSE(target().isValid());
    host->show();
    EXPECT_EQ(target(), pixels(320, 240));
}

// An odd width is published one column wider (pictures are converted to
// even widths), and a picture of that width is painted without its last
// column; any other picture is still scaled to fill the window. In device
// pixels, whatever the screen's ratio.
TEST(PictureWidget, AnOddWidthTakesPicturesOneColumnWiderAndLeavesThatColumnOut)
{
    const QRgb body = qRgb(200, 30, 40), edge = qRgb(10, 220, 30);
    struct Case {
        int width;
        int pictureExtra; // the picture's width beyond the window's, in device pixels
        bool edgeShows;
    };
    const Case cases[] = {
        {161, 1, false}, // odd: converted one wider, the extra column left out
        {160, 1, true},  // even: a wider picture is scaled, its last column shows
        {161, 3, true},  // odd, but not the converted width: scaled
        {161, 0, true},  // the window's own width: a plain copy, whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.pictureExtra);
        QWidget host;
        host.resize(c.width, 90);
        host.show();
        auto feed = std::make_shared<CPictureFeed>();
        auto* widget = new CPictureWidget(&host, feed, CPictureWidget::Empty::Black);
        const qreal ratio = widget->devicePixelRatioF();
        const QSize pixels(qRound(c.width * ratio), qRound(90 * ratio));
        QSize target;
        {
            std::lock_guard lock(feed->mutex);
            target = feed->target;
        }
        EXPECT_EQ(target, QSize(pixels.width() + pixels.width() % 2, pixels.height()));
        QImage picture = Uniform(QSize(pixels.width() + c.pictureExtra, pixels.height()), body);
        {
            QPainter painter(&picture);
            painter.fillRect(QRect(picture.width() - 1, 0, 1, picture.height()), QColor(edge));
        }
        {
            std::lock_guard lock(feed->mutex);
            feed->picture = picture;
        }
        const QImage shot = host.grab().toImage();
        EXPECT_EQ(CountColour(shot, QRect(QPoint(), shot.size()), edge) > 0, c.edgeShows);
        EXPECT_GT(CountColour(shot, QRect(QPoint(), shot.size()), body), shot.width() * shot.height() * 9 / 10);
    }
}

// Repaints asked for from many widgets at moments of their own come in
// passes at least 10 ms apart (one paint and flush for several pictures)
// rather than one each, while one asked for after a quiet moment is
// painted at once; every widget still ends showing its latest picture.
TEST(PictureWidget, RepaintsComeInPassesAtLeastTenMillisecondsApart)
{
    constexpr int kWidgets = 4, kPictures = 40;
    QWidget top;
    top.resize(4 * 40, 30);
    std::vector<std::shared_ptr<CPictureFeed>> feeds;
    for (int i = 0; i < kWidgets; ++i) {
        auto* host = new QWidget(&top);
        host->setGeometry(i * 40, 0, 40, 30);
        feeds.push_back(std::make_shared<CPictureFeed>());
        new CPictureWidget(host, feeds.back(), CPictureWidget::Empty::Black);
    }
    top.show();
    // The top window's paint passes.
    class CPasses : public QObject {
    public:
        int count = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::UpdateRequest ? 1 : 0;
            return false;
        }
    } passes;
    const auto post = [&](int widget, QRgb colour) {
        std::lock_guard lock(feeds[widget]->mutex);
        feeds[widget]->picture = Uniform(QSize(40, 30), colour);
        feeds[widget]->widget->PostPicture();
    };
    const auto pump = [](int ms) {
        QElapsedTimer waited;
        waited.start();
        do {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        } while (waited.elapsed() < ms);
    };
    pump(50);
    top.installEventFilter(&passes);

    // After a quiet moment: painted in the next turn of the loop.
    post(0, qRgb(1, 2, 3));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(passes.count, 1);

    // Pictures a millisecond apart, round the widgets: a pass each 10 ms at
    // most, not one a picture.
    passes.count = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kPictures; ++i) {
        post(i % kWidgets, qRgb(10 + i, 0, 0));
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    pump(50);
    top.removeEventFilter(&passes);
    EXPECT_GE(passes.count, 1);
    EXPECT_LE(passes.count, clock.elapsed() / 10 + 2) << "in " << clock.elapsed() << " ms";
    const QImage shot = top.grab().toImage();
    for (int i = 0; i < kWidgets; ++i)
        EXPECT_EQ(CountColour(shot, QRect(i * 40, 0, 40, 30), qRgb(10 + kPictures - kWidgets + i, 0, 0)), 40 * 30) << i;
}

// Pictures posted from a decoding thread faster than the user-interface
// thread runs gather into one queued repaint; once it has run, the next
// picture posts again.
TEST(PictureWidget, PicturesFromAnotherThreadShareOneQueuedRepaint)
{
    QWidget host;
    host.resize(64, 48);
    host.show();
    auto feed = std::make_shared<CPictureFeed>();
    auto* widget = new CPictureWidget(&host, feed, CPictureWidget::Empty::Hidden);
    CQueuedCalls calls;
    widget->installEventFilter(&calls);
    const auto post = [feed](int pictures) {
        for (int i = 0; i < pictures; ++i) {
            std::lock_guard lock(feed->mutex);
            feed->picture = Uniform(QSize(4, 4), qRgb(i, 0, 0));
            if (feed->widget)
                feed->widget->PostPicture();
        }
    };
    std::thread decoder(post, 50);
    decoder.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(widget->isVisible());
    std::thread(post, 3).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.count, 2);
}

// A widget whose window is out of sight (a page not shown) gets no queued
// repaint for the pictures that come meanwhile; showing the window paints
// the latest of them, and pictures post again. A widget still waiting
// hidden for its first picture is posted to even out of sight, so it is
// shown with its window.
TEST(PictureWidget, AWindowOutOfSightGetsNoRepaintAndShowsTheLatestPictureWhenShown)
{
    QWidget top;
    top.resize(64, 48);
    auto* host = new QWidget(&top);
    host->setGeometry(0, 0, 64, 48);
    top.show();
    auto feed = std::make_shared<CPictureFeed>();
    auto* widget = new CPictureWidget(host, feed, CPictureWidget::Empty::Hidden);
    CQueuedCalls calls;
    widget->installEventFilter(&calls);
    const auto post = [feed](QRgb colour) {
        std::lock_guard lock(feed->mutex);
        feed->picture = Uniform(QSize(4, 4), colour);
        if (feed->widget)
            feed->widget->PostPicture();
    };
    host->hide();
    post(qRgb(10, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.count, 1) << "the first picture shows the widget";
    EXPECT_FALSE(widget->isHidden());

    const QRgb latest = qRgb(200, 0, 0);
    std::thread([&] {
        post(qRgb(100, 0, 0));
        post(latest);
    }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.count, 1) << "no repaint while the window is out of sight";
    host->show();
    EXPECT_EQ(CountColour(host->grab().toImage(), host->rect(), latest), 64 * 48);
    post(qRgb(0, 200, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.count, 2);
}

// The thread making pictures waits before the next one until the widget
// has painted the last: the wait ends with that paint; it does not wait
// for a widget out of sight or gone; a widget that does not paint (here:
// no event loop turning) costs one bounded wait, after which pictures do
// not wait until it paints again, nor after the waits were ended.
TEST(PictureWidget, TheNextPictureWaitsForThePaintOfTheLastOne)
{
    QWidget top;
    top.resize(64, 48);
    auto* host = new QWidget(&top);
    host->setGeometry(0, 0, 64, 48);
    top.show();
    auto feed = std::make_shared<CPictureFeed>();
    auto* widget = new CPictureWidget(host, feed, CPictureWidget::Empty::Black);
    QCoreApplication::processEvents();
    const auto post = [&feed](QRgb colour) {
        std::lock_guard lock(feed->mutex);
        feed->picture = Uniform(QSize(4, 4), colour);
        if (feed->widget)
            feed->widget->PostPicture();
    };
    struct Seen {
        bool lastPainted, notPainting;
    };
    const auto seen = [&feed] {
        std::lock_guard lock(feed->mutex);
        return Seen{feed->painted == feed->posted, feed->notPainting};
    };

    // In sight, the event loop turning: the wait ends with the paint.
    post(qRgb(10, 0, 0));
    std::atomic<bool> done{false};
    Seen afterWait{};
    std::thread decoder([&] {
        feed->AwaitShown();
        afterWait = seen();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    decoder.join();
    EXPECT_TRUE(afterWait.lastPainted);
    EXPECT_FALSE(afterWait.notPainting);
    EXPECT_EQ(CountColour(top.grab().toImage(), top.rect(), qRgb(10, 0, 0)), 64 * 48);

    // No event loop turning: one wait runs out and marks the widget as not
    // painting; the next picture does not wait; a paint clears the mark.
    post(qRgb(20, 0, 0));
    feed->AwaitShown();
    EXPECT_FALSE(seen().lastPainted);
    EXPECT_TRUE(seen().notPainting);
    post(qRgb(30, 0, 0));
    feed->AwaitShown();
    EXPECT_TRUE(seen().notPainting);
    for (int i = 0; i < 50 && !seen().lastPainted; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_TRUE(seen().lastPainted);
    EXPECT_FALSE(seen().notPainting);

    // Stopping the thread that makes pictures ends the waits until a paint.
    post(qRgb(35, 0, 0));
    feed->EndWaits();
    feed->AwaitShown();
    EXPECT_FALSE(seen().lastPainted);
    EXPECT_TRUE(seen().notPainting);
    for (int i = 0; i < 50 && !seen().lastPainted; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_FALSE(seen().notPainting);

    // Out of sight: no wait, nothing marked.
    host->hide();
    post(qRgb(40, 0, 0));
    feed->AwaitShown();
    EXPECT_FALSE(seen().notPainting);

    // Gone: no wait either.
    host->show();
    QCoreApplication::processEvents();
    post(qRgb(50, 0, 0));
    delete widget;
    feed->AwaitShown();
    EXPECT_FALSE(seen().notPainting);
    EXPECT_EQ(feed->widget, nullptr);
}

// A widget leaves its feed when it goes; a widget replaced by a newer one
// and deleted later leaves the newer one in place.
TEST(PictureWidget, AGoneWidgetLeavesTheFeedAndAReplacedOneLeavesItsSuccessor)
{
    QWidget host;
    auto feed = std::make_shared<CPictureFeed>();
    auto* first = new CPictureWidget(&host, feed, CPictureWidget::Empty::Black);
    EXPECT_EQ(feed->widget, first);
    auto* second = new CPictureWidget(&host, feed, CPictureWidget::Empty::Black);
    EXPECT_EQ(feed->widget, second);
    delete first;
    EXPECT_EQ(feed->widget, second);
    delete second;
    EXPECT_EQ(feed->widget, nullptr);
}

// A snapshot is a copy of the picture shown, unchanged by the pictures
// written after it.
TEST(PictureWidget, ASnapshotKeepsThePictureAsItWas)
{
    CPictureFeed feed;
    EXPECT_TRUE(feed.Snapshot().isNull());
    feed.picture = Uniform(QSize(4, 2), qRgb(10, 20, 30));
    const QImage shot = feed.Snapshot();
    feed.picture.fill(qRgb(200, 0, 0));
    EXPECT_EQ(shot.pixel(3, 1) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
    EXPECT_EQ(shot.size(), QSize(4, 2));
}

} // namespace
