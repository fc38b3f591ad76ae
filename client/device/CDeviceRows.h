// The device rows of the command dialogs' lists, and the device drop those
// dialogs accept.
//
// A row shows the device's name in column 0 with image 2 (online) or 3
// (offline) of the device tree strip; its data (Qt::UserRole of column 0)
// is the device id. A device is listed at most once. AddDevices takes a
// (kind, id) selection as the device tree pane's drag gives it.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <unordered_set>

class CVDvsDevice;
class CVMgrDevice;
class QMimeData;
class QTreeWidget;

class CDeviceRows {
public:
    // live: the device model the rows' devices are looked up in; it
    // outlives the rows.
    CDeviceRows(CVMgrDevice& live, QTreeWidget* list) : m_live(live), m_list(list) {}

    // Only devices keep accepts get a row from then on (the devices that
    // can take the dialog's order); without it every device does.
    void SetKeep(std::function<bool(const CVDvsDevice&)> keep) { m_keep = std::move(keep); }
    // Nothing when the live model does not know the device, the list holds
    // it already or the keep function refuses it; true when a row was added.
    bool AddDevice(int deviceId);
    // kind 1 all devices, 2 a group with its sub-groups, 3 one device;
    // with the wait cursor shown. Returns the rows added.
    int AddDevices(int kind, int id);
    bool Contains(int deviceId) const { return m_ids.count(deviceId) != 0; }
    int RowCount() const;
    int DeviceOfRow(int row) const;
    void RemoveRow(int row);
    void Clear();
    QTreeWidget* List() const { return m_list; }

private:
    CVMgrDevice& m_live;
    QTreeWidget* m_list;
    std::unordered_set<int> m_ids;
    std::function<bool(const CVDvsDevice&)> m_keep;
};

// A dialog that takes nodes dragged from the device tree pane. The three
// operations are called by its drag and drop events.
class CDeviceDropDialog : public QDialog {
public:
    explicit CDeviceDropDialog(QWidget* parent = nullptr);

    // Reads the node (exactly 8 bytes of "V_DEV_NODE_DRAG") and acts on it;
    // the list dialogs call AddDevices, (0, 0) when there is none.
    virtual int OnDropDevice(const QMimeData* data);
    // 1 (copy) to accept, 0 to refuse: by default whenever device-node data
    // is there.
    virtual int OnDragOverDevice(const QMimeData* data);
    // What a drop adds; the list dialogs override it.
    virtual void AddDevices(int kind, int id) { (void)kind, (void)id; }

    // Kind and id of a device node in data; false when there is none.
    static bool ReadDevNode(const QMimeData* data, int* kind, int* id);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
