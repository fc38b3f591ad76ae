// The device model's tree view over a QTreeWidget: items are
// QTreeWidgetItem pointers; the image number, selected image number and
// item data live in item data roles, and the image shows as the icon of
// that number from the strip the owner sets.
// User-interface thread only.
#pragma once

#include "client/model/CDevCtrl.h"
#include "client/model/CDevTreePlan.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CVMgrDevice;
class QTreeWidget;
class QTreeWidgetItem;

class CQtDevTreeView : public IDevTreeView {
public:
    static constexpr int kImageRole = Qt::UserRole + 1;
    static constexpr int kSelectedImageRole = Qt::UserRole + 2;
    static constexpr int kDataRole = Qt::UserRole + 3;

    explicit CQtDevTreeView(QTreeWidget* tree) : m_tree(tree) {}
    ~CQtDevTreeView() override;
    CQtDevTreeView(const CQtDevTreeView&) = delete;
    CQtDevTreeView& operator=(const CQtDevTreeView&) = delete;
    void SetImages(QVector<QIcon> images)
    {
        m_images = std::move(images);
        m_shared.reset(); // items shown from now on take the new strip
    }
    static QTreeWidgetItem* Item(DevTreeItem item) { return static_cast<QTreeWidgetItem*>(item); }
    // Frees the items with every item below them, out of any widget,
    // bottom up: a loop, whatever the depth.
    static void DeleteItemTrees(const QList<QTreeWidgetItem*>& items);

    // The items leave the widget. The group and device items among them are
    // kept until the next build ends: an item the build inserts again (the
    // same kind and id) is taken back with its new text and image, not
    // allocated anew, so rebuilding a list that mostly stayed neither frees
    // nor allocates its 100,000 items. What is not taken back is freed when
    // the build ends (or at the next clear).
    void DeleteAllItems() override;
    // Counts the times the items were deleted: an item pointer kept from
    // one value is valid while the value stays.
    uint64_t Generation() const { return m_generation; }
    DevTreeItem InsertItem(DevTreeItem parent, const std::string& text, int image, intptr_t data) override;
    DevTreeItem GetRootItem() const override;
    DevTreeItem GetChildItem(DevTreeItem item) const override;
    DevTreeItem GetNextSiblingItem(DevTreeItem item) const override;
    DevTreeItem GetParentItem(DevTreeItem item) const override;
    int GetItemImage(DevTreeItem item) const override;
    int GetItemSelectedImage(DevTreeItem item) const override;
    void SetItemImage(DevTreeItem item, int image, int selectedImage) override;
    intptr_t GetItemData(DevTreeItem item) const override;
    std::string GetItemText(DevTreeItem item) const override;
    void SetItemText(DevTreeItem item, const std::string& text) override;
    void ReorderChildren(DevTreeItem parent, const std::vector<DevTreeItem>& order) override;
    void Expand(DevTreeItem item) override;
    void SelectItem(DevTreeItem item) override;
    // While a tree is built its top-level items stay out of the widget, so
    // that adding tens of thousands of items does not tell the widget of
    // each one; the end adds them at once and then opens and selects.
    void BeginBuild() override;
    void EndBuild() override;
    // A build of the model's tree that keeps the items: when the widget
    // shows the rows the model's plan (CVMgrDevice::MakeTreePlan) lays out,
    // in that order (the same root, groups and devices, each as the item a
    // build would take back), each item is set to what a build would show
    // (text, images, sort place, channel items deferred) where it differs,
    // and what the operator sees is kept as a rebuild puts it back (the
    // current item, the opened items with their channels built anew, the
    // scroll position); the current item is the only one selected. Counts
    // as the items deleted (Generation) and as an edit of the places.
    // False, and the tree is to be built anew, when the rows differ (some
    // items may then hold the texts and places the plan gives them, which a
    // build sets again). Only with a child filler set (channels deferred).
    bool RebuildInPlace(CVMgrDevice& model, const std::string& rootText);
    // Off: RebuildInPlace always declines (every build makes the tree anew,
    // the reference a build in place is held to).
    void SetRebuildInPlace(bool allowed) { m_inPlaceAllowed = allowed; }
    // The plan of the last build in place and the item of each of its rows:
    // the tree's rows while nothing was inserted, moved or deleted since
    // (its owner counts them in the same event).
    const CDevTreePlan& ShownPlan() const { return m_plan; }
    const std::vector<QTreeWidgetItem*>& ShownPlanItems() const { return m_rowItems; }

    // The order of a parent's children without the model: each item keeps
    // the place the model's last sort gave it (its kind and its rank by
    // name or id), and its owner tells it of the device's online changes
    // since. SortByPlaces then puts the children into tree order (stable),
    // as the model's sort would: 0 when they were in order already, 1 when
    // they moved, -1 when a child has no place (made or renamed since the
    // last sort: the model sorts them, and places them anew).
    bool KeepsSortPlaces() const override { return true; }
    void SetSortPlace(DevTreeItem item, const DevTreeSortPlace& place) override;
    // followed: the caller keeps track of the change for the order of the
    // item's parent (the pane's group counts); else a changed flag counts
    // as an edit of the places (PlaceEdits).
    void SetItemOnline(DevTreeItem item, bool online, bool followed = false);
    void ForgetSortPlace(DevTreeItem item);
    int SortByPlaces(DevTreeItem parent);
    // Counts the edits that may leave some parent's children out of the
    // order their places give (an item inserted, a place set or forgotten,
    // an online flag changed that nobody follows): a parent found in order
    // at one value is in order while the value stays, but for the online
    // changes its owner followed.
    uint64_t PlaceEdits() const { return m_placeEdits; }
    // Between BeginReorders and EndReorders (the end of a status batch,
    // which may reorder hundreds of groups of a large fleet) what the
    // operator sees of the tree (the current item, the selection and the
    // scroll position) is taken once and put back once, and the view lays
    // its rows out once, not once per reordered group. Pairs nest.
    void BeginReorders();
    void EndReorders();

    // Channel items on demand: with a filler set, a device item's channels
    // are not built with the tree; the item shows an expand button and the
    // filler inserts them when BuildChildren is called for it (the owner
    // calls it when the item opens, or before it needs them). Without one,
    // every item is built at once.
    void SetChildFiller(std::function<void(DevTreeItem item)> filler) { m_filler = std::move(filler); }
    bool DefersChildren() const override { return static_cast<bool>(m_filler); }
    void DeferChildren(DevTreeItem item) override;
    // Builds the deferred children of item now; nothing when none wait.
    void BuildChildren(DevTreeItem item);
    bool HasDeferredChildren(DevTreeItem item) const;

private:
    void ShowImage(QTreeWidgetItem* item, int image);
    // The items, their children with them, into the spares; what cannot be
    // taken back into m_spareOthers.
    void KeepSpares(const QList<QTreeWidgetItem*>& items);
    // The spare item of that kind and id, ready to show text and image;
    // null when none.
    QTreeWidgetItem* TakeSpare(const std::string& text, int image, intptr_t data);
    void FreeSpares();
    bool IsPending(QTreeWidgetItem* item) const;
    QString ItemText(const std::string& text);

    // Gone before the view, when its owner frees it first.
    QPointer<QTreeWidget> m_tree;
    QVector<QIcon> m_images;
    // The strip the items show their icons from, shared by them.
    std::shared_ptr<const QVector<QIcon>> m_shared;
    std::function<void(DevTreeItem)> m_filler;
    bool m_building = false;
    uint64_t m_generation = 0;
    uint64_t m_placeEdits = 0;
    QList<QTreeWidgetItem*> m_pending; // top-level items of the build
    std::vector<QTreeWidgetItem*> m_pendingExpanded;
    QTreeWidgetItem* m_pendingCurrent = nullptr;
    // What a run of reorders puts back at its end (BeginReorders).
    struct KeptView {
        QTreeWidgetItem* current = nullptr;
        QList<QTreeWidgetItem*> selected;
        int scroll = 0;
        bool moved = false; // some rows moved in the widget
    };
    int m_reorderDepth = 0;
    KeptView m_kept;
    KeptView TakeView() const;
    void PutBack(const KeptView& kept);
    // The last sibling step, so that walking a parent's children one after
    // the other does not search each child's place from the start.
    mutable QTreeWidgetItem* m_stepItem = nullptr;
    mutable int m_stepIndex = -1;
    // The group and device items of the last tree, in its order (taken
    // ones null). A build of the same list inserts them in that order: each
    // is the next one, found without a look-up. One that is not (the list
    // changed there) is looked up by kind and id in m_spareIndex, made the
    // first time it is needed; the walk then goes on after the one found.
    std::vector<QTreeWidgetItem*> m_spares;
    size_t m_spareNext = 0;
    std::unordered_map<int64_t, size_t> m_spareIndex;
    bool m_spareIndexMade = false;
    std::vector<QTreeWidgetItem*> m_spareOthers;
    bool m_inPlaceAllowed = true;
    // The last in-place build's plan, kept for its memory.
    CDevTreePlan m_plan;
    std::vector<std::pair<QTreeWidgetItem*, uint32_t>> m_parents; // the walk's, the same
    std::vector<QTreeWidgetItem*> m_rowItems;
    static constexpr size_t kSharedTexts = 512;
    std::unordered_map<std::string, QString> m_texts;
};
