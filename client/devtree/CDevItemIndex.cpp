#include "client/devtree/CDevItemIndex.h"

#include "client/model/CVMgrDevice.h"

#include <QTreeWidget>

#include <algorithm>

void CDevItemIndex::Clear()
{
    m_slots.clear();
    m_items.clear();
    m_found.clear();
}

void CDevItemIndex::Rebuild(QTreeWidget& tree, CQtDevTreeView& view)
{
    Clear();
    int low = 0;
    int high = 0;
    m_stack.clear();
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        m_stack.push_back(tree.topLevelItem(i));
    while (!m_stack.empty()) {
        QTreeWidgetItem* item = m_stack.back();
        m_stack.pop_back();
        if (CVMgrDevice::IsDeviceItem(&view, item)) {
            const int id = static_cast<int>(view.GetItemData(item));
            low = m_found.empty() ? id : std::min(low, id);
            high = m_found.empty() ? id : std::max(high, id);
            m_found.emplace_back(id, item);
            continue;
        }
        for (int i = 0; i < item->childCount(); ++i)
            m_stack.push_back(item->child(i));
    }
    if (m_found.empty())
        return;
    const int64_t range = int64_t{high} - low + 1;
    if (IdsLieClose(range, m_found.size())) {
        m_firstSlotId = low;
        m_slots.assign(static_cast<size_t>(range), Slot{});
        for (const auto& [id, item] : m_found) {
            QTreeWidgetItem*& slot = m_slots[static_cast<size_t>(int64_t{id} - low)].item;
            if (!slot)
                slot = item;
        }
    } else {
        m_items.reserve(m_found.size());
        for (const auto& [id, item] : m_found)
            m_items.emplace(id, Slot{item});
    }
    m_found.clear();
}
