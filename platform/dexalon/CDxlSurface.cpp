/*
 * Covers a window with a child widget that paints the latest picture of a shared view. PostPicture
 * queues a repaint on the widget's thread, and paintEvent then takes the picture out of the view
 * under its mutex.
 */
#include "CDxlSurface.h"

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
    // Posts made before the queued call runs collapse into one repaint, which paints whichever
    // picture the view holds by then.
    if (m_postPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before update(), so a post from here on queues a call of its own.
            m_postPending = false;
            if (isHidden())
                show();
            update();
        },
        Qt::QueuedConnection);
}

void CDxlSurface::FitWindow()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

bool CDxlSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        FitWindow();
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
    if (picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), picture);
}
