/*
 * Keeps each device's id and image number in its row's item data, apart from the icon shown, so
 * both read back by row index.
 */
#include "client/devtree/CQtDevListView.h"

#include <QTreeWidget>

void CQtDevListView::AddRow(const std::string& text, int deviceId, int image)
{
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(text));
    item->setData(0, kDataRole, deviceId);
    SetRowImage(m_list->indexOfTopLevelItem(item), image);
}

int CQtDevListView::GetRowCount() const
{
    return m_list->topLevelItemCount();
}

intptr_t CQtDevListView::GetRowData(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->data(0, kDataRole).toLongLong() : 0;
}

int CQtDevListView::GetRowImage(int row) const
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->data(0, kImageRole).toInt() : -1;
}

// The number is stored even without a matching icon: with 3 icons, image 5 reads back as 5 and the
// row's icon stays.
void CQtDevListView::SetRowImage(int row, int image)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    item->setData(0, kImageRole, image);
    if (image >= 0 && image < m_images.size())
        item->setIcon(0, m_images[image]);
}

void CQtDevListView::DeleteRow(int row)
{
    // The taken item is ours to free; a row out of range gives null, which delete ignores.
    delete m_list->takeTopLevelItem(row);
}
