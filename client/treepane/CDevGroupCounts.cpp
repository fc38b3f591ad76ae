#include "client/treepane/CDevGroupCounts.h"

#include "client/core/LangTexts.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CVDevGroup.h"
#include "client/treepane/IDevTreeSelection.h"

#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

void CDevGroupCounts::CountOnline(CDevItemIndex::Slot& slot, bool online)
{
    if (m_generation != m_view->Generation()) {
        m_countAll = true; // built anew since the count: counted again
        m_dirty = true;
        return;
    }
    if (slot.online == online)
        return;
    slot.online = online;
    if (slot.group >= 0) {
        m_groups[static_cast<size_t>(slot.group)].online += online ? 1 : -1;
        m_dirty = true;
    }
}

void CDevGroupCounts::Update(bool all, const std::function<void()>& beforeCountAll, bool fromPlan)
{
    if (all || m_countAll || m_generation != m_view->Generation()) {
        if (beforeCountAll)
            beforeCountAll();
        if (fromPlan)
            CountPlanned();
        else
            CountAll();
    }
    Show();
}

// The count of all from the plan's rows, in tree order as the walk of
// CountAll meets the items: the rows and their items are read one after
// the other, no item of the tree is visited.
void CDevGroupCounts::CountPlanned()
{
    m_countAll = false;
    m_groups.clear();
    m_generation = m_view->Generation();
    const std::vector<CDevTreePlan::Row>& rows = m_view->ShownPlan().Rows();
    const std::vector<QTreeWidgetItem*>& items = m_view->ShownPlanItems();
    m_index->BeginRebuild();
    // The groups the walk is inside: their index and where their rows end.
    m_open.clear();
    for (uint32_t at = 0; at < rows.size() && at < items.size(); ++at) {
        while (!m_open.empty() && at >= m_open.back().second)
            m_open.pop_back();
        const CDevTreePlan::Row& row = rows[at];
        const int parent = m_open.empty() ? -1 : m_open.back().first;
        if (row.kind == CDevTreePlan::kDeviceRow && parent >= 0) {
            const bool on = row.image == devimg::kDeviceOnline;
            Group& group = m_groups[static_cast<size_t>(parent)];
            ++group.total;
            group.online += on ? 1 : 0;
            m_index->Add(row.id, items[at], parent, on);
        } else if (row.kind != CDevTreePlan::kDeviceRow) {
            m_open.emplace_back(static_cast<int>(m_groups.size()), row.next);
            m_groups.push_back({items[at], parent, 0, 0, -1, -1, false});
        }
    }
    m_index->EndRebuild();
}

void CDevGroupCounts::CountAll()
{
    m_countAll = false;
    m_groups.clear();
    m_generation = m_view->Generation();
    COnlineIds& online = m_onlineIds;
    m_devices->CollectOnlineIds(&online);
    // The index of the device items is made by this walk too: each slot
    // gets its group where the walk meets its item.
    m_index->BeginRebuild();
    // Depth first, each group entered where the walk meets it, with a stack
    // of the items it is in (the depth is the server's group table's).
    struct Open {
        QTreeWidgetItem* item;
        int at;    // its place in m_groups
        int child; // the next child to walk
        int devices;
        int devicesOnline;
    };
    std::vector<Open> open;
    const auto enter = [&](QTreeWidgetItem* item, int parent) {
        open.push_back({item, static_cast<int>(m_groups.size()), 0, 0, 0});
        m_groups.push_back({item, parent, 0, 0, -1, -1, false});
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        enter(m_tree->topLevelItem(i), -1);
        while (!open.empty()) {
            Open& at = open.back();
            if (at.child >= at.item->childCount()) {
                m_groups[static_cast<size_t>(at.at)].online = at.devicesOnline;
                m_groups[static_cast<size_t>(at.at)].total = at.devices;
                open.pop_back();
                continue;
            }
            QTreeWidgetItem* child = at.item->child(at.child++);
            if (CVMgrDevice::IsDeviceItem(m_view, child)) {
                const int id = static_cast<int>(m_view->GetItemData(child));
                const bool on = online.Contains(id);
                ++at.devices;
                at.devicesOnline += on ? 1 : 0;
                // The first item of an id keeps the slot.
                m_index->Add(id, child, at.at, on);
            } else if (CVMgrDevice::IsGroupItem(m_view, child)) {
                enter(child, at.at); // at is no longer valid
            }
        }
    }
    m_index->EndRebuild();
}

// Adds the counts up the groups (every group comes after its parent) and
// writes the text of each item whose counts changed.
void CDevGroupCounts::Show()
{
    std::vector<std::pair<int, int>> sums(m_groups.size());
    for (size_t i = 0; i < m_groups.size(); ++i)
        sums[i] = {m_groups[i].online, m_groups[i].total};
    for (size_t i = m_groups.size(); i-- > 0;) {
        const int parent = m_groups[i].parent;
        if (parent >= 0) {
            sums[static_cast<size_t>(parent)].first += sums[i].first;
            sums[static_cast<size_t>(parent)].second += sums[i].second;
        }
    }
    for (size_t i = 0; i < m_groups.size(); ++i) {
        Group& group = m_groups[i];
        if (group.shownOnline == sums[i].first && group.shownTotal == sums[i].second)
            continue;
        std::string name;
        if (m_view->GetItemImage(group.item) == 0) {
            name = GetLangText(IDevTreeSelection::kRootTextId);
        } else if (CVDevGroup* found = m_devices->FindGroup(static_cast<int>(m_view->GetItemData(group.item)))) {
            name = found->GetName();
        } else {
            continue;
        }
        group.shownOnline = sums[i].first;
        group.shownTotal = sums[i].second;
        char numbers[32];
        std::snprintf(numbers, sizeof(numbers), "(%d/%d)", sums[i].first, sums[i].second);
        const QString text = QString::fromStdString(name + numbers);
        if (group.item->text(0) != text)
            group.item->setText(0, text);
    }
}
