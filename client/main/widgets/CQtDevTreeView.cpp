#include "CQtDevTreeView.h"

#include <QTreeWidget>

void CQtDevTreeView::DeleteAllItems()
{
    m_tree->clear();
}

void CQtDevTreeView::ShowImage(QTreeWidgetItem* item, int image)
{
    if (image >= 0 && image < m_images.size())
        item->setIcon(0, m_images[image]);
}

DevTreeItem CQtDevTreeView::InsertItem(DevTreeItem parent, const std::string& text, int image, intptr_t data)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdString(text));
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, image);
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
    if (!p)
        return;
    // Taking the children keeps their own subtrees and expansion data.
    QList<QTreeWidgetItem*> taken = p->takeChildren();
    QList<QTreeWidgetItem*> sorted;
    for (DevTreeItem item : order)
        sorted.append(Item(item));
    if (sorted.size() != taken.size()) {
        p->addChildren(taken);
        return;
    }
    p->addChildren(sorted);
}

void CQtDevTreeView::Expand(DevTreeItem item)
{
    if (item)
        Item(item)->setExpanded(true);
}

void CQtDevTreeView::SelectItem(DevTreeItem item)
{
    if (item)
        m_tree->setCurrentItem(Item(item));
}
