/*
 * Turns decoded YUV pictures into an RGB image and paints it, with two text lines, in a child
 * widget covering the host's QWidget. Create allocates the image, Display converts into it, and a
 * queued request makes the surface repaint on the GUI thread. Renderer and surface share one state
 * object through a shared_ptr, so a surface still waiting for deletion can paint after the
 * renderer has gone. Its mutex guards the image, the text and the surface pointer. The decoder at
 * the end writes a start code over each frame's first four bytes and reports whether a picture
 * came out.
 */
#include "CVideoRender.h"

#include "CAutoLock.h"
#include "YuvConvert.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QThread>

namespace {
bool OnGuiThread()
{
    // Without a QApplication there is no GUI thread, so the answer is false.
    return qApp && QThread::currentThread() == qApp->thread();
}

QString CutText(const char* text)
{
    // Null gives an empty string, which paintEvent skips. The limit counts bytes before decoding,
    // not characters: a 600-byte text keeps its first 511 bytes.
    if (!text)
        return QString();
    return QString::fromUtf8(text, int(std::min<size_t>(std::strlen(text), 511)));
}
} // namespace

CRenderSurface::CRenderSurface(std::shared_ptr<CRenderState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    // Qt then skips erasing the background, so paintEvent must cover the whole rectangle itself,
    // with black or with the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    // No layout sizes this child, so it watches the host's resize events to keep covering it.
    parent->installEventFilter(this);
}

void CRenderSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Held for the whole paint, so Display cannot change the pixels while they are being drawn.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->image.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_state->image);
    // Plain pixels in the pen's colour, readable over any picture.
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    // Line 1 in red at its position, split at line feeds; line 2 at (20, 10),
    // white when the verdict is valid, else red.
    const QFontMetrics metrics(painter.font());
    if (!m_state->line1.text.isEmpty()) {
        painter.setPen(QColor(255, 0, 0));
        // The stored y is the top of the text, but drawText wants the baseline. With y 20, ascent
        // 12 and height 15, two parts are drawn at 32 and 47.
        int y = m_state->line1.y;
        for (const QString& part : m_state->line1.text.split(QLatin1Char('\n'))) {
            painter.drawText(m_state->line1.x, y + metrics.ascent(), part);
            y += metrics.height();
        }
    }
    if (!m_state->line2.text.isEmpty()) {
        painter.setPen(m_state->line2.valid ? QColor(255, 255, 255) : QColor(255, 0, 0));
        painter.drawText(20, 10 + metrics.ascent(), m_state->line2.text);
    }
}

bool CRenderSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the host go on to handle its own event.
    return false;
}

CVideoRender::CVideoRender(bool rgb565) : m_rgb565(rgb565) {}

CVideoRender::~CVideoRender()
{
    // The destructor may run off the GUI thread, so the widget is only scheduled for deletion. The
    // QPointer is already null if the host deleted its child first.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_surface)
        m_surface->deleteLater();
}

void CVideoRender::SetWindow(void* window)
{
    // Set even without a QApplication, so Display still converts pictures for Snapshot when
    // nothing can be shown.
    m_bound = window != nullptr;
    if (!qApp || !window)
        return;
    auto* host = static_cast<QWidget*>(window);
    // Widgets belong to the GUI thread. Another thread waits until Attach has run there, which
    // needs a running event loop; a blocking call from the GUI thread to itself would deadlock,
    // hence the direct call.
    if (OnGuiThread())
        Attach(host);
    else
        QMetaObject::invokeMethod(
            qApp, [this, host] { Attach(host); }, Qt::BlockingQueuedConnection);
}

void CVideoRender::Attach(QWidget* host)
{
    QPointer<CRenderSurface> old;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        old = m_surface;
        m_surface = nullptr;
    }
    if (old)
        old->deleteLater();
    // The host may have been destroyed before this ran, so its address is only compared with the
    // living widgets before it is used.
    if (!QApplication::allWidgets().contains(host))
        return;
    auto* surface = new CRenderSurface(m_state, host);
    surface->show();
    // Taken only after the widget calls, because paintEvent locks the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_surface = surface;
}

QWidget* CVideoRender::Surface()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_surface.data();
}

void CVideoRender::UpdateWindowRect()
{
    RequestPaint();
}

int CVideoRender::Create(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // The pixel format must match the converter Display picks from the same flag. A size QImage
    // cannot allocate leaves a null image and gives -1.
    m_state->image = QImage(width, height, m_rgb565 ? QImage::Format_RGB16 : QImage::Format_RGB32);
    m_state->image.fill(Qt::black);
    m_width = width;
    m_height = height;
    ++m_creates;
    return m_state->image.isNull() ? -1 : 0;
}

void CVideoRender::Release()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->image = QImage();
}

int CVideoRender::Display(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int)
{
    if (!m_bound)
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        QImage& image = m_state->image;
        if (image.isNull())
            return -1;
        // The converters take the row stride in pixels, while QImage pads rows to 4 bytes: a
        // 16-bit row 5 pixels wide takes 12 bytes, so the stride is 6.
        if (m_rgb565)
            YuvConvert::YUV420ToRGB565(reinterpret_cast<uint16_t*>(image.bits()), int(image.bytesPerLine() / 2), y, u,
                                       v, yStride, uvStride, m_width, m_height);
        else
            YuvConvert::YUV420ToRGB32(reinterpret_cast<uint32_t*>(image.bits()), int(image.bytesPerLine() / 4), y, u, v,
                                      yStride, uvStride, m_width, m_height);
    }
    // Called after the lock's scope ends, since RequestPaint takes the same mutex.
    RequestPaint();
    return 0;
}

void CVideoRender::SetOverlayText(const char* text, int x, int y)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->line1.text = CutText(text);
        m_state->line1.x = x;
        m_state->line1.y = y;
    }
    RequestPaint();
}

void CVideoRender::SetVerdictText(const char* text, bool valid)
{
    // No repaint is requested here; the new verdict appears with the next paint.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->line2.text = CutText(text);
    m_state->line2.valid = valid;
}

void CVideoRender::RequestPaint()
{
    QPointer<CRenderSurface> surface;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        surface = m_surface;
    }
    if (!surface || !qApp)
        return;
    // Display may run on any thread, so the update is queued to the GUI thread. The widget can die
    // before the call arrives, hence the second check inside.
    QMetaObject::invokeMethod(
        qApp,
        [surface] {
            if (surface)
                surface->update();
        },
        Qt::QueuedConnection);
}

QImage CVideoRender::Snapshot()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // A deep copy, so later pictures do not alter the caller's image.
    return m_state->image.copy();
}

// ---- CH264Decoder

int CH264Decoder::DecodeFrame(uint32_t tag, uint8_t* data, int length, uint64_t timeUs)
{
    if (!data || length < 4)
        return 0; // too short to carry a start code
    data[0] = 0;
    data[1] = 0;
    data[2] = 0;
    data[3] = 1;
    // KeepPicture raises this count, so a change across InputFrame means a picture came out.
    const int before = m_pictures;
    // The tag's low byte is cleared, so 0x63643105 goes in as 0x63643100, and the 64-bit time is
    // passed as its low and high halves.
    InputFrame(tag & 0xFFFFFF00u, data, length, uint32_t(timeUs), uint32_t(timeUs >> 32));
    return m_pictures != before ? 1 : 0;
}

void CH264Decoder::KeepPicture(const Planes& picture)
{
    ++m_pictures;
    CVDECHis::KeepPicture(picture);
}

bool CH264Decoder::LastPicture(const uint8_t** y, const uint8_t** u, const uint8_t** v, int* yStride, int* uvStride)
{
    Planes p;
    if (!SavedPicture(&p))
        return false;
    *y = p.y;
    *u = p.u;
    *v = p.v;
    *yStride = p.yStride;
    *uvStride = p.uvStride;
    return true;
}

void WarmUpDecoder()
{
    CH264Decoder decoder;
    decoder.Open();
    decoder.Close();
}
