// The renderer that paints decoded pictures into a host's window: converts
// each picture with the colour tables of media/video (24-bit path, or
// RGB 5-6-5 when the host asked for 16-bit drawing) into an image and
// paints it, scaled, with up to two overlay lines, into a child widget of
// the host's QWidget* (CPictureWidget, black before the first picture) or,
// for the player library, a child window of a native window id.
//
// Pictures are converted on the decoding thread; painting happens on the
// GUI thread, which only reads the shared state under its lock. SetWindow
// from another thread waits for the GUI thread to attach the surface.
#pragma once

#include "media/picture/CPictureWidget.h"
#include "media/video/IVideoRenderer.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <memory>

// Which windows a renderer paints into, and whether it converts pictures
// before it has one.
enum class PictureHost {
    // A QWidget* of the process, else a native window id; pictures are
    // converted whether or not a window is set (the player library).
    WidgetOrNativeWindow,
    // A QWidget* of the process only; Display refuses (-1) until a window
    // is set (the recorded-file decoder).
    BoundWidget,
};

class CPictureRenderer : public IVideoRenderer {
public:
    CPictureRenderer(bool rgb565, PictureHost host);
    ~CPictureRenderer() override;
    void SetWindow(void* window) override;
    void UpdateWindowRect() override;
    int Create(int width, int height) override;
    void Release() override;
    // -1 when Create has not run (or, for a BoundWidget renderer, no window
    // is set).
    int Display(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int marker) override;
    void SetDisplayCallBack(void* user, DisplayHookCallback callback) override;
    // Line 1: red, at (x, y), split at line feeds; repaints. Line 2: at
    // (20, 10), white when valid, else red; shown with the next paint.
    // Texts are UTF-8, cut at 511 bytes.
    void SetOverlayText(const char* text, int x, int y) override;
    void SetVerdictText(const char* text, bool valid) override;

    // For tests: how often the display was set up, the current image, the
    // surface widget.
    int CreateCount() const { return m_creates; }
    QImage Snapshot();
    QWidget* Surface();

private:
    void Attach(void* window); // GUI thread
    void RequestPaint();

    const bool m_rgb565;
    const PictureHost m_host;
    std::shared_ptr<CPictureFeed> m_feed = std::make_shared<CPictureFeed>();
    QPointer<QObject> m_surface; // a CPictureWidget or a child window (m_feed->mutex)
    std::atomic<bool> m_bound{false};
    int m_width = 0, m_height = 0;
    std::atomic<int> m_creates{0};
    void* m_displayUser = nullptr;
    DisplayHookCallback m_displayCallback = nullptr;
};
