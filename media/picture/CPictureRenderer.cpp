/*
 * Turns planar YUV pictures into an RGB image kept in a shared feed, and gets that image painted
 * by a surface living on the GUI thread. SetWindow attaches the surface, Create allocates the
 * image, and Display converts into it and then asks for a repaint. The surface holds its own
 * reference to the feed, so it can outlive the renderer until its deferred deletion runs. The
 * feed's mutex is not recursive, so methods leave their locked block before they call RequestPaint
 * or build a widget.
 */
#include "media/picture/CPictureRenderer.h"

#include "media/picture/PaintPicture.h"
#include "media/video/YuvConvert.h"

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QRasterWindow>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace {

// A child window of a native window the host owns.
class CPictureWindow : public QRasterWindow {
public:
    explicit CPictureWindow(std::shared_ptr<CPictureFeed> feed) : m_feed(std::move(feed)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Held for the whole paint, so a conversion in Display waits until the picture is drawn.
        std::lock_guard<std::mutex> lock(m_feed->mutex);
        PaintPicture(painter, QRect(QPoint(), size()), m_feed->picture);
    }

private:
    std::shared_ptr<CPictureFeed> m_feed;
};

bool OnGuiThread()
{
    // Without an application object the answer is false.
    return qApp && QThread::currentThread() == qApp->thread();
}

QString CutText(const char* text)
{
    if (!text)
        return QString();
    // The cut counts bytes, not characters, so a multi-byte character lying across byte 511 is
    // split.
    return QString::fromUtf8(text, int(std::min<size_t>(std::strlen(text), 511)));
}

} // namespace

CPictureRenderer::CPictureRenderer(bool rgb565, PictureHost host) : m_rgb565(rgb565), m_host(host) {}

CPictureRenderer::~CPictureRenderer()
{
    // The destructor may run off the GUI thread, so the surface is deleted later by its own
    // thread. The pointer is already null if the host destroyed the surface first.
    std::lock_guard<std::mutex> lock(m_feed->mutex);
    if (m_surface)
        m_surface->deleteLater();
}

void CPictureRenderer::SetWindow(void* window)
{
    // Set before the early return, so Display accepts pictures even when no application exists to
    // attach a surface.
    m_bound = window != nullptr;
    if (!qApp || !window)
        return;
    // A blocking queued call to the caller's own thread would deadlock, hence the direct call
    // here.
    if (OnGuiThread())
        Attach(window);
    else
        QMetaObject::invokeMethod(
            qApp, [this, window] { Attach(window); }, Qt::BlockingQueuedConnection);
}

void CPictureRenderer::Attach(void* window)
{
    QPointer<QObject> old;
    {
        std::lock_guard<std::mutex> lock(m_feed->mutex);
        old = m_surface;
        m_surface = nullptr;
        m_feed->widget = nullptr; // repaints go to the new surface from now on
    }
    if (old)
        old->deleteLater();
    // A pointer to one of the host's widgets, else (for the player library)
    // a native window id.
    auto* host = static_cast<QWidget*>(window);
    // Only pointer values are compared, so a native window id is never dereferenced as a widget.
    if (QApplication::allWidgets().contains(host)) {
        auto* surface = new CPictureWidget(host, m_feed, CPictureWidget::Empty::Black);
        // Locked only now, because the widget's constructor takes the same mutex to register
        // itself in the feed.
        std::lock_guard<std::mutex> lock(m_feed->mutex);
        m_surface = surface;
        return;
    }
    if (m_host != PictureHost::WidgetOrNativeWindow)
        return;
    if (QWindow* foreign = QWindow::fromWinId(reinterpret_cast<WId>(window))) {
        auto* child = new CPictureWindow(m_feed);
        child->setParent(foreign);
        child->resize(foreign->size());
        child->show();
        std::lock_guard<std::mutex> lock(m_feed->mutex);
        m_surface = child;
    }
}

QWidget* CPictureRenderer::Surface()
{
    std::lock_guard<std::mutex> lock(m_feed->mutex);
    // Null when the surface is a native child window, since the cast fails.
    return qobject_cast<QWidget*>(m_surface.data());
}

void CPictureRenderer::UpdateWindowRect()
{
    // The surface follows its window's size by itself; a repaint shows the
    // picture in the new rectangle.
    RequestPaint();
}

int CPictureRenderer::Create(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_feed->mutex);
    m_feed->picture = QImage(width, height, m_rgb565 ? QImage::Format_RGB16 : QImage::Format_RGB32);
    m_feed->picture.fill(Qt::black);
    m_width = width;
    m_height = height;
    ++m_creates;
    // A size QImage cannot allocate leaves a null image, which Display refuses as well.
    return m_feed->picture.isNull() ? -1 : 0;
}

void CPictureRenderer::Release()
{
    std::lock_guard<std::mutex> lock(m_feed->mutex);
    m_feed->picture = QImage();
}

int CPictureRenderer::Display(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int)
{
    if (m_host == PictureHost::BoundWidget && !m_bound)
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_feed->mutex);
        QImage& image = m_feed->picture;
        if (image.isNull())
            return -1;
        // Strides are passed in pixels. QImage pads rows to 4 bytes, so a 5-pixel row in RGB565
        // takes 12 bytes, a stride of 6.
        if (m_rgb565)
            YuvConvert::YUV420ToRGB565(reinterpret_cast<uint16_t*>(image.bits()), int(image.bytesPerLine() / 2), y, u,
                                       v, yStride, uvStride, m_width, m_height);
        else
            YuvConvert::YUV420ToRGB32(reinterpret_cast<uint32_t*>(image.bits()), int(image.bytesPerLine() / 4), y, u, v,
                                      yStride, uvStride, m_width, m_height);
    }
    // The lock above is released by now; RequestPaint takes it again.
    RequestPaint();
    return 0;
}

void CPictureRenderer::SetDisplayCallBack(void* user, DisplayHookCallback callback)
{
    m_displayUser = user;
    m_displayCallback = callback;
}

void CPictureRenderer::SetOverlayText(const char* text, int x, int y)
{
    {
        std::lock_guard<std::mutex> lock(m_feed->mutex);
        m_feed->line1.text = CutText(text);
        m_feed->line1.x = x;
        m_feed->line1.y = y;
    }
    RequestPaint();
}

void CPictureRenderer::SetVerdictText(const char* text, bool valid)
{
    std::lock_guard<std::mutex> lock(m_feed->mutex);
    m_feed->line2.text = CutText(text);
    m_feed->line2.valid = valid;
}

void CPictureRenderer::RequestPaint()
{
    QPointer<QObject> surface;
    {
        std::lock_guard<std::mutex> lock(m_feed->mutex);
        if (m_feed->widget) {
            // PostPicture must be called with the feed's mutex held.
            m_feed->widget->PostPicture();
            return;
        }
        surface = m_surface;
    }
    if (!surface || !qApp)
        return;
    QMetaObject::invokeMethod(
        qApp,
        [surface] {
            // The guarded pointer is checked when the call runs, as the window may have gone since
            // it was queued.
            if (auto* win = qobject_cast<QRasterWindow*>(surface.data()))
                win->requestUpdate();
        },
        Qt::QueuedConnection);
}

QImage CPictureRenderer::Snapshot()
{
    return m_feed->Snapshot();
}
