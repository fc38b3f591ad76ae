#include "client/model/CDevGroupTree.h"

#include "client/model/CVDevGroup.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Each parent id's children in ascending id (the table's order), of the
// entries whose record has the entry's id, that are not their own parent
// and whose id is not the root's.
std::unordered_map<int, std::vector<CVDevGroup*>> ChildrenIndex(const CDevGroupTree::Table& table)
{
    std::unordered_map<int, std::vector<CVDevGroup*>> index;
    index.reserve(table.size());
    for (const auto& [id, group] : table) {
        if (!group || group->GetId() != id || group->GetParentId() == id || id == CDevGroupTree::kRootId)
            continue;
        index[group->GetParentId()].push_back(group.get());
    }
    return index;
}

} // namespace

void CDevGroupTree::Make(const Table& table)
{
    m_children.clear();
    m_shown.clear();
    m_facts = Facts{};
    m_facts.groups = table.size();
    if (table.size() > kMaxGroups) {
        m_facts.refusal = kTooManyGroups;
        return;
    }
    std::unordered_map<int, std::vector<CVDevGroup*>> index = ChildrenIndex(table);
    // Level by level from the root: each group has one parent, so a group
    // is met once, and a cycle (which no chain from the root enters, the
    // root's id being no group's) is never met.
    size_t shown = 0;
    std::vector<int> level{kRootId};
    std::vector<int> next;
    for (int depth = 1; !level.empty(); ++depth) {
        next.clear();
        for (const int parent : level) {
            const auto children = index.find(parent);
            if (children == index.end())
                continue;
            if (depth > kMaxDepth) {
                m_children.clear();
                m_shown.clear();
                m_facts.refusal = kTooDeep;
                return;
            }
            for (CVDevGroup* child : children->second) {
                next.push_back(child->GetId());
                m_shown.insert(child->GetId());
            }
            shown += children->second.size();
            m_children.emplace(parent, std::move(children->second));
        }
        level.swap(next);
    }
    m_facts.leftOut = table.size() - shown;
}

bool CDevGroupTree::Family(const Table& table, int groupId, std::vector<const CVDevGroup*>* ancestors,
                           std::vector<const CVDevGroup*>* descendants)
{
    const auto self = table.find(groupId);
    if (self == table.end() || !self->second)
        return false;
    // Ancestors, up to an unknown id or one met before (a cycle).
    std::unordered_set<int> met;
    for (int id = self->second->GetParentId();;) {
        const auto it = table.find(id);
        if (it == table.end() || !it->second || !met.insert(id).second)
            break;
        ancestors->push_back(it->second.get());
        id = it->second->GetParentId();
    }
    // Descendants, level by level through the index, each group once.
    std::unordered_map<int, std::vector<std::pair<int, const CVDevGroup*>>> index;
    index.reserve(table.size());
    for (const auto& [id, group] : table)
        if (group && group->GetParentId() != id)
            index[group->GetParentId()].emplace_back(id, group.get());
    std::unordered_set<int> found{groupId};
    std::vector<int> open{groupId};
    for (size_t at = 0; at < open.size(); ++at) {
        const auto children = index.find(open[at]);
        if (children == index.end())
            continue;
        for (const auto& [id, group] : children->second) {
            if (!found.insert(id).second)
                continue;
            descendants->push_back(group);
            open.push_back(id);
        }
    }
    return true;
}
