#include "CDxlSurface.h"

#include "PaintPicture.h"

#include <QEvent>
#include <QPainter>

CDxlSurface::CDxlSurface(QWidget* window, std::shared_ptr<CDxlView> view) : QWidget(window), m_view(std::move(view))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("DexalonPicture"));
    hide();
    FitWindow();
    window->installEventFilter(this);
}

CDxlSurface::~CDxlSurface()
{
    std::lock_guard lock(m_view->mutex);
    m_view->surface = nullptr;
}

void CDxlSurface::PostPicture()
{
    if (m_postPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_postPending = false;
            if (isHidden())
                show();
            update();
        },
        Qt::QueuedConnection);
}

void CDxlSurface::FitWindow()
{
    if (!parentWidget())
        return;
    // A hidden widget gets its resize event only when shown: the decoder
    // learns the size now.
    setGeometry(parentWidget()->rect());
    PublishSize(size());
}

void CDxlSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PublishSize(size());
}

void CDxlSurface::PublishSize(const QSize& size)
{
    // A window out of sight (a page not shown) gets pictures at the video's
    // own size, which converts fastest; they are scaled if painted.
    QSize pixels;
    if (parentWidget() && parentWidget()->isVisible()) {
        const qreal ratio = devicePixelRatioF();
        pixels = QSize(qRound(size.width() * ratio), qRound(size.height() * ratio));
    }
    std::lock_guard lock(m_view->mutex);
    m_view->target = pixels;
}

bool CDxlSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            FitWindow();
        else if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            PublishSize(size());
    }
    return QWidget::eventFilter(watched, event);
}

void CDxlSurface::paintEvent(QPaintEvent*)
{
    QImage picture;
    {
        std::lock_guard lock(m_view->mutex);
        picture = m_view->picture; // shared, not copied
    }
    QPainter painter(this);
    PaintPicture(painter, rect(), picture);
}
