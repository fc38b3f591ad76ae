// Page 3 of the navigation pane: two fixed groups of devices, those offline
// with an offline-alarm status and those with an open alarm of type 11. A
// listed device's context menu leads to it in the device tree.
// User-interface thread only.
#pragma once

#include "client/services/IAlarmPane.h"
#include "client/services/IAlarmPaneHost.h"

#include <QWidget>

class CDGTreeCtrl;
class QMenu;
class QTreeWidgetItem;

class CDlgPaneAlarm : public QWidget, public IAlarmPane {
public:
    static constexpr int kCommandLocate = 32979;

    // host: leads to a device in the device tree (kept, not owned; null:
    // the menu leads nowhere).
    explicit CDlgPaneAlarm(IAlarmPaneHost* host = nullptr, QWidget* parent = nullptr);

    QWidget* Window() override { return this; }
    void OnAlarmRecord(int alarmType, CVDvsDevice* device) override;
    void AddDeviceNode(CVDvsDevice* device, bool add) override;

    CDGTreeCtrl* Tree() const { return m_tree; }
    QTreeWidgetItem* OfflineGroup() const { return m_offline; }
    QTreeWidgetItem* Type11Group() const { return m_type11; }
    // The menu a right click on the tree opens (null on a group or no
    // item); the caller owns it. Tests read it instead of a popup.
    QMenu* BuildContextMenu();
    void RunLocate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnRightClick();
    QTreeWidgetItem* FindDevice(QTreeWidgetItem* group, int deviceId) const;
    void AddTo(QTreeWidgetItem* group, CVDvsDevice* device, int image);
    void RemoveFrom(QTreeWidgetItem* group, int deviceId);

    CDGTreeCtrl* m_tree;
    QTreeWidgetItem* m_offline;
    QTreeWidgetItem* m_type11;
    IAlarmPaneHost* m_host;
};
