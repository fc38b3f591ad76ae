/*
 * Keeps a tree of two fixed groups with one item per device under each, and every item stores its
 * device's id. Status changes and alarm records add or remove items by that id, so a repeated call
 * adds no second item. A right click builds a menu for the current device item, whose command
 * hands the stored id to the host.
 */
#include "client/alarm/widgets/CDlgPaneAlarm.h"

#include "client/alarm/widgets/AlarmTexts.h"
#include "client/controls/CDGTreeCtrl.h"
#include "client/devtree/DeviceTreeIcons.h"
#include "client/model/CVDvsDevice.h"

#include <QCursor>
#include <QMenu>
#include <QResizeEvent>

namespace {
constexpr int kDataRole = Qt::UserRole + 3;
}

CDlgPaneAlarm::CDlgPaneAlarm(IAlarmPaneHost* host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName("267");
    m_tree = new CDGTreeCtrl(this);
    m_tree->setObjectName("1001");
    m_tree->setHeaderHidden(true);
    connect(m_tree, &CDGTreeCtrl::RightClicked, this, [this] { OnRightClick(); });
    // Clearing deletes every item, so it has to come before the groups are made: both are kept as
    // plain pointers.
    m_tree->clear();
    m_offline = new QTreeWidgetItem(m_tree, QStringList(LangQ(80089)));
    m_type11 = new QTreeWidgetItem(m_tree, QStringList(LangQ(80085)));
    for (QTreeWidgetItem* root : {m_offline, m_type11}) {
        root->setData(0, kDataRole, -1);
        root->setIcon(0, DeviceTreeIcons().value(0));
    }
}

QTreeWidgetItem* CDlgPaneAlarm::FindDevice(QTreeWidgetItem* group, int deviceId) const
{
    for (int i = 0; i < group->childCount(); ++i) {
        if (group->child(i)->data(0, kDataRole).toInt() == deviceId)
            return group->child(i);
    }
    return nullptr;
}

void CDlgPaneAlarm::AddTo(QTreeWidgetItem* group, CVDvsDevice* device, int image)
{
    if (!FindDevice(group, device->GetId())) {
        auto* item = new QTreeWidgetItem(group, QStringList(QString::fromStdString(device->GetName())));
        item->setData(0, kDataRole, device->GetId());
        item->setIcon(0, DeviceTreeIcons().value(image));
    }
    group->setExpanded(true);
}

void CDlgPaneAlarm::RemoveFrom(QTreeWidgetItem* group, int deviceId)
{
    // Deleting an item also takes it out of its group; for a device not listed this deletes null,
    // which does nothing.
    delete FindDevice(group, deviceId);
}

void CDlgPaneAlarm::AddDeviceNode(CVDvsDevice* device, bool add)
{
    if (!device)
        return;
    if (add)
        AddTo(m_offline, device, 6);
    else
        RemoveFrom(m_offline, device->GetId());
}

void CDlgPaneAlarm::OnAlarmRecord(int alarmType, CVDvsDevice* device)
{
    if (!device)
        return;
    // Type 11 lists the device and 61 or 67 takes it off again; a record of another type, say 4,
    // changes nothing.
    if (alarmType == 11)
        AddTo(m_type11, device, 4);
    else if (alarmType == 61 || alarmType == 67)
        RemoveFrom(m_type11, device->GetId());
}

QMenu* CDlgPaneAlarm::BuildContextMenu()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item == m_offline || item == m_type11)
        return nullptr;
    auto* menu = new QMenu(this);
    QAction* locate = menu->addAction(LangQ(80088));
    locate->setData(kCommandLocate);
    connect(locate, &QAction::triggered, this, [this] { RunLocate(); });
    return menu;
}

void CDlgPaneAlarm::RunLocate()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item == m_offline || item == m_type11 || !m_host)
        return;
    m_host->LocateDevice(item->data(0, kDataRole).toInt());
}

void CDlgPaneAlarm::OnRightClick()
{
    if (QMenu* menu = BuildContextMenu()) {
        // popup returns at once, so the menu has to delete itself on closing, or each click would
        // leave one more child of this pane.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QCursor::pos());
    }
}

void CDlgPaneAlarm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A pane of 200 by 100 gives a tree of 199 by 98; a tiny pane gives 0, not a negative size.
    m_tree->setGeometry(1, 1, std::max(0, width() - 1), std::max(0, height() - 2));
}
