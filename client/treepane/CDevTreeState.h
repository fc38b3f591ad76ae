// What the operator sees of the device tree, kept across a rebuild: the
// selected item, which items are open and the scroll position. Items are
// known by their kind (group, device, channel, root), their id and, for a
// channel, its device, so a rebuilt tree finds them again.
//
// User-interface thread only.
#pragma once

#include <map>
#include <tuple>

class CQtDevTreeView;
class QTreeWidget;
class QTreeWidgetItem;

class CDevTreeState {
public:
    // An item's identity across rebuilds.
    struct ItemKey {
        int kind = -1; // 0 other, 1 group, 2 device, 3 channel, 4 root
        int id = 0;
        int channel = 0;
        bool operator==(const ItemKey& other) const
        {
            return kind == other.kind && id == other.id && channel == other.channel;
        }
        bool operator<(const ItemKey& other) const
        {
            return std::tie(kind, id, channel) < std::tie(other.kind, other.id, other.channel);
        }
    };

    // tree and view: kept, not owned; they outlive the state.
    CDevTreeState(QTreeWidget* tree, CQtDevTreeView* view) : m_tree(tree), m_view(view) {}

    // Takes what the tree shows now (nothing of an empty tree).
    void Save();
    // Takes the scroll position alone, of a tree that keeps its items.
    void SaveScroll();
    // Gives the rebuilt tree the saved selection and open items (building
    // the channel items of an open vehicle, or of the selected channel's);
    // the scroll position waits in ScrollToRestore until the tree is laid
    // out.
    void Restore();
    // The saved scroll position once restored; -1 when none is waiting.
    int ScrollToRestore() const { return m_restoreScroll; }
    void ClearScrollToRestore() { m_restoreScroll = -1; }

private:
    ItemKey KeyOf(QTreeWidgetItem* item) const;
    void Save(bool items);

    QTreeWidget* m_tree;
    CQtDevTreeView* m_view;
    bool m_valid = false;
    bool m_itemsSaved = false; // else the scroll position alone
    ItemKey m_current;
    std::map<ItemKey, bool> m_expanded;
    bool m_devicesSaved = false; // a vehicle's item among m_expanded
    int m_scroll = 0;
    int m_restoreScroll = -1;
};
