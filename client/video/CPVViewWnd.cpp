/*
 * Keeps one cell's video window centred at the cell's aspect and turns mouse and drag events into
 * calls on the cell. A left press selects the cell and, if held, starts the video window's own
 * drag. Incoming drags reach the handlers registered in the constructor: OnDragOverDevice answers
 * while the data hovers, and OnDropDevice checks the block sizes itself before it hands on a
 * channel, a cell swap or a group name.
 */
#include "client/video/CPVViewWnd.h"

#include "base/CodePage.h"
#include "client/controls/COleDropTargetEx.h"
#include "client/video/ICellFrame.h"
#include "client/video/ICellPage.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cstring>

namespace {

constexpr const char* kDevChnFormat = "V_DEV_CHN_DRAG";
constexpr const char* kGroupFormat = "V_CHN_GROUP_DRAG";
constexpr int kGroupNameBytes = 32;

// Copies four bytes in the machine's own byte order; memcpy avoids an unaligned read. A block that
// ends too early gives 0, which looks like a stored 0, so callers check the size first.
int32_t ReadInt(const QByteArray& bytes, int offset)
{
    int32_t value = 0;
    if (bytes.size() >= offset + 4)
        std::memcpy(&value, bytes.constData() + offset, 4);
    return value;
}

} // namespace

// ---- CPVViewWnd -------------------------------------------------------------------------

CPVViewWnd::CPVViewWnd(ICellFrame* cell, QWidget* parent) : QWidget(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("CPVViewWnd"));
    setAttribute(Qt::WA_OpaquePaintEvent); // filled whole
    m_video = new CPVVideoWnd(cell, this);
    m_video->show();
    m_dropTarget = new COleDropTargetEx(this);
    COleDropHandlers drops;
    drops.dragEnter = [this](const COleDropInfo& info) {
        return OnDragOverDevice(info.m_pDataObject) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    };
    drops.dragOver = drops.dragEnter;
    drops.drop = [this](const COleDropInfo& info) { return OnDropDevice(info.m_pDataObject) != 0; };
    drops.dropEx = [](const COleDropInfo&) { return -1; }; // the drop decides
    m_dropTarget->Register(this, std::move(drops));
}

CPVViewWnd::~CPVViewWnd() = default;

// Fits the aspect inside a one-pixel margin, which leaves the frame drawn by paintEvent uncovered.
// 0 fills, 1 is 4:3, any other value 16:9. For 402 by 202 at 4:3, W is 400 and H 200; full width
// would need a height of 300, so the height becomes 200 and the width 800 / 3 = 266, placed at x
// 68, y 1.
QRect CPVViewWnd::VideoRect(int width, int height, int aspect)
{
    const int x0 = 1, y0 = 1;
    const int W = std::max(width - 2, 0), H = std::max(height - 2, 0);
    if (aspect == 0)
        return QRect(x0, y0, W, H);
    // Ratio num:den, in integers so the truncations are exact.
    const int num = aspect == 1 ? 4 : 16, den = aspect == 1 ? 3 : 9;
    int w = W;
    int h = W * den / num;
    if (h > H) {
        h = H;
        w = H * num / den;
        while (w > W && h > 0) {
            h -= 10;
            w = h * num / den;
        }
    }
    w = std::max(w, 0), h = std::max(h, 0);
    return QRect(x0 + W / 2 - w / 2, y0 + H / 2 - h / 2, w, h);
}

// Reads the aspect afresh on each call. A resize gets here by itself; a changed aspect needs its
// own call.
void CPVViewWnd::PlaceVideo()
{
    m_video->setGeometry(VideoRect(width(), height(), m_cell->GetAspect()));
}

void CPVViewWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceVideo();
}

void CPVViewWnd::paintEvent(QPaintEvent*)
{
    // The window system's backing store already buffers the painting.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(172, 168, 153));
    // A one-pixel outline reaches one pixel past the given size, so the -1 keeps it inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CPVViewWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_cell->OnViewClicked();
        if (m_video->IsDragAllowed() && m_cell->HasPlayer() && !m_timer)
            m_timer = startTimer(CPVVideoWnd::kDragDelayMs);
    } else if (event->button() == Qt::RightButton) {
        m_cell->OnViewClicked();
        m_cell->ShowMenu();
    }
}

void CPVViewWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_timer)
        killTimer(m_timer), m_timer = 0;
}

void CPVViewWnd::mouseDoubleClickEvent(QMouseEvent*)
{
    m_cell->OnViewDblClk();
}

void CPVViewWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    // Qt timers repeat, so this one is stopped before StartDrag, which runs the whole drag and
    // could otherwise see it fire again.
    killTimer(m_timer);
    m_timer = 0;
    m_video->StartDrag();
}

int CPVViewWnd::OnDragOverDevice(const QMimeData* data)
{
    if (!data)
        return 0;
    const bool embedded = m_cell->IsEmbedded() != 0;
    if (data->hasFormat(kDevChnFormat) && !embedded)
        return 1;
    if (data->hasFormat(CPVVideoWnd::kDragFormat)) {
        // A block that cannot be read counts as cell 0 of a preview page.
        const QByteArray block = data->data(CPVVideoWnd::kDragFormat);
        const bool whole = block.size() >= CPVVideoWnd::kVideoDragBytes;
        const int source = whole ? ReadInt(block, 8) : 0;
        const int flag = whole ? ReadInt(block, 16) : 0;
        // A cell refuses itself, and both ends must agree on being embedded. An unreadable block
        // may pass here, but OnDropDevice refuses it by its size.
        if (source == m_cell->GetIndex() || (flag != 0) != embedded)
            return 0;
        return 1;
    }
    if (data->hasFormat(kGroupFormat) && !embedded)
        return 1;
    return 0;
}

int CPVViewWnd::OnDropDevice(const QMimeData* data)
{
    if (!data)
        return 0;
    if (data->hasFormat(kDevChnFormat)) {
        const QByteArray block = data->data(kDevChnFormat);
        if (block.size() < 8)
            return 0;
        m_cell->OnChannelDropped(ReadInt(block, 0), ReadInt(block, 4));
        return 1;
    }
    if (data->hasFormat(CPVVideoWnd::kDragFormat)) {
        const QByteArray block = data->data(CPVVideoWnd::kDragFormat);
        if (OnDragOverDevice(data) == 0 || block.size() < CPVVideoWnd::kVideoDragBytes)
            return 0;
        const int source = ReadInt(block, 8);
        // The index comes out of the drag data, so its range is checked before it names a cell of
        // the page.
        if (source < 0 || source >= ICellPage::kCellCount || !m_cell->GetPage())
            return 0;
        m_cell->GetPage()->SwapCells(source, m_cell->GetIndex());
        return 1;
    }
    if (data->hasFormat(kGroupFormat)) {
        // The name is at most 32 bytes, whatever the block holds.
        const QByteArray block = data->data(kGroupFormat).left(kGroupNameBytes);
        // A name that fills all 32 bytes has no terminator and is taken whole; otherwise it ends
        // before the first zero byte.
        const int end = block.indexOf('\0');
        const QByteArray name = end < 0 ? block : block.left(end);
        m_cell->OnGroupDropped(AnsiToUtf8(std::string_view(name.constData(), name.size())));
        return 1;
    }
    return 0;
}
