#include "media/picture/CPictureWidget.h"

#include "media/picture/PaintPicture.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

// Line 1 in red at its position, split at line feeds; line 2 at (20, 10),
// white when the verdict is valid, else red. Plain pixels in the pen's
// colour, readable over any picture.
void PaintLines(QPainter& painter, const COverlayLine& line1, const COverlayLine& line2)
{
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QFontMetrics metrics(painter.font());
    if (!line1.text.isEmpty()) {
        painter.setPen(QColor(255, 0, 0));
        int y = line1.y;
        for (const QString& part : line1.text.split(QLatin1Char('\n'))) {
            painter.drawText(line1.x, y + metrics.ascent(), part);
            y += metrics.height();
        }
    }
    if (!line2.text.isEmpty()) {
        painter.setPen(line2.valid ? QColor(255, 255, 255) : QColor(255, 0, 0));
        painter.drawText(20, 10 + metrics.ascent(), line2.text);
    }
}

} // namespace

CPictureWidget::CPictureWidget(QWidget* window, std::shared_ptr<CPictureFeed> feed, Empty empty)
    : QWidget(window), m_feed(std::move(feed)), m_empty(empty)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setVisible(m_empty == Empty::Black);
    m_shown = m_empty == Empty::Black;
    FitWindow();
    window->installEventFilter(this);
    std::lock_guard lock(m_feed->mutex);
    m_feed->widget = this;
}

CPictureWidget::~CPictureWidget()
{
    // A widget replaced by a newer one (and deleted later) leaves the
    // newer one in the feed.
    std::lock_guard lock(m_feed->mutex);
    if (m_feed->widget == this)
        m_feed->widget = nullptr;
}

void CPictureWidget::PostPicture()
{
    // A window out of sight (a page not shown) paints nothing; showing it
    // paints the feed's latest picture.
    if (m_shown && !m_feed->target.isValid())
        return;
    if (m_postPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_postPending = false;
            if (m_empty == Empty::Hidden && isHidden())
                show();
            m_shown = true;
            update();
        },
        Qt::QueuedConnection);
}

void CPictureWidget::FitWindow()
{
    if (!parentWidget())
        return;
    // A hidden widget gets its resize event only when shown: the feed
    // learns the size now.
    setGeometry(parentWidget()->rect());
    PublishSize(size());
}

void CPictureWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PublishSize(size());
}

void CPictureWidget::PublishSize(const QSize& size)
{
    // A window out of sight (a page not shown) gets pictures at the video's
    // own size, which converts fastest; they are scaled if painted.
    QSize pixels;
    if (parentWidget() && parentWidget()->isVisible()) {
        const qreal ratio = devicePixelRatioF();
        pixels = QSize(qRound(size.width() * ratio), qRound(size.height() * ratio));
    }
    std::lock_guard lock(m_feed->mutex);
    m_feed->target = pixels;
}

bool CPictureWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            FitWindow();
        else if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            PublishSize(size());
    }
    return QWidget::eventFilter(watched, event);
}

void CPictureWidget::paintEvent(QPaintEvent*)
{
    // References, not copies, taken under the lock and painted outside it:
    // a picture written in place meanwhile is copied on write, so the
    // thread that makes pictures never waits for a paint.
    QImage picture;
    COverlayLine line1, line2;
    {
        std::lock_guard lock(m_feed->mutex);
        picture = m_feed->picture;
        line1 = m_feed->line1;
        line2 = m_feed->line2;
    }
    QPainter painter(this);
    PaintPicture(painter, rect(), picture);
    if (!line1.text.isEmpty() || !line2.text.isEmpty())
        PaintLines(painter, line1, line2);
}
