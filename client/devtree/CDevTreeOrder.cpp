#include "client/devtree/CDevTreeOrder.h"

#include <QTimerEvent>

void CDevTreeOrder::EndBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth > 0)
        return;
    if (m_dirtyGeneration != m_view.Generation()) {
        // Built anew since: every group is sorted.
        m_dirtyParents.clear();
        m_dirtyGroups.clear();
    }
    // Hundreds of groups may move at a large fleet's batch end: the view
    // puts back what the operator sees, and lays its rows out, once.
    m_view.BeginReorders();
    for (int index : m_dirtyGroups) {
        DevTreeItem item = m_view.TakeGroupForSort(index);
        if (m_dirtyParents.count(item) || m_view.GroupKeptInOrder(index, m_view.PlaceEdits()))
            continue;
        m_view.SortParent(item);
        m_view.GroupSorted(index, m_view.PlaceEdits());
    }
    m_dirtyGroups.clear();
    for (DevTreeItem parent : m_dirtyParents)
        m_view.SortParent(parent);
    m_view.EndReorders();
    m_dirtyParents.clear();
    m_lastDirtyParent = nullptr;
    m_view.ShowChangedCounts();
    if (m_repaintAfterBatch)
        m_view.Repaint();
    m_repaintAfterBatch = false;
}

void CDevTreeOrder::BeginStatusBatch()
{
    if (m_orderFrame.isActive()) {
        m_orderFrame.stop();
        TakeFrameDevices();
    } else {
        BeginBatch();
    }
    m_quietImages = true;
}

void CDevTreeOrder::EndStatusBatch()
{
    m_quietImages = false;
    EndBatch();
}

void CDevTreeOrder::PauseStatusBatch()
{
    m_quietImages = false;
    if (m_repaintAfterBatch)
        m_view.Repaint();
    m_repaintAfterBatch = false;
}

void CDevTreeOrder::ResumeStatusBatch()
{
    m_quietImages = true;
}

void CDevTreeOrder::DeferTreeOrder()
{
    if (m_orderFrame.isActive())
        return;
    BeginBatch();
    m_orderFrame.start(kOrderFrameMs, this);
}

void CDevTreeOrder::FlushOrderFrame()
{
    if (!m_orderFrame.isActive())
        return;
    m_orderFrame.stop();
    TakeFrameDevices();
    EndBatch();
}

void CDevTreeOrder::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_orderFrame.timerId()) {
        FlushOrderFrame();
        return;
    }
    QObject::timerEvent(event);
}

// Only the parents are wanted: the channel items of a closed vehicle stay
// unbuilt (built for every vehicle whose online state changed, they would
// grow the tree, which a re-login with the same list keeps, to every
// vehicle's channels over a shift).
void CDevTreeOrder::TakeFrameDevices()
{
    for (int deviceId : m_frameDevices)
        if (DevTreeItem parent = m_view.DeviceParent(deviceId))
            MarkParentDirty(parent);
    m_frameDevices.clear();
}

void CDevTreeOrder::FollowGeneration(uint64_t generation)
{
    m_dirtyParents.clear();
    m_dirtyGroups.clear();
    m_lastDirtyParent = nullptr;
    m_dirtyGeneration = generation;
}

void CDevTreeOrder::MarkParentAlone(DevTreeItem parent)
{
    if (parent == m_lastDirtyParent)
        return;
    m_dirtyParents.insert(parent);
    m_lastDirtyParent = parent;
}

void CDevTreeOrder::AddDirtyGroup(int group)
{
    m_dirtyGroups.push_back(group);
}

void CDevTreeOrder::KeepFrameDevice(int deviceId)
{
    m_frameDevices.push_back(deviceId);
}

void CDevTreeOrder::KeepDirtyGroups()
{
    if (m_dirtyGeneration == m_view.Generation() && m_view.CountsGeneration() == m_dirtyGeneration)
        for (int index : m_dirtyGroups)
            m_dirtyParents.insert(m_view.CountedGroupItem(index));
    m_dirtyGroups.clear();
}

void CDevTreeOrder::DropDirty()
{
    m_dirtyParents.clear();
    m_dirtyGroups.clear();
    m_lastDirtyParent = nullptr;
}
