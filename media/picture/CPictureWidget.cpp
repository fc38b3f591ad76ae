#include "media/picture/CPictureWidget.h"

#include "media/picture/PaintPicture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The repaints of the picture widgets gathered into passes at least 16 ms
// apart (a screen refresh at 60 Hz): pictures of many cells come at moments of their own (16 cells at
// 25 a second are 400 moments a second), and each repaint on its own is a
// paint and a flush to the window system, while a screen shows no more
// than one picture a refresh (60 a second). A repaint asked for 16 ms or
// more after the last pass runs at once; one asked for sooner waits for
// the next pass with the others (so a picture waits at most 16 ms, well
// under the 40 ms between two pictures of a stream at 25 a second).
// User-interface thread only.
class CRepaintPacer {
public:
    static void Schedule(QWidget* widget)
    {
        static CRepaintPacer pacer;
        pacer.Add(widget);
    }

private:
    void Add(QWidget* widget)
    {
        if (std::find(m_widgets.begin(), m_widgets.end(), widget) == m_widgets.end())
            m_widgets.emplace_back(widget);
        // Armed on this application object (a later one, in tests, arms
        // afresh).
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || m_armedOn == app)
            return;
        const qint64 since = m_lastPass.isValid() ? m_lastPass.elapsed() : kPassGapMs;
        if (since >= kPassGapMs) {
            Run();
            return;
        }
        m_armedOn = app;
        QTimer::singleShot(static_cast<int>(kPassGapMs - since), Qt::PreciseTimer, app, [this] { Run(); });
    }
    void Run()
    {
        m_armedOn = nullptr;
        m_lastPass.start();
        std::vector<QPointer<QWidget>> widgets;
        widgets.swap(m_widgets);
        for (const QPointer<QWidget>& widget : widgets)
            if (widget)
                widget->update();
    }

    static constexpr qint64 kPassGapMs = 16;
    std::vector<QPointer<QWidget>> m_widgets;
    QPointer<QCoreApplication> m_armedOn;
    QElapsedTimer m_lastPass;
};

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

void CPictureFeed::AwaitShown()
{
    constexpr std::chrono::milliseconds kLongestWait{40};
    std::unique_lock lock(mutex);
    const auto settled = [this] { return painted == posted || !widget || !target.isValid() || notPainting; };
    if (!settled() && !paintedChanged.wait_until(lock, postedAt + kLongestWait, settled))
        notPainting = true;
}

void CPictureFeed::EndWaits()
{
    {
        std::lock_guard lock(mutex);
        notPainting = true;
    }
    paintedChanged.notify_all();
}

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
    {
        std::lock_guard lock(m_feed->mutex);
        if (m_feed->widget == this)
            m_feed->widget = nullptr;
    }
    m_feed->paintedChanged.notify_all();
}

void CPictureWidget::PostPicture()
{
    ++m_feed->posted;
    m_feed->postedAt = std::chrono::steady_clock::now();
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
            CRepaintPacer::Schedule(this);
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
        // An even width: libswscale scales to an odd one on a path several
        // times slower. The pictures come one column wider than the window
        // then, and the paint leaves that column out (PaintPicture).
        if (pixels.width() % 2 != 0)
            pixels.rwidth() += 1;
    }
    {
        std::lock_guard lock(m_feed->mutex);
        m_feed->target = pixels;
    }
    m_feed->paintedChanged.notify_all();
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
        m_feed->painted = m_feed->posted;
        m_feed->notPainting = false;
    }
    m_feed->paintedChanged.notify_all();
    QPainter painter(this);
    PaintPicture(painter, rect(), picture);
    if (!line1.text.isEmpty() || !line2.text.isEmpty())
        PaintLines(painter, line1, line2);
}
