// The child widget a decoder shows its pictures in: it fills the window it
// was given and paints the last picture scaled to fit; hidden until the
// first picture, so the window's own painting shows until then. Mouse
// input passes through to the window.
//
// While the window is in sight the decoder converts each picture to the
// surface's size, so a paint is a plain copy; a picture of another size
// (the window was just resized or shown) is scaled as it is painted.
//
// The decoder thread hands pictures over through CDxlView, which the
// surface and the decoder share; the surface clears its pointer there in
// its destructor, so a late picture never reaches a freed widget.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class CDxlSurface;

struct CDxlView {
    std::mutex mutex;               // guards the fields
    QImage picture;                 // the picture to paint
    CDxlSurface* surface = nullptr; // null once the surface is gone
    QSize target;                   // the size to convert pictures to; invalid: the video's own
};

class CDxlSurface : public QWidget {
public:
    CDxlSurface(QWidget* window, std::shared_ptr<CDxlView> view);
    ~CDxlSurface() override;

    // Decoder thread: a new picture is in the view (the call posts; the
    // caller holds the view's mutex). One post at a time: pictures that
    // come while it waits are painted by it, so a busy user-interface
    // thread never gathers a backlog of them.
    void PostPicture();
    // User-interface thread: follow the window's size (and tell the
    // decoder the size to convert pictures to).
    void FitWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PublishSize(const QSize& size);

    std::shared_ptr<CDxlView> m_view;
    std::atomic<bool> m_postPending{false};
};
