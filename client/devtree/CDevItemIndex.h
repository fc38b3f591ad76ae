// The device tree's index of its device items: device id -> the tree item
// that shows it, made anew whenever the tree is built. A slot per id of the
// tree's id range when the ids lie close together (the usual case: no node
// per device), else a hashed map. The first item of an id found keeps it.
//
// User-interface thread only, as the tree.
#pragma once

#include "client/devtree/CQtDevTreeView.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class CDevItemIndex {
public:
    // One walk over the tree's groups and devices (channels are not
    // entered): view tells a device item and its id.
    void Rebuild(QTreeWidget& tree, CQtDevTreeView& view);
    void Clear();
    // The device's item, or null when the tree has none.
    QTreeWidgetItem* Find(int deviceId) const
    {
        if (!m_slots.empty()) {
            const int64_t at = int64_t{deviceId} - m_firstSlotId;
            return at >= 0 && at < static_cast<int64_t>(m_slots.size()) ? m_slots[static_cast<size_t>(at)] : nullptr;
        }
        auto it = m_items.find(deviceId);
        return it == m_items.end() ? nullptr : it->second;
    }

private:
    std::vector<QTreeWidgetItem*> m_slots;
    int m_firstSlotId = 0;
    std::unordered_map<int, QTreeWidgetItem*> m_items;
    std::vector<std::pair<int, QTreeWidgetItem*>> m_found; // the walk's, kept for its memory
    std::vector<QTreeWidgetItem*> m_stack;                 // the same
};
