// The device tree brought to a changed device list in place, in slices: the
// items of the devices and groups that stay are kept (with what the
// operator opened and selected), those the list lost leave, new ones come,
// moved and renamed ones follow. A list of 100,000 vehicles built anew in
// one event held the window half a second; here the groups are placed at
// once (a few thousand) and the devices a bounded slice at a time, and the
// status road goes on with the kept items in between (the owner sorts and
// counts every group at the end, from the model as it is then).
//
// The end leaves the tree as a build from the list would show it: the same
// items in each group, with the same texts and online images (the owner's
// sort and count make the order and the counts).
//
// User-interface thread only, as the tree.
#pragma once

#include <QList>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CDevItemIndex;
class CQtDevTreeView;
class CVDvsDevice;
class CVMgrDevice;
class QTreeWidget;
class QTreeWidgetItem;

class CDevTreeUpdate {
public:
    // deviceText: a device item's text. tree, view, model and index outlive
    // the update.
    CDevTreeUpdate(QTreeWidget* tree, CQtDevTreeView* view, CVMgrDevice* model, CDevItemIndex* index,
                   std::function<std::string(CVDvsDevice&)> deviceText);

    // Starts over from the model's list as it is now: the group items are
    // placed. False when the tree has no root to keep (it is built anew).
    // expandNewGroups: a group item made here opens, as a build opens them.
    // groups: the root and every group item when the owner keeps them (and
    // the index has every device item): the devices' items are then found
    // by the index a slice at a time, not by a walk of the whole tree.
    bool Start(bool expandNewGroups, const std::vector<QTreeWidgetItem*>* groups = nullptr);
    // Places the next `count` devices (their items made, moved, renamed,
    // shown online or offline, or gone); true when every device is placed.
    bool Step(size_t count);
    // Steps now and then once per turn of the event loop until every device
    // is placed; then done runs (it calls Finish, or Start again).
    void Run(size_t count, std::function<void()> done);
    // After the last step: the groups the list lost leave, the items made
    // show the online state the model has now. The owner then sorts every
    // group and counts them.
    void Finish();
    // Drops the update (the tree is built anew instead).
    void Stop() { m_running = false; }
    bool IsRunning() const { return m_running; }
    // The model's list revision the update places.
    uint64_t Revision() const { return m_revision; }
    QTreeWidgetItem* Root() const { return m_root; }
    // The root and every group item, parents before their children.
    const std::vector<QTreeWidgetItem*>& Parents() const { return m_parents; }

private:
    // The current item (or the item of its channel) leaves: the root is
    // current instead, as a build selects it.
    void Leaving(QTreeWidgetItem* item);
    void MoveTo(QTreeWidgetItem* item, QTreeWidgetItem* parent);
    void PlaceDevice(CVDvsDevice& device);
    void RemoveStaleDevicesBelow(int64_t id);

    QObject m_context; // the next step's timer ends with it
    bool m_scheduled = false;
    QTreeWidget* m_tree;
    CQtDevTreeView* m_view;
    CVMgrDevice* m_model;
    CDevItemIndex* m_index;
    std::function<std::string(CVDvsDevice&)> m_deviceText;
    bool m_running = false;
    uint64_t m_revision = 0;
    QTreeWidgetItem* m_root = nullptr;
    std::vector<QTreeWidgetItem*> m_parents;
    // Group id -> its item, of the groups the list shows.
    std::unordered_map<int, QTreeWidgetItem*> m_groups;
    // The group table is refused (CDevGroupTree::Flat): every device goes
    // below the root.
    bool m_flat = false;
    // The group items the list no longer shows, removed at the end.
    std::vector<QTreeWidgetItem*> m_staleGroups;
    // The device items the tree had at the start, by id ascending; walked
    // beside the model's devices (ids the model passes over are gone).
    std::vector<std::pair<int, QTreeWidgetItem*>> m_had;
    size_t m_hadAt = 0;
    // Or walked in the index beside the model: the ids below this one are
    // done.
    bool m_byIndex = false;
    int64_t m_indexAt = 0;
    int64_t m_nextId = 0;
    bool m_devicesLeft = false;
    // The device items made here, by id (their image follows the model at
    // the end: they are not in the index until the owner counts).
    std::vector<std::pair<int, QTreeWidgetItem*>> m_made;
};
