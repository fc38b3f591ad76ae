// Views of the device model: the small interfaces a tree or a list control
// offers, and the adapters the model keeps to drive registered views.
//
// The interfaces are toolkit-free so the model's tree building, sorting and
// updates are tested without widgets; the Qt item-widget implementations
// are in widgets/. Tree items are opaque handles owned by the view. Item
// data: device items carry the device id, group items the group id,
// channel items the channel number, the root 0; what an item is follows
// from its image alone (see CVMgrDevice::IsDeviceItem and friends).
//
// Threads: user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CVMgrDevice;
class CVDvsDevice;

using DevTreeItem = void*;

// Where the model's sort put a child among its siblings: its kind (0 group,
// 1 device, 2 anything else), its rank in the tree order with the online
// flags left out (kind, then name or id: equal keys share a rank) and the
// online flag it was sorted by.
struct DevTreeSortPlace {
    int kind = 2;
    int rank = -1;
    bool online = false;
};

class IDevTreeView {
public:
    virtual ~IDevTreeView() = default;
    virtual void DeleteAllItems() = 0;
    // Appends an item as the last child of parent (null: a top-level item);
    // image is used as image and selected image.
    virtual DevTreeItem InsertItem(DevTreeItem parent, const std::string& text, int image, intptr_t data) = 0;
    virtual DevTreeItem GetRootItem() const = 0;
    virtual DevTreeItem GetChildItem(DevTreeItem item) const = 0;
    virtual DevTreeItem GetNextSiblingItem(DevTreeItem item) const = 0;
    virtual DevTreeItem GetParentItem(DevTreeItem item) const = 0;
    virtual int GetItemImage(DevTreeItem item) const = 0;
    virtual int GetItemSelectedImage(DevTreeItem item) const = 0;
    virtual void SetItemImage(DevTreeItem item, int image, int selectedImage) = 0;
    virtual intptr_t GetItemData(DevTreeItem item) const = 0;
    virtual std::string GetItemText(DevTreeItem item) const = 0;
    virtual void SetItemText(DevTreeItem item, const std::string& text) = 0;
    // Puts the children of parent into the given order (a permutation of
    // its current children).
    virtual void ReorderChildren(DevTreeItem parent, const std::vector<DevTreeItem>& order) = 0;
    virtual void Expand(DevTreeItem item) = 0;
    virtual void SelectItem(DevTreeItem item) = 0;
    // A view may build the channel items of a device item only when they
    // are first needed (the item opened, or its channels asked for): the
    // model then marks the device item with DeferChildren in place of
    // inserting them, and the view has them inserted (through the model's
    // FillChannelItems) at that moment, with the channels' state of then.
    virtual bool DefersChildren() const { return false; }
    virtual void DeferChildren(DevTreeItem item) { (void)item; }
    // A whole tree is built between these two calls (DeleteAllItems first):
    // a view may put its items together out of sight and show them at the
    // end, with the expansion and selection asked meanwhile.
    virtual void BeginBuild() {}
    virtual void EndBuild() {}
    // A view may keep the place the model's sort gives each child of the
    // parents it sorts (a device item's name is not read again to tell
    // whether an online change moves it: see CQtDevTreeView::SortByPlaces).
    virtual bool KeepsSortPlaces() const { return false; }
    virtual void SetSortPlace(DevTreeItem item, const DevTreeSortPlace& place)
    {
        (void)item;
        (void)place;
    }
};

class IDevListView {
public:
    virtual ~IDevListView() = default;
    virtual int GetRowCount() const = 0;
    // The row's item data: a device id.
    virtual intptr_t GetRowData(int row) const = 0;
    virtual void SetRowImage(int row, int image) = 0;
    virtual void DeleteRow(int row) = 0;
};

// A registered view. The model owns the adapter, never the control.
class CDevCtrl {
public:
    CDevCtrl(void* control, void* owner) : m_control(control), m_owner(owner) {}
    virtual ~CDevCtrl() = default;
    virtual void UpdateDevice(CVMgrDevice* manager, CVDvsDevice* device, int changeFlag, int noResort) = 0;
    virtual void Rebuild(CVMgrDevice* manager) = 0;
    void* GetControl() const { return m_control; }

protected:
    bool IsActive() const { return m_control && m_owner; }
    void* m_control;
    void* m_owner;
};

class CDevTreeCtrl : public CDevCtrl {
public:
    CDevTreeCtrl(IDevTreeView* tree, std::string rootText, bool showChannels, void* owner)
        : CDevCtrl(tree, owner), m_tree(tree), m_rootText(std::move(rootText)), m_showChannels(showChannels)
    {
    }
    void UpdateDevice(CVMgrDevice* manager, CVDvsDevice* device, int changeFlag, int noResort) override;
    void Rebuild(CVMgrDevice* manager) override;

private:
    IDevTreeView* m_tree;
    std::string m_rootText;
    bool m_showChannels;
};

class CDevListCtrl : public CDevCtrl {
public:
    CDevListCtrl(IDevListView* list, void* owner) : CDevCtrl(list, owner), m_list(list) {}
    void UpdateDevice(CVMgrDevice* manager, CVDvsDevice* device, int changeFlag, int noResort) override;
    void Rebuild(CVMgrDevice* manager) override;

private:
    IDevListView* m_list;
};
