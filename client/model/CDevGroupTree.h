// The groups a device tree shows, from the group table as the server sent
// it: each group below its parent, the top groups (parent -1) below the
// root. The table is outside data, so every walk here is a loop over an
// index made once (a parent's children by its id), never a recursion:
// - a group is shown only when a chain of known parents leads from it to
//   the root; a group in a cycle of parents, below an unknown group, its
//   own parent or with the root's id (-1, which only the root stands for)
//   is left out, and counted; its devices are shown below the root, as are
//   those of a group the table does not have (no vehicle leaves the tree);
// - a table of more groups or deeper than a tree can show is refused
//   whole: the tree then shows no group and every device below the root
//   (the operator still finds every vehicle, and is told why).
// Nothing here reads the model's lock: the caller holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

class CVDevGroup;

class CDevGroupTree {
public:
    // The parent id of a top group, and the id the tree's root stands for.
    static constexpr int kRootId = -1;
    // Beyond these the table is refused: far above any fleet's groups (an
    // operator reads a few hundred), far under what would make a window's
    // tree slow; the depth keeps every walk of the tree's items (the
    // widget's own included) to a few hundred kilobytes of stack.
    static constexpr size_t kMaxGroups = 100000;
    static constexpr int kMaxDepth = 1000;

    enum Refusal : uint8_t { kNotRefused, kTooManyGroups, kTooDeep };
    struct Facts {
        size_t groups = 0;  // in the table
        size_t leftOut = 0; // not shown, the table not refused
        Refusal refusal = kNotRefused;
        bool operator==(const Facts& other) const
        {
            return groups == other.groups && leftOut == other.leftOut && refusal == other.refusal;
        }
        bool operator!=(const Facts& other) const { return !(*this == other); }
    };
    // Each shown parent's shown children in ascending id (the root's under
    // kRootId); only parents with children have a list.
    using ByParent = std::map<int, std::vector<CVDevGroup*>>;
    // The model's groups: id → group.
    using Table = std::map<int, std::unique_ptr<CVDevGroup>>;

    void Make(const Table& table);

    const ByParent& Children() const { return m_children; }
    const Facts& GetFacts() const { return m_facts; }
    // No group shown: every device goes below the root.
    bool Flat() const { return m_facts.refusal != kNotRefused; }
    // Whether the tree shows the group (a device of a group it does not
    // show goes below the root).
    bool Shows(int groupId) const { return m_shown.count(groupId) != 0; }

    // A group's ancestors (its parent first, up to an unknown id or one met
    // before) and descendants (children first), found through an index of
    // the table made once: a walk as long as the table, whatever its shape.
    // False for an unknown group.
    static bool Family(const Table& table, int groupId, std::vector<const CVDevGroup*>* ancestors,
                       std::vector<const CVDevGroup*>* descendants);

private:
    ByParent m_children;
    std::unordered_set<int> m_shown;
    Facts m_facts;
};
