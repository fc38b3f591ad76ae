/*
 * Asks the owner's handler for the bytes of a drag, wraps them in a QMimeData and runs the drag.
 * PrepareDrag raises m_dragging once there is something to offer; the end of the drag or a left
 * release lowers it. Right presses do not reach the base class and become a signal instead.
 */
#include "client/controls/CDGTreeCtrl.h"

#include "client/controls/ClipboardFormats.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

#include <memory>

CDGTreeCtrl::CDGTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true); // full-row selection
    // A selected item reads white on COLORREF 0xC56A31, also without focus.
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // A COLORREF holds blue, green and red from the high byte down, so 0xC56A31 is red 0x31,
        // green 0x6A, blue 0xC5.
        pal.setColor(group, QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(pal);
}

QMimeData* CDGTreeCtrl::PrepareDrag(QTreeWidgetItem* item)
{
    if (!m_beginDrag || !item)
        return nullptr;
    _tagTreeDragBlock block{};
    const bool start = m_beginDrag(*item, block);
    std::unique_ptr<uint8_t[]> owned(block.data); // freed whatever the answer
    // The block starts zeroed, so a handler that answers true without filling it counts as a
    // refusal.
    if (!start || !block.data || block.size <= 0)
        return nullptr;
    const QString format = GetClipboardFormatName(block.format);
    if (format.isEmpty())
        return nullptr;
    m_dragging = true;
    auto* mime = new QMimeData;
    // QByteArray copies the bytes, so the owner's block can be freed on return. The caller takes
    // over the QMimeData.
    mime->setData(format, QByteArray(reinterpret_cast<const char*>(block.data), block.size));
    return mime;
}

void CDGTreeCtrl::startDrag(Qt::DropActions)
{
    QMimeData* mime = PrepareDrag(currentItem());
    if (!mime)
        return;
    auto* drag = new QDrag(this); // takes the data over
    drag->setMimeData(mime);
    // Returns only when the drag has ended, by a drop or a cancel, so the flag is lowered after
    // it.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    m_dragging = false;
}

void CDGTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
            setCurrentItem(item);
        emit RightClicked();
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CDGTreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QTreeWidget::mouseReleaseEvent(event);
}
