#include "client/treepane/CDevTreeState.h"

#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CVMgrDevice.h"

#include <QScrollBar>
#include <QTreeWidget>

#include <vector>

// An item's identity across rebuilds: its kind (image class), its id and,
// for a channel, its device.
CDevTreeState::ItemKey CDevTreeState::KeyOf(QTreeWidgetItem* item) const
{
    if (!item)
        return {};
    auto data = [this](QTreeWidgetItem* of) { return of ? static_cast<int>(m_view->GetItemData(of)) : 0; };
    if (CVMgrDevice::IsChannelItem(m_view, item))
        return {3, data(item->parent()), data(item)};
    if (CVMgrDevice::IsDeviceItem(m_view, item))
        return {2, data(item), 0};
    if (CVMgrDevice::IsGroupItem(m_view, item))
        return {1, data(item), 0};
    return {item->parent() ? 0 : 4, 0, 0};
}

void CDevTreeState::Save()
{
    Save(true);
}

void CDevTreeState::Save(bool items)
{
    m_valid = false;
    m_itemsSaved = items;
    m_current = ItemKey{};
    m_expanded.clear();
    m_devicesSaved = false;
    m_scroll = 0;
    if (m_tree->topLevelItemCount() == 0)
        return;
    m_valid = true;
    if (QScrollBar* bar = m_tree->verticalScrollBar())
        m_scroll = bar->value();
    if (!items)
        return;
    m_current = KeyOf(m_tree->currentItem());
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        stack.push_back(m_tree->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (item->childCount() == 0)
            continue;
        const ItemKey key = KeyOf(item);
        m_expanded[key] = item->isExpanded();
        m_devicesSaved = m_devicesSaved || key.kind == 2;
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
}

void CDevTreeState::SaveScroll()
{
    Save(false);
}

void CDevTreeState::Restore()
{
    if (!m_valid)
        return;
    if (!m_itemsSaved) {
        m_restoreScroll = m_scroll;
        return;
    }
    QTreeWidgetItem* current = nullptr;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        stack.push_back(m_tree->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        const ItemKey key = KeyOf(item);
        if (key == m_current)
            current = item;
        // A vehicle is looked for only when one had its channel items (of
        // 100,000 vehicles, usually none: the groups alone were saved).
        const auto it = key.kind != 2 || m_devicesSaved ? m_expanded.find(key) : m_expanded.end();
        // A vehicle that was open, or whose channel was selected, has its
        // channel items again (the signals that build them on opening are
        // blocked here).
        if ((it != m_expanded.end() && it->second) || (m_current.kind == 3 && key.kind == 2 && key.id == m_current.id))
            m_view->BuildChildren(item);
        if (it != m_expanded.end())
            item->setExpanded(it->second);
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
    if (current)
        m_tree->setCurrentItem(current);
    m_restoreScroll = m_scroll;
}
