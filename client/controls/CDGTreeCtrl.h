// The tree of the device and channel-group panes: it starts a drag of the
// item the user drags and tells its owner about right clicks; the content
// of the drag and of the menu stay with the owner.
//
// User-interface thread only.
#pragma once

#include <QTreeWidget>

#include <cstdint>

class QMimeData;

// The block the owner fills in reply to the begin-drag message.
struct _tagTreeDragBlock {
    uint8_t* data;   // the drag data, an array the owner allocates with new[]; the tree frees it
    int32_t size;    // number of bytes of data
    uint32_t format; // the clipboard format (RegisterClipboardFormat) the data is offered under
};

class CDGTreeCtrl : public QTreeWidget {
public:
    explicit CDGTreeCtrl(QWidget* parent = nullptr);

    // Message numbers sent to the owner (the parent widget unless one is set).
    // Begin drag: WPARAM the dragged item, LPARAM a zeroed _tagTreeDragBlock*;
    // a reply of 0 starts the drag. Right click: 0, 0 (sent also when 0).
    void SetBeginDragMessage(uint32_t message) { m_beginDragMessage = message; }
    void SetRClickMessage(uint32_t message) { m_rclickMessage = message; }
    void SetOwner(QObject* owner) { m_owner = owner; }
    bool IsDragging() const { return m_dragging; }

    // Asks the owner for the drag data of an item. Null when no begin-drag
    // message is set or the owner refused; otherwise the data to offer.
    // The owner's data block is freed on every path.
    QMimeData* PrepareDrag(QTreeWidgetItem* item);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QObject* Owner() const;

    uint32_t m_beginDragMessage = 0;
    uint32_t m_rclickMessage = 0;
    bool m_dragging = false;
    QObject* m_owner = nullptr;
};
