// The tree of the device and channel-group panes: it starts a drag of the
// item the user drags and tells its owner about right clicks; the content
// of the drag and of the menu stay with the owner, which fills the drag
// through its begin-drag handler and takes the right click as the signal
// RightClicked.
//
// User-interface thread only.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <utility>

class QMimeData;

// The block the owner fills when a drag of an item begins.
struct _tagTreeDragBlock {
    uint8_t* data;   // the drag data, an array the owner allocates with new[]; the tree frees it
    int32_t size;    // number of bytes of data
    uint32_t format; // the clipboard format (RegisterClipboardFormat) the data is offered under
};

class CDGTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    // The owner's answer to a drag of item beginning: it fills the zeroed
    // block and returns true to start the drag, false to refuse it.
    using BeginDragHandler = std::function<bool(QTreeWidgetItem& item, _tagTreeDragBlock& block)>;

    explicit CDGTreeCtrl(QWidget* parent = nullptr);

    // The handler a drag asks for its data (none: no drag starts).
    void SetBeginDragHandler(BeginDragHandler handler) { m_beginDrag = std::move(handler); }
    bool IsDragging() const { return m_dragging; }

    // Asks the owner for the drag data of an item. Null when no begin-drag
    // handler is set or the owner refused; otherwise the data to offer.
    // The owner's data block is freed on every path.
    QMimeData* PrepareDrag(QTreeWidgetItem* item);

signals:
    // A right click, after it made the item under it current (also on no
    // item).
    void RightClicked();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BeginDragHandler m_beginDrag;
    bool m_dragging = false;
};
