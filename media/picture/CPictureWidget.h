// The child widget decoded pictures are shown in, for every library that
// paints into a host's window: it fills the window it was given (following
// its size), paints the picture stretched to fill it (a plain copy when the
// sizes agree) and up to two overlay lines over it. Before the first
// picture it is black, or hidden so the window's own painting shows
// (Empty). Mouse input passes through to the window.
//
// The picture, the lines and the size the widget shows pictures at are
// shared with the thread that makes the pictures (CPictureFeed), under the
// feed's mutex. That thread writes a picture and calls PostPicture; the
// widget paints on the user-interface thread, holding the lock only to take
// its own reference to the picture. The widget registers itself in the
// feed when made and clears that in its destructor, so a late picture
// never reaches a freed widget.
//
// While the window is out of sight no repaint is posted: showing it paints
// the latest picture. The repaints of all picture widgets are gathered into
// passes at least 16 ms apart (a screen refresh at 60 Hz). A thread making
// pictures faster than that (two frames of a stream arriving together) can
// wait, briefly, for the widget to paint the last one before it makes the
// next (CPictureFeed::AwaitShown), so no picture goes unseen.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CPictureWidget;
class QPainter;

// One overlay line: text (at most 511 bytes), position, colour.
struct COverlayLine {
    QString text;
    int x = 20, y = 20;
    bool valid = true; // line 2: white when valid, else red
};

// What a picture widget shows, shared by the thread that makes the pictures
// and the widget; every field under the mutex.
struct CPictureFeed {
    std::mutex mutex;
    QImage picture;                              // the picture to paint; null: none
    COverlayLine line1;                          // red at (x, y), split at line feeds
    COverlayLine line2{QString(), 20, 10, true}; // at (20, 10): white when valid, else red
    // The size in device pixels to convert pictures to, written by the
    // widget: the size it shows them at, one column wider when that width
    // is odd (the paint leaves the last column out); invalid while its
    // window is out of sight.
    QSize target;
    CPictureWidget* widget = nullptr; // the widget showing the feed; null once it is gone
    // Pictures posted to the widget and the last of them it painted
    // (counts), when the last was posted, and whether a wait for a paint ran
    // out since the widget last painted (it is not painting: no more waits).
    uint64_t posted = 0, painted = 0;
    std::chrono::steady_clock::time_point postedAt;
    bool notPainting = false;
    std::condition_variable paintedChanged; // painted, widget, target or notPainting changed

    // The thread that makes pictures, holding nothing, before it makes the
    // next one: waits until the widget has painted the last picture posted,
    // it is gone or out of sight, or 40 ms (a picture's time at 25 a second)
    // have passed since that post. A wait that runs out marks the widget as
    // not painting, and pictures do not wait again until it paints: a busy
    // user-interface thread or a covered window never holds a stream back
    // more than every other picture.
    void AwaitShown();
    // Any thread: a wait under way ends, and none begins until the widget
    // paints (the thread making pictures is being stopped).
    void EndWaits();

    // Any thread: a copy of the picture as it is now (null when there is
    // none), which later pictures leave unchanged.
    QImage Snapshot()
    {
        std::lock_guard lock(mutex);
        return picture.copy();
    }
};

class CPictureWidget : public QWidget {
    Q_OBJECT
public:
    // What the widget shows while its feed has no picture.
    enum class Empty {
        Black,  // a black rectangle; the widget is shown at once
        Hidden, // nothing: hidden until the first PostPicture
    };

    // User-interface thread; the widget is a child of window.
    CPictureWidget(QWidget* window, std::shared_ptr<CPictureFeed> feed, Empty empty);
    ~CPictureWidget() override;

    // Any thread, holding the feed's mutex: the feed has changed. One post
    // at a time: changes that come while it waits are painted by it, so a
    // busy user-interface thread never gathers a backlog of them. None
    // while the window is out of sight (once the widget has been shown).
    void PostPicture();
    // User-interface thread: follow the window's size (and write the size
    // to convert pictures to into the feed).
    void FitWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PublishSize(const QSize& size);

    const std::shared_ptr<CPictureFeed> m_feed;
    const Empty m_empty;
    std::atomic<bool> m_postPending{false};
    // Set once a post has shown a widget that waits hidden for its first
    // picture; from then on a window out of sight needs no post.
    std::atomic<bool> m_shown{false};
};
