/*
 * Builds a two-level tree from the flat entry list of BuildStatisticTree and turns a change of the
 * current item into a call on the owner. Each item carries its page value under Qt::UserRole and
 * its text id under the role after it, which FindItem searches. FillTree selects an item at its
 * end, so filling can already call the owner.
 */
#include "client/statistics/widgets/CDlgStatisticCategory.h"

#include "client/core/CUIConfig.h"
#include "client/statistics/core/StatisticTree.h"
#include "client/statistics/widgets/IStatisticCategoryOwner.h"
#include "client/statistics/widgets/StatisticWidgets.h"

#include <QTreeWidget>

CDlgStatisticCategory::CDlgStatisticCategory(IStatisticCategoryOwner* owner, QWidget* parent)
    : QWidget(parent), m_owner(owner), m_tree(new QTreeWidget(this))
{
    setObjectName("CDlgStatisticCategory");
    m_tree->setObjectName("tree1235");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelChanged(); });
}

void CDlgStatisticCategory::resizeEvent(QResizeEvent*)
{
    m_tree->setGeometry(rect());
}

void CDlgStatisticCategory::FillTree()
{
    m_tree->clear();
    QTreeWidgetItem* group = nullptr;
    QTreeWidgetItem* first = nullptr;
    for (const StatTreeItem& entry : BuildStatisticTree(theUIConfig)) {
        auto* item = new QTreeWidgetItem(QStringList(LangQ(entry.textId)));
        item->setData(0, Qt::UserRole, entry.data);
        item->setData(0, Qt::UserRole + 1, entry.textId);
        if (entry.group) {
            m_tree->addTopLevelItem(item);
            group = item;
        } else if (group) {
            group->addChild(item);
        } else {
            // An entry ahead of the first group has no parent that would own it, so it is deleted
            // here instead of leaking.
            delete item;
            continue;
        }
        if (entry.textId == 80082)
            first = item;
    }
    m_tree->expandAll();
    if (first)
        m_tree->setCurrentItem(first);
}

QTreeWidgetItem* CDlgStatisticCategory::FindItem(int textId) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole + 1).toInt() == textId)
            return *it;
    return nullptr;
}

void CDlgStatisticCategory::OnSelChanged()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const int data = item->data(0, Qt::UserRole).toInt();
    if (data == 0)
        return;
    // Values above kStatHostBase are a host number plus that base: kStatHostBase + 3 shows host 3.
    // Other nonzero values go to ShowNamedPage unchanged, and 0 shows nothing.
    if (data > kStatHostBase)
        m_owner->ShowConditionHost(data - kStatHostBase);
    else
        m_owner->ShowNamedPage(data);
}
