// The statistics window's category tree: choosing an item shows its
// condition host or its named page.
//
// User-interface thread only.
#pragma once

#include <QWidget>

class IStatisticCategoryOwner;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgStatisticCategory : public QWidget {
public:
    // owner: shows the chosen page; kept, outliving the tree.
    CDlgStatisticCategory(IStatisticCategoryOwner* owner, QWidget* parent = nullptr);
    void FillTree();
    QTreeWidget* Tree() const { return m_tree; }
    // The item of a text id; null when the tree does not show it.
    QTreeWidgetItem* FindItem(int textId) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelChanged();

    IStatisticCategoryOwner* m_owner;
    QTreeWidget* m_tree;
};
