/*
 * Turns decoded YUV pictures into one shared image and gets it painted in the host's window.
 * Display converts under the picture's mutex and then queues a repaint; the surface made by Attach
 * draws the image on the GUI thread under the same mutex. Create has to come before Display, which
 * fails while there is no image. Renderer and surface share ownership of the picture, so a surface
 * waiting for deletion can still paint after the renderer is gone.
 */
#include "CQtRenderer.h"

#include "YuvConvert.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QThread>
#include <QWindow>

namespace {

// A child window of a native window the host owns.
class CVideoWindow : public QRasterWindow {
public:
    explicit CVideoWindow(std::shared_ptr<CSharedPicture> picture) : m_picture(std::move(picture)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Held through the drawing, so that Display cannot overwrite the image half way. Black is
        // shown before Create and after Release.
        std::lock_guard<std::mutex> lock(m_picture->mutex);
        if (m_picture->image.isNull())
            painter.fillRect(QRect(QPoint(), size()), Qt::black);
        else
            painter.drawImage(QRect(QPoint(), size()), m_picture->image);
    }

private:
    std::shared_ptr<CSharedPicture> m_picture;
};

bool OnGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

} // namespace

CVideoSurface::CVideoSurface(std::shared_ptr<CSharedPicture> picture, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture))
{
    // paintEvent covers the whole rectangle, so Qt need not clear the background. Mouse events
    // pass through to the host's widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
}

void CVideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    std::lock_guard<std::mutex> lock(m_picture->mutex);
    if (m_picture->image.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_picture->image);
}

bool CVideoSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the host's widget handle its own resize as well.
    return false;
}

CQtRenderer::CQtRenderer(bool rgb565) : m_rgb565(rgb565) {}

CQtRenderer::~CQtRenderer()
{
    // The renderer may be destroyed off the GUI thread; deleteLater leaves the deletion to the
    // surface's own thread.
    if (m_surface)
        m_surface->deleteLater();
}

void CQtRenderer::SetWindow(void* window)
{
    if (!qApp || !window)
        return;
    // The blocking call keeps this and window valid until Attach is done, but on the GUI thread
    // itself it would deadlock, so there Attach is called directly. Another caller must not hold
    // up the GUI thread meanwhile.
    if (OnGuiThread())
        Attach(window);
    else
        QMetaObject::invokeMethod(
            qApp, [this, window] { Attach(window); }, Qt::BlockingQueuedConnection);
}

void CQtRenderer::Attach(void* window)
{
    QPointer<QObject> old;
    {
        std::lock_guard<std::mutex> lock(m_picture->mutex);
        old = m_surface;
        m_surface = nullptr;
    }
    if (old)
        old->deleteLater();
    // A pointer to one of the host's widgets, else a native window id.
    const auto widgets = QApplication::allWidgets();
    // The cast pointer is only compared with the live widgets until a match is found, since it may
    // be a window id and not an address.
    auto* host = static_cast<QWidget*>(window);
    if (widgets.contains(host)) {
        auto* surface = new CVideoSurface(m_picture, host);
        surface->show();
        std::lock_guard<std::mutex> lock(m_picture->mutex);
        m_surface = surface;
        return;
    }
    if (QWindow* foreign = QWindow::fromWinId(reinterpret_cast<WId>(window))) {
        auto* child = new CVideoWindow(m_picture);
        child->setParent(foreign);
        child->resize(foreign->size());
        child->show();
        std::lock_guard<std::mutex> lock(m_picture->mutex);
        m_surface = child;
    }
}

void CQtRenderer::UpdateWindowRect()
{
    // The surface follows its window's size by itself; a repaint shows the
    // picture in the new rectangle.
    RequestPaint();
}

int CQtRenderer::Create(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_picture->mutex);
    m_picture->image = QImage(width, height, m_rgb565 ? QImage::Format_RGB16 : QImage::Format_RGB32);
    m_picture->image.fill(Qt::black);
    m_width = width;
    m_height = height;
    ++m_creates;
    // A size that gives no image, such as width 0, ends here with -1.
    return m_picture->image.isNull() ? -1 : 0;
}

void CQtRenderer::Release()
{
    std::lock_guard<std::mutex> lock(m_picture->mutex);
    m_picture->image = QImage();
}

int CQtRenderer::Display(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int)
{
    {
        std::lock_guard<std::mutex> lock(m_picture->mutex);
        QImage& image = m_picture->image;
        if (image.isNull())
            return -1;
        // The converter wants the line length in pixels. QImage pads lines to 4 bytes, so a 16-bit
        // picture 5 wide has 12 bytes per line and a stride of 6, not 5.
        if (m_rgb565)
            YuvConvert::YUV420ToRGB565(reinterpret_cast<uint16_t*>(image.bits()), int(image.bytesPerLine() / 2), y, u,
                                       v, yStride, uvStride, m_width, m_height);
        else
            YuvConvert::YUV420ToRGB32(reinterpret_cast<uint32_t*>(image.bits()), int(image.bytesPerLine() / 4), y, u, v,
                                      yStride, uvStride, m_width, m_height);
    }
    // Called after the block has released the mutex, because RequestPaint locks it again and
    // std::mutex is not recursive.
    RequestPaint();
    return 0;
}

void CQtRenderer::RequestPaint()
{
    QPointer<QObject> surface;
    {
        std::lock_guard<std::mutex> lock(m_picture->mutex);
        surface = m_surface;
    }
    if (!surface || !qApp)
        return;
    // Captures the guarded pointer and not this, so the renderer may go first. If the surface is
    // deleted before the call runs, both casts give null and nothing happens.
    QMetaObject::invokeMethod(
        qApp,
        [surface] {
            if (auto* w = qobject_cast<QWidget*>(surface.data()))
                w->update();
            else if (auto* win = qobject_cast<QRasterWindow*>(surface.data()))
                win->requestUpdate();
        },
        Qt::QueuedConnection);
}

void CQtRenderer::SetDisplayCallBack(void* user, DisplayCallBack callback)
{
    m_displayUser = user;
    m_displayCallback = callback;
}

QImage CQtRenderer::Snapshot()
{
    std::lock_guard<std::mutex> lock(m_picture->mutex);
    // A deep copy, so later pictures do not touch the one handed out.
    return m_picture->image.copy();
}
