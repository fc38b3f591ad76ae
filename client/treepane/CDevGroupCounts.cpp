#include "client/treepane/CDevGroupCounts.h"

#include "client/core/LangTexts.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CVDevGroup.h"
#include "client/treepane/CDevTreeMenu.h"

#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdio>
#include <string>
#include <utility>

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

void CDevGroupCounts::Update(bool all, const std::function<void()>& beforeCountAll)
{
    if (all || m_countAll || m_generation != m_view->Generation()) {
        if (beforeCountAll)
            beforeCountAll();
        CountAll();
    }
    Show();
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
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int parent) {
        const int at = static_cast<int>(m_groups.size());
        m_groups.push_back({item, parent, 0, 0, -1, -1, false});
        int devices = 0;
        int devicesOnline = 0;
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            if (CVMgrDevice::IsDeviceItem(m_view, child)) {
                const int id = static_cast<int>(m_view->GetItemData(child));
                const bool on = online.Contains(id);
                ++devices;
                devicesOnline += on ? 1 : 0;
                // The first item of an id keeps the slot.
                m_index->Add(id, child, at, on);
            } else if (CVMgrDevice::IsGroupItem(m_view, child)) {
                walk(child, at);
            }
        }
        m_groups[static_cast<size_t>(at)].online = devicesOnline;
        m_groups[static_cast<size_t>(at)].total = devices;
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        walk(m_tree->topLevelItem(i), -1);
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
