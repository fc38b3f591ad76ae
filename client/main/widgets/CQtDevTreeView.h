// The device model's tree view over a QTreeWidget: items are
// QTreeWidgetItem pointers; the image number, selected image number and
// item data live in item data roles, and the image shows as the icon of
// that number from the strip the owner sets.
// User-interface thread only.
#pragma once

#include "CDevCtrl.h"

#include <QIcon>
#include <QVector>

class QTreeWidget;
class QTreeWidgetItem;

class CQtDevTreeView : public IDevTreeView {
public:
    static constexpr int kImageRole = Qt::UserRole + 1;
    static constexpr int kSelectedImageRole = Qt::UserRole + 2;
    static constexpr int kDataRole = Qt::UserRole + 3;

    explicit CQtDevTreeView(QTreeWidget* tree) : m_tree(tree) {}
    void SetImages(QVector<QIcon> images) { m_images = std::move(images); }
    QTreeWidget* GetTree() const { return m_tree; }
    static QTreeWidgetItem* Item(DevTreeItem item) { return static_cast<QTreeWidgetItem*>(item); }

    void DeleteAllItems() override;
    DevTreeItem InsertItem(DevTreeItem parent, const std::string& text, int image, intptr_t data) override;
    DevTreeItem GetRootItem() const override;
    DevTreeItem GetChildItem(DevTreeItem item) const override;
    DevTreeItem GetNextSiblingItem(DevTreeItem item) const override;
    DevTreeItem GetParentItem(DevTreeItem item) const override;
    int GetItemImage(DevTreeItem item) const override;
    int GetItemSelectedImage(DevTreeItem item) const override;
    void SetItemImage(DevTreeItem item, int image, int selectedImage) override;
    intptr_t GetItemData(DevTreeItem item) const override;
    std::string GetItemText(DevTreeItem item) const override;
    void SetItemText(DevTreeItem item, const std::string& text) override;
    void ReorderChildren(DevTreeItem parent, const std::vector<DevTreeItem>& order) override;
    void Expand(DevTreeItem item) override;
    void SelectItem(DevTreeItem item) override;

private:
    void ShowImage(QTreeWidgetItem* item, int image);

    QTreeWidget* m_tree;
    QVector<QIcon> m_images;
};
