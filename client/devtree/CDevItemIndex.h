// The device tree's index of its device items: device id -> the slot of the
// tree item that shows it, made anew whenever the tree is built. A slot per
// id of the tree's id range when the ids lie close together (the usual
// case: no node per device), else a hashed map. The first item of an id
// found keeps it. Besides the item, a slot keeps what its owner counts of
// the device: the group it is counted in and whether it counted online.
//
// User-interface thread only, as the tree.
#pragma once

#include "client/devtree/CQtDevTreeView.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class CDevItemIndex {
public:
    struct Slot {
        QTreeWidgetItem* item = nullptr;
        int group = -1; // the owner's index of the group it is counted in; -1: none
        bool online = false;
    };

    // One walk over the tree's groups and devices (channels are not
    // entered): view tells a device item and its id.
    void Rebuild(QTreeWidget& tree, CQtDevTreeView& view);
    // The same made by a walk of the owner's (its count of the groups, so
    // the tree is walked once): BeginRebuild, then Add for each device item
    // the walk meets with the slot's group and online flag, then EndRebuild.
    // Until EndRebuild the index finds nothing.
    void BeginRebuild();
    void Add(int deviceId, QTreeWidgetItem* item, int group, bool online)
    {
        m_found.push_back({deviceId, Slot{item, group, online}});
    }
    void EndRebuild();
    void Clear();
    // The device's item left the tree: its id finds none from now on.
    void Forget(int deviceId)
    {
        if (Slot* slot = FindSlot(deviceId))
            *slot = Slot{};
        m_items.erase(deviceId);
    }
    // The device's slot, or null when the tree has no item of it.
    Slot* FindSlot(int deviceId)
    {
        if (!m_slots.empty()) {
            const int64_t at = int64_t{deviceId} - m_firstSlotId;
            if (at < 0 || at >= static_cast<int64_t>(m_slots.size()))
                return nullptr;
            Slot& slot = m_slots[static_cast<size_t>(at)];
            return slot.item ? &slot : nullptr;
        }
        auto it = m_items.find(deviceId);
        return it == m_items.end() ? nullptr : &it->second;
    }
    // With the ids close together (slots): calls fn(id, item) for every
    // device item whose id lies in [from, to), in ascending id, and returns
    // true; false (and no call) when the index is a hashed map.
    template <typename Fn>
    bool ForEachInRange(int64_t from, int64_t to, Fn fn)
    {
        if (m_slots.empty())
            return m_items.empty();
        const int64_t end = int64_t{m_firstSlotId} + static_cast<int64_t>(m_slots.size());
        for (int64_t id = std::max(from, int64_t{m_firstSlotId}); id < std::min(to, end); ++id)
            if (QTreeWidgetItem* item = m_slots[static_cast<size_t>(id - m_firstSlotId)].item)
                fn(static_cast<int>(id), item);
        return true;
    }
    // Every device id with its item, in ascending id.
    std::vector<std::pair<int, QTreeWidgetItem*>> SortedItems() const;
    // The device's item, or null when the tree has none.
    QTreeWidgetItem* Find(int deviceId) const
    {
        const Slot* slot = const_cast<CDevItemIndex*>(this)->FindSlot(deviceId);
        return slot ? slot->item : nullptr;
    }

private:
    std::vector<Slot> m_slots;
    int m_firstSlotId = 0;
    std::unordered_map<int, Slot> m_items;
    struct Found {
        int id;
        Slot slot;
    };
    std::vector<Found> m_found;            // the walk's, kept for its memory
    std::vector<QTreeWidgetItem*> m_stack; // the same
};
