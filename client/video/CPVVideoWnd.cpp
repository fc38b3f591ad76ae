#include "client/video/CPVVideoWnd.h"

#include "client/video/ICellFrame.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

// ---- CPVVideoWnd ------------------------------------------------------------------------

CPVVideoWnd::CPVVideoWnd(ICellFrame* cell, QWidget* parent) : QWidget(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("CPVVideoWnd"));
    setAttribute(Qt::WA_OpaquePaintEvent); // filled whole
}

void CPVVideoWnd::SetText(const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (value == m_text)
        return;
    m_text = value;
    update();
}

void CPVVideoWnd::SetDragAllowed(int allowed)
{
    m_dragAllowed = allowed;
    if (!allowed && m_timer)
        killTimer(m_timer), m_timer = 0;
}

std::vector<QString> CPVVideoWnd::BreakLines(const QString& text, const QFontMetrics& metrics, int width)
{
    std::vector<QString> lines;
    QString rest = text;
    while (!rest.isEmpty()) {
        int n = 0;
        while (n <= rest.size() && metrics.horizontalAdvance(rest.left(n)) < width)
            ++n;
        if (n > rest.size()) {
            lines.push_back(rest); // used up: the rest is the last line
            break;
        }
        // The longest prefix narrower than the width, at least one
        // character, never splitting a surrogate pair.
        int take = std::max(n - 1, 1);
        if (take < rest.size() && rest.at(take - 1).isHighSurrogate())
            take = take > 1 ? take - 1 : take + 1;
        lines.push_back(rest.left(take));
        rest = rest.mid(take);
    }
    return lines;
}

// The picture's surface is a child widget: it is painted after this
// window in the same pass, so painting here never asks for it again.
void CPVVideoWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_text.isEmpty()) {
        painter.setPen(QColor(126, 190, 97));
        const QFontMetrics metrics = painter.fontMetrics();
        const std::vector<QString> lines = BreakLines(m_text, metrics, width());
        const int lineHeight = metrics.height();
        int y = (height() - lineHeight * static_cast<int>(lines.size())) / 2;
        for (const QString& line : lines) {
            painter.drawText((width() - metrics.horizontalAdvance(line)) / 2, y + metrics.ascent(), line);
            y += lineHeight;
        }
    }
}

void CPVVideoWnd::ArmDragTimer()
{
    // A drag is armed only while the cell may be dragged, so a click on an
    // idle cell never starts one.
    if (m_dragAllowed && !m_timer)
        m_timer = startTimer(kDragDelayMs);
}

void CPVVideoWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_cell->OnViewClicked();
        ArmDragTimer();
    } else if (event->button() == Qt::RightButton) {
        m_cell->OnViewClicked();
        m_cell->ShowMenu();
    }
}

void CPVVideoWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_timer)
        killTimer(m_timer), m_timer = 0;
}

void CPVVideoWnd::mouseDoubleClickEvent(QMouseEvent*)
{
    m_cell->OnViewDblClk();
}

void CPVVideoWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    killTimer(m_timer);
    m_timer = 0;
    StartDrag();
}

QByteArray CPVVideoWnd::MakeDragBlock() const
{
    QByteArray block(kVideoDragBytes, '\0');
    const int32_t index = m_cell->GetIndex();
    const int32_t embedded = m_cell->IsEmbedded();
    std::memcpy(block.data() + 8, &index, 4);
    std::memcpy(block.data() + 16, &embedded, 4);
    return block;
}

void CPVVideoWnd::StartDrag()
{
    auto* data = new QMimeData;
    data->setData(CPVVideoWnd::kDragFormat, MakeDragBlock());
    auto* drag = new QDrag(this);
    drag->setMimeData(data); // the drag owns the block and frees it once
    drag->exec(Qt::CopyAction);
    drag->deleteLater();
}
