/*
 * Lets the device model drive a QTreeWidget through an interface of opaque item handles, each of
 * which is a QTreeWidgetItem pointer. Image numbers and the caller's data are kept in item data
 * roles and read back from there, whatever icon is drawn. Inserted items belong to the widget, so
 * DeleteAllItems invalidates every handle given out before. ReorderChildren moves the existing
 * items instead of making new ones, which keeps their handles usable.
 */
#include "CQtDevTreeView.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <vector>

void CQtDevTreeView::DeleteAllItems()
{
    m_tree->clear();
}

void CQtDevTreeView::ShowImage(QTreeWidgetItem* item, int image)
{
    // A number outside the image list leaves the present icon in place; the callers have stored
    // the number in its role all the same.
    if (image >= 0 && image < m_images.size())
        item->setIcon(0, m_images[image]);
}

DevTreeItem CQtDevTreeView::InsertItem(DevTreeItem parent, const std::string& text, int image, intptr_t data)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdString(text));
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, image);
    // Stored as a 64-bit integer so that a pointer-sized value survives; GetItemData narrows it
    // back.
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    ShowImage(item, image);
    if (parent)
        Item(parent)->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

DevTreeItem CQtDevTreeView::GetRootItem() const
{
    return m_tree->topLevelItemCount() ? m_tree->topLevelItem(0) : nullptr;
}

DevTreeItem CQtDevTreeView::GetChildItem(DevTreeItem item) const
{
    QTreeWidgetItem* parent = Item(item);
    return parent && parent->childCount() ? parent->child(0) : nullptr;
}

DevTreeItem CQtDevTreeView::GetNextSiblingItem(DevTreeItem item) const
{
    QTreeWidgetItem* current = Item(item);
    if (!current)
        return nullptr;
    // A top-level item has no parent item, so its siblings are looked up in the tree itself. In
    // both branches the last one, such as index 1 of 2, gives null.
    if (QTreeWidgetItem* parent = current->parent()) {
        int index = parent->indexOfChild(current) + 1;
        return index < parent->childCount() ? parent->child(index) : nullptr;
    }
    int index = m_tree->indexOfTopLevelItem(current) + 1;
    return index < m_tree->topLevelItemCount() ? m_tree->topLevelItem(index) : nullptr;
}

DevTreeItem CQtDevTreeView::GetParentItem(DevTreeItem item) const
{
    return item ? Item(item)->parent() : nullptr;
}

int CQtDevTreeView::GetItemImage(DevTreeItem item) const
{
    // Unlike the navigation methods, the getters and setters of an item's content need a handle
    // that is not null.
    return Item(item)->data(0, kImageRole).toInt();
}

int CQtDevTreeView::GetItemSelectedImage(DevTreeItem item) const
{
    return Item(item)->data(0, kSelectedImageRole).toInt();
}

void CQtDevTreeView::SetItemImage(DevTreeItem item, int image, int selectedImage)
{
    Item(item)->setData(0, kImageRole, image);
    Item(item)->setData(0, kSelectedImageRole, selectedImage);
    // Only the normal image is drawn; the selected one is just kept for GetItemSelectedImage.
    ShowImage(Item(item), image);
}

intptr_t CQtDevTreeView::GetItemData(DevTreeItem item) const
{
    return static_cast<intptr_t>(Item(item)->data(0, kDataRole).toLongLong());
}

std::string CQtDevTreeView::GetItemText(DevTreeItem item) const
{
    return Item(item)->text(0).toStdString();
}

void CQtDevTreeView::SetItemText(DevTreeItem item, const std::string& text)
{
    Item(item)->setText(0, QString::fromStdString(text));
}

void CQtDevTreeView::ReorderChildren(DevTreeItem parent, const std::vector<DevTreeItem>& order)
{
    QTreeWidgetItem* p = Item(parent);
    // An order that does not name as many items as there are children changes nothing.
    if (!p || static_cast<int>(order.size()) != p->childCount())
        return;
    // The rows move; what the operator sees of them stays: the selected
    // item, every opened item below the parent and the scroll position.
    // Taking an item out of the view forgets its expansion and moves the
    // selection to its parent, so both are put back, without telling the
    // owner of a selection that did not change for it.
    QTreeWidgetItem* current = m_tree->currentItem();
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    std::vector<QTreeWidgetItem*> expanded;
    // Walks all levels below the parent, skipping items without children. The parent itself is not
    // recorded, since it is never taken out.
    std::vector<QTreeWidgetItem*> stack{p};
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (child->childCount() == 0)
                continue;
            if (child->isExpanded())
                expanded.push_back(child);
            stack.push_back(child);
        }
    }
    QScrollBar* bar = m_tree->verticalScrollBar();
    const int scroll = bar ? bar->value() : 0;
    {
        const QSignalBlocker blocker(m_tree);
        QList<QTreeWidgetItem*> taken = p->takeChildren();
        QList<QTreeWidgetItem*> sorted;
        for (DevTreeItem item : order)
            if (taken.contains(Item(item)) && !sorted.contains(Item(item)))
                sorted.append(Item(item));
        // Foreign and repeated handles were skipped above, so a bad order comes out too short: {a,
        // a} for children a and b yields one item. The old order then goes back in, and no child
        // is lost.
        p->addChildren(sorted.size() == taken.size() ? sorted : taken);
        for (QTreeWidgetItem* item : expanded)
            item->setExpanded(true);
        // NoUpdate moves the current item without selecting it; the selection is rebuilt from the
        // saved list afterwards.
        if (current)
            m_tree->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        m_tree->clearSelection();
        for (QTreeWidgetItem* item : selected)
            item->setSelected(true);
    }
    if (bar) {
        // Qt may put off the layout, and the bar clamps a value to its present range, so the
        // layout is done before the position is restored.
        m_tree->doItemsLayout();
        bar->setValue(scroll);
    }
}

void CQtDevTreeView::Expand(DevTreeItem item)
{
    if (item)
        Item(item)->setExpanded(true);
}

void CQtDevTreeView::SelectItem(DevTreeItem item)
{
    // Signals are not blocked here, so listeners hear of the new current item, unlike during a
    // reorder.
    if (item)
        m_tree->setCurrentItem(Item(item));
}
