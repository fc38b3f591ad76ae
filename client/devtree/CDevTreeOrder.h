// The device tree's order bookkeeping, a view model of the tree kept apart
// from its widget: which parents the online changes left out of order, and
// when they are sorted and the group counts shown. A status batch re-sorts
// and recounts once at its end; online changes one at a time (pushed
// records) sort and count once per 100 ms frame; a merge that changed
// online flags alone is shown as a batch. The tree itself is reached
// through IDevTreeOrderView.
//
// Threads: user-interface thread only, as the tree (its frame is a timer of
// that thread).
#pragma once

#include "client/devtree/IDevTreeOrderView.h"
#include "client/model/CDevCtrl.h"

#include <QBasicTimer>
#include <QObject>

#include <cstdint>
#include <type_traits>
#include <unordered_set>
#include <vector>

class QTimerEvent;

class CDevTreeOrder : public QObject {
public:
    // The frame in which online changes one at a time are gathered.
    static constexpr int kOrderFrameMs = 100;

    // view: the tree kept in order (outlives the bookkeeping).
    explicit CDevTreeOrder(IDevTreeOrderView& view) : m_view(view) {}
    CDevTreeOrder(const CDevTreeOrder&) = delete;
    CDevTreeOrder& operator=(const CDevTreeOrder&) = delete;

    // ---- Batches ------------------------------------------------------------
    // A batch defers re-sorting and the group counts to its end; batches
    // nest.
    void BeginBatch() { ++m_batchDepth; }
    // The end of the outermost batch (or, outside one, now): the parents
    // marked are sorted, the counts shown, the tree repainted when images
    // changed unseen.
    void EndBatch();
    bool InBatch() const { return m_batchDepth > 0; }
    // A status batch (or a merge shown as one): changes still waiting for
    // their frame are sorted and counted with this batch, at its end (the
    // batch takes the frame's place); meanwhile the view is not told of
    // each image.
    void BeginStatusBatch();
    void EndStatusBatch();
    // Between the slices of a batch the tree shows the images changed so
    // far; the order and the counts wait for the batch's end.
    void PauseStatusBatch();
    void ResumeStatusBatch();

    // ---- The frame of online changes one at a time --------------------------
    // Opens the frame's batch unless one is open; FlushOrderFrame ends it now.
    void DeferTreeOrder();
    void FlushOrderFrame();

    // ---- Changes ------------------------------------------------------------
    // These run once per row of a status batch (100,000 at a large fleet):
    // they are inline, and the tree's rows pass themselves as the view, in
    // their own (final) type, so that no call to the view is virtual. view:
    // the view the bookkeeping was made with.

    // A device item's image is about to change: true when the view is not
    // to hear of it (a batch runs; the tree is repainted at its end).
    bool QuietImageChange()
    {
        if (m_quietImages)
            m_repaintAfterBatch = true;
        return m_quietImages;
    }
    // A device's online flag moved its item under parent (null: none, or a
    // top-level item): the parent is sorted at the batch's end. Over a frame
    // the tree may be built anew: the device is kept, and its parent found
    // when the frame ends. group: as for MarkParentDirty.
    template <class View>
    void DeviceMoved(View& view, int deviceId, DevTreeItem parent, int group);
    void DeviceMoved(int deviceId, DevTreeItem parent, int group) { DeviceMoved(m_view, deviceId, parent, group); }
    // group: the changed device's counted group, whose item is the parent
    // (no search of a set); -1: the parent alone.
    template <class View>
    void MarkParentDirty(View& view, DevTreeItem parent, int group = -1);
    void MarkParentDirty(DevTreeItem parent, int group = -1) { MarkParentDirty(m_view, parent, group); }
    // Before a count of all drops the counted groups, the groups waiting for
    // their sort are kept by their items.
    void KeepDirtyGroups();
    // Sorts an open batch waits for may name items that leave now (the
    // caller sorts every group itself).
    void DropDirty();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The parents of the devices changed over the frame, to be sorted.
    void TakeFrameDevices();
    // The view's items were deleted since the dirty parents were marked:
    // they are dropped, the marks from now on are of this generation.
    void FollowGeneration(uint64_t generation);
    // The parent is sorted at the batch's end (not through a counted group).
    void MarkParentAlone(DevTreeItem parent);
    // The counted group, newly marked, is sorted at the batch's end (once a
    // group per batch: out of the rows' inline path, as the next).
    void AddDirtyGroup(int group);
    // The device's parent is found when the frame ends.
    void KeepFrameDevice(int deviceId);

    IDevTreeOrderView& m_view;
    // Online changes one at a time (the alarm channel's records, hundreds at
    // once when a depot's vehicles report) resort and recount the tree once
    // per frame: the batch this timer ends.
    QBasicTimer m_orderFrame;
    std::vector<int> m_frameDevices; // changed over the frame, to be resorted
    // Set while a status batch changes images: the view repaints once at
    // its end instead of hearing of each row.
    bool m_quietImages = false;

    // A status batch defers re-sorting and the group counts to its end.
    int m_batchDepth = 0;
    bool m_repaintAfterBatch = false; // images changed unseen by the view
    std::unordered_set<DevTreeItem> m_dirtyParents;
    DevTreeItem m_lastDirtyParent = nullptr; // the last one marked
    // The view's generation the dirty parents are items of: a batch applied
    // in slices may see the tree built anew in between, which sorted every
    // group (and the parents kept from before are no longer its items).
    uint64_t m_dirtyGeneration = 0;
    // The counted groups to be sorted at the batch's end (of the view's
    // generation m_dirtyGeneration, as m_dirtyParents).
    std::vector<int> m_dirtyGroups;
};

template <class View>
void CDevTreeOrder::DeviceMoved(View& view, int deviceId, DevTreeItem parent, int group)
{
    if (!parent)
        return;
    if (m_orderFrame.isActive())
        KeepFrameDevice(deviceId);
    else
        MarkParentDirty(view, parent, group);
}

template <class View>
void CDevTreeOrder::MarkParentDirty(View& view, DevTreeItem parent, int group)
{
    static_assert(std::is_base_of_v<IDevTreeOrderView, View>, "the view the bookkeeping was made with");
    Q_ASSERT(static_cast<IDevTreeOrderView*>(&view) == &m_view);
    if (m_dirtyGeneration != view.Generation())
        FollowGeneration(view.Generation());
    if (group >= 0 && view.CountsGeneration() == m_dirtyGeneration && view.CountedGroupItem(group) == parent) {
        if (view.MarkGroupForSort(group))
            AddDirtyGroup(group);
        return;
    }
    MarkParentAlone(parent);
}
