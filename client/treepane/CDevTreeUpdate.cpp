#include "client/treepane/CDevTreeUpdate.h"

#include "client/core/CUIConfig.h"
#include "client/devtree/CDevItemIndex.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/DevTreeItems.h"

#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <string_view>

CDevTreeUpdate::CDevTreeUpdate(QTreeWidget* tree, CQtDevTreeView* view, CVMgrDevice* model, CDevItemIndex* index,
                               std::function<std::string(CVDvsDevice&)> deviceText)
    : m_tree(tree), m_view(view), m_model(model), m_index(index), m_deviceText(std::move(deviceText))
{
}

bool CDevTreeUpdate::Start(bool expandNewGroups, const std::vector<QTreeWidgetItem*>* groups)
{
    m_running = false;
    m_groups.clear();
    m_staleGroups.clear();
    m_had.clear();
    m_made.clear();
    m_parents.clear();
    m_hadAt = 0;
    m_nextId = INT32_MIN;
    m_indexAt = INT32_MIN;
    m_devicesLeft = true;
    m_root = m_tree->topLevelItemCount() == 1 ? m_tree->topLevelItem(0) : nullptr;
    if (!m_root || m_view->GetItemImage(m_root) != devimg::kRoot)
        return false;
    m_revision = m_model->GetListRevision();

    // The items the tree has: groups by id, devices by id (channels are not
    // entered).
    std::unordered_map<int, QTreeWidgetItem*> hadGroups;
    const auto haveGroup = [&](QTreeWidgetItem* item) {
        if (!hadGroups.emplace(static_cast<int>(m_view->GetItemData(item)), item).second)
            m_staleGroups.push_back(item); // a second item of one id
    };
    m_byIndex = groups != nullptr;
    if (groups) {
        for (QTreeWidgetItem* item : *groups)
            if (item != m_root && CVMgrDevice::IsGroupItem(m_view, item))
                haveGroup(item);
        if (!m_index->ForEachInRange(0, 0, [](int, QTreeWidgetItem*) {})) {
            m_had = m_index->SortedItems(); // ids far apart: sorted once
            m_byIndex = false;
        }
    } else {
        std::vector<QTreeWidgetItem*> stack{m_root};
        while (!stack.empty()) {
            QTreeWidgetItem* item = stack.back();
            stack.pop_back();
            for (int i = 0; i < item->childCount(); ++i) {
                QTreeWidgetItem* child = item->child(i);
                if (CVMgrDevice::IsGroupItem(m_view, child)) {
                    haveGroup(child);
                    stack.push_back(child);
                } else if (CVMgrDevice::IsDeviceItem(m_view, child)) {
                    m_had.emplace_back(static_cast<int>(m_view->GetItemData(child)), child);
                }
            }
        }
        std::sort(m_had.begin(), m_had.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
    }

    // The groups a build shows (CDevGroupTree), each placed below its
    // parent's item, parents first.
    struct GroupFacts {
        int id;
        std::string text;
    };
    std::map<int, std::vector<GroupFacts>> byParent;
    {
        CDevGroupTree shown;
        m_model->MakeGroupTree(&shown);
        m_flat = shown.Flat();
        for (const auto& [parent, children] : shown.Children())
            for (CVDevGroup* group : children)
                byParent[parent].push_back({group->GetId(), devtree::GroupItemText(group->GetName())});
    }
    const QSignalBlocker blocker(m_tree);
    m_parents.push_back(m_root);
    std::vector<std::pair<int, QTreeWidgetItem*>> open{{-1, m_root}};
    for (size_t at = 0; at < open.size(); ++at) {
        const auto [parentId, parentItem] = open[at];
        const auto children = byParent.find(parentId);
        if (children == byParent.end())
            continue;
        for (const GroupFacts& group : children->second) {
            if (m_groups.count(group.id))
                continue;
            QTreeWidgetItem* item = nullptr;
            if (const auto had = hadGroups.find(group.id); had != hadGroups.end()) {
                item = had->second;
                hadGroups.erase(had);
                if (item->parent() != parentItem)
                    MoveTo(item, parentItem);
                // The count behind the name is the owner's to write again.
                const std::string shown = m_view->GetItemText(item);
                if (std::string_view(shown).substr(0, shown.rfind('(')) != group.text) {
                    m_view->SetItemText(item, group.text);
                    m_view->ForgetSortPlace(item);
                }
            } else {
                item = CQtDevTreeView::Item(m_view->InsertItem(parentItem, group.text, devimg::kGroup, group.id));
                if (expandNewGroups)
                    item->setExpanded(true);
            }
            m_groups.emplace(group.id, item);
            m_parents.push_back(item);
            open.emplace_back(group.id, item);
        }
    }
    for (const auto& [id, item] : hadGroups)
        m_staleGroups.push_back(item);
    m_running = true;
    return true;
}

void CDevTreeUpdate::Leaving(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* at = m_tree->currentItem(); at; at = at->parent()) {
        if (at == item) {
            m_tree->setCurrentItem(m_root);
            return;
        }
    }
}

void CDevTreeUpdate::MoveTo(QTreeWidgetItem* item, QTreeWidgetItem* parent)
{
    QTreeWidgetItem* current = m_tree->currentItem();
    bool currentInside = false;
    for (QTreeWidgetItem* at = current; at && !currentInside; at = at->parent())
        currentInside = at == item;
    // The view forgets what was open below an item that leaves its parent:
    // it is opened again below the new one.
    std::vector<QTreeWidgetItem*> expanded;
    std::vector<QTreeWidgetItem*> stack{item};
    while (!stack.empty()) {
        QTreeWidgetItem* at = stack.back();
        stack.pop_back();
        if (at->isExpanded())
            expanded.push_back(at);
        for (int i = 0; i < at->childCount(); ++i)
            stack.push_back(at->child(i));
    }
    item->parent()->removeChild(item);
    parent->addChild(item);
    m_view->ForgetSortPlace(item);
    for (QTreeWidgetItem* at : expanded)
        at->setExpanded(true);
    if (currentInside)
        m_tree->setCurrentItem(current);
}

// The device items whose ids the model passed over leave.
void CDevTreeUpdate::RemoveStaleDevicesBelow(int64_t id)
{
    const auto remove = [this](int deviceId, QTreeWidgetItem* item) {
        Leaving(item);
        if (m_index->Find(deviceId) == item)
            m_index->Forget(deviceId);
        delete item;
    };
    if (m_byIndex) {
        if (id > m_indexAt) {
            m_index->ForEachInRange(m_indexAt, id, remove);
            m_indexAt = id;
        }
        return;
    }
    for (; m_hadAt < m_had.size() && m_had[m_hadAt].first < id; ++m_hadAt)
        remove(m_had[m_hadAt].first, m_had[m_hadAt].second);
}

void CDevTreeUpdate::PlaceDevice(CVDvsDevice& device)
{
    const int id = device.GetId();
    RemoveStaleDevicesBelow(id);
    QTreeWidgetItem* item = nullptr;
    if (m_byIndex) {
        item = m_index->Find(id);
        m_indexAt = int64_t{id} + 1;
    } else {
        if (m_hadAt < m_had.size() && m_had[m_hadAt].first == id)
            item = m_had[m_hadAt++].second;
        // A second item of the same id (none in a tree this pane built) leaves.
        RemoveStaleDevicesBelow(int64_t{id} + 1);
    }
    // Below its group's item, or below the root when the tree shows no such
    // group (a refused table, a group left out of it or not in it), as a
    // build places it.
    QTreeWidgetItem* parent = m_root;
    if (!m_flat)
        if (const auto group = m_groups.find(device.GetGroupId()); group != m_groups.end())
            parent = group->second;
    const std::string text = m_deviceText(device);
    const bool online = device.GetOnline() != 0;
    const int image = online ? devimg::kDeviceOnline : devimg::kDeviceOffline;
    if (!item) {
        item = CQtDevTreeView::Item(m_view->InsertItem(parent, text, image, id));
        if (device.GetChannelCount() > 0)
            m_view->DeferChildren(item);
        m_made.emplace_back(id, item);
        return;
    }
    if (item->parent() != parent)
        MoveTo(item, parent);
    if (m_view->GetItemText(item) != text) {
        m_view->SetItemText(item, text);
        m_view->ForgetSortPlace(item);
    }
    // Shown online or offline as the model has it (the status road's own
    // images of a device that stayed in its state are kept).
    const CDevItemIndex::Slot* slot = m_index->FindSlot(id);
    if (!slot || slot->item != item || slot->online != online) {
        m_view->SetItemImage(item, image, image);
        m_view->SetItemOnline(item, online);
    }
    // Channel items built from the old record are built again from the new.
    if (!m_view->HasDeferredChildren(item) && item->childCount() > 0) {
        bool same = item->childCount() == device.GetChannelCount();
        for (int c = 0; same && c < item->childCount(); ++c)
            same = m_view->GetItemText(item->child(c)) == device.GetChannelName(c);
        if (!same) {
            // What the operator had of them is put back as a build restores
            // it: opened, and the selected channel when it is still there.
            const bool expanded = item->isExpanded();
            QTreeWidgetItem* current = m_tree->currentItem();
            const int channel = current && current->parent() == item ? item->indexOfChild(current) : -1;
            if (channel >= 0)
                m_tree->setCurrentItem(item);
            qDeleteAll(item->takeChildren());
            if (device.GetChannelCount() > 0) {
                m_view->DeferChildren(item);
                if (expanded || channel >= 0)
                    m_view->BuildChildren(item);
                item->setExpanded(expanded);
            }
            if (channel >= 0)
                m_tree->setCurrentItem(channel < item->childCount() ? item->child(channel) : m_root);
        }
    }
}

bool CDevTreeUpdate::Step(size_t count)
{
    if (!m_running)
        return true;
    if (!m_devicesLeft)
        return true;
    const QSignalBlocker blocker(m_tree);
    // The model's lock is held while the slice places its devices: no
    // merge changes them under the walk.
    m_devicesLeft = m_model->VisitDevicesFrom(
        m_nextId, count, [this](CVDvsDevice& device) { PlaceDevice(device); }, &m_nextId);
    if (!m_devicesLeft)
        RemoveStaleDevicesBelow(int64_t{INT32_MAX} + 1);
    return !m_devicesLeft;
}

void CDevTreeUpdate::Run(size_t count, std::function<void()> done)
{
    if (!m_running)
        return;
    if (Step(count)) {
        done();
        return;
    }
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, &m_context, [this, count, done = std::move(done)]() mutable {
        m_scheduled = false;
        Run(count, std::move(done));
    });
}

void CDevTreeUpdate::Finish()
{
    if (!m_running)
        return;
    m_running = false;
    const QSignalBlocker blocker(m_tree);
    // Every stale group out of the tree first (one may hold another), then
    // freed with what is left below it (no device: those were placed).
    for (QTreeWidgetItem* group : m_staleGroups) {
        Leaving(group);
        if (group->parent())
            group->parent()->removeChild(group);
    }
    for (QTreeWidgetItem* group : m_staleGroups)
        delete group;
    m_staleGroups.clear();
    // Statuses that came for a made device while it was not yet counted
    // changed the model only: its item shows the model's state now.
    for (const auto& [id, item] : m_made) {
        CVDvsDevice* device = m_model->FindDevice(id);
        const bool online = device && device->GetOnline() != 0;
        const int image = online ? devimg::kDeviceOnline : devimg::kDeviceOffline;
        m_view->SetItemImage(item, image, image);
        m_view->SetItemOnline(item, online);
    }
    m_made.clear();
    m_had.clear();
    m_groups.clear();
    // As a build does, the groups above the selected item end open: the
    // selection stays in sight whatever the slices moved (the sorts that
    // follow keep what is open).
    if (QTreeWidgetItem* current = m_tree->currentItem()) {
        for (QTreeWidgetItem* at = current->parent(); at; at = at->parent())
            if (!at->isExpanded())
                at->setExpanded(true);
    }
}
