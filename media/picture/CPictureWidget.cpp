#include "CPictureWidget.h"

#include "PaintPicture.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

CPictureWidget::CPictureWidget(std::shared_ptr<CPictureState> state, QWidget* parent)
    : QWidget(parent), m_state(std::move(state))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
}

void CPictureWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    PaintPicture(painter, rect(), m_state->image);
    if (!m_state->line1.text.isEmpty() || !m_state->line2.text.isEmpty())
        PaintLines(painter);
}

// Line 1 in red at its position, split at line feeds; line 2 at (20, 10),
// white when the verdict is valid, else red. Plain pixels in the pen's
// colour, readable over any picture.
void CPictureWidget::PaintLines(QPainter& painter)
{
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QFontMetrics metrics(painter.font());
    if (!m_state->line1.text.isEmpty()) {
        painter.setPen(QColor(255, 0, 0));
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

bool CPictureWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}
