/*
 * Builds the device index in two steps: the items are first collected in m_found, then EndRebuild
 * stores them either as one slot per id or as a hashed map, depending on how widely the ids
 * spread. Just one of the two containers is filled by a rebuild, and the lookups take a non-empty
 * m_slots as the sign that the slot form is in use.
 */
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
    BeginRebuild();
    m_stack.clear();
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        m_stack.push_back(tree.topLevelItem(i));
    while (!m_stack.empty()) {
        // Items are taken from the back, so a later sibling is met before an earlier one; with an
        // id shown twice, the item met first wins.
        QTreeWidgetItem* item = m_stack.back();
        m_stack.pop_back();
        if (CVMgrDevice::IsDeviceItem(&view, item)) {
            Add(static_cast<int>(view.GetItemData(item)), item, -1, false);
            continue;
        }
        for (int i = 0; i < item->childCount(); ++i)
            m_stack.push_back(item->child(i));
    }
    EndRebuild();
}

std::vector<std::pair<int, QTreeWidgetItem*>> CDevItemIndex::SortedItems() const
{
    std::vector<std::pair<int, QTreeWidgetItem*>> items;
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].item)
            items.emplace_back(static_cast<int>(m_firstSlotId + static_cast<int64_t>(i)), m_slots[i].item);
    for (const auto& [id, slot] : m_items)
        items.emplace_back(id, slot.item);
    // Needed for the hashed form; slots already come out ascending.
    std::sort(items.begin(), items.end());
    return items;
}

void CDevItemIndex::BeginRebuild()
{
    Clear();
}

void CDevItemIndex::EndRebuild()
{
    if (m_found.empty())
        return;
    int low = m_found.front().id;
    int high = low;
    for (const Found& found : m_found) {
        low = std::min(low, found.id);
        high = std::max(high, found.id);
    }
    // Counted in 64 bits, as the distance between two ints can overflow an int. Ids 5, 7 and 9
    // give 5 slots, those of 6 and 8 staying empty.
    const int64_t range = int64_t{high} - low + 1;
    if (IdsLieClose(range, m_found.size())) {
        m_firstSlotId = low;
        m_slots.assign(static_cast<size_t>(range), Slot{});
        for (const Found& found : m_found) {
            Slot& slot = m_slots[static_cast<size_t>(int64_t{found.id} - low)];
            if (!slot.item)
                slot = found.slot;
        }
    } else {
        m_items.reserve(m_found.size());
        for (const Found& found : m_found)
            m_items.emplace(found.id, found.slot);
    }
    m_found.clear();
}
