// The channel-group page of the navigation pane, its editor and the name
// dialog of a new group. The groups themselves are CMgrChannelGroup's.
//
// Channel items carry their entry (device id, channel) in item data, so
// removal, drags and GetItemChannel never depend on an item's position.
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/services/IPaneWindow.h"

#include <QDialog>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CDGTreeCtrl;
class CDlgPaneDev;
class CMgrChannelGroup;
class CQtDevTreeView;
class IDevPaneOwner;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct CMainServices;
struct _tagGroupChannel;
struct _tagTreeDragBlock;

// The roles of a channel item's entry.
constexpr int kGroupEntryDeviceRole = Qt::UserRole + 10;
constexpr int kGroupEntryChannelRole = Qt::UserRole + 11;

class CDlgPaneChannelGroup : public QWidget, public IPaneWindow {
public:
    static constexpr int kConfigCommand = 32943;

    // model: the groups it shows and the devices they name; services: the
    // preview that plays them (null: the null objects).
    CDlgPaneChannelGroup(const CClientModel& model, const CMainServices* services, QWidget* parent = nullptr);
    ~CDlgPaneChannelGroup() override;

    // The device tree pane (which plays channels) and the main window
    // (which says whether the preview shows); either may be null.
    void Connect(CDlgPaneDev* devicePane, IDevPaneOwner* owner);
    // Loads the login's groups (once) and fills the tree; after login.
    void Init();

    void RefreshGroupTree();
    // The entry a channel item shows (its item data); {0, 0} for another item.
    static _tagGroupChannel GetItemChannel(QTreeWidgetItem* groupItem, QTreeWidgetItem* channelItem);

    // Handlers (also driven by tests).
    void OnCommand(int command);
    // Runs the editor; true when it changed something.
    bool RunEditor();
    void OnDoubleClick(QTreeWidgetItem* item);
    // A drag of the item begins: fills the block (a channel entry or a
    // group); true starts it.
    bool OnBeginDrag(QTreeWidgetItem& item, _tagTreeDragBlock& block);
    void OnRClick();

    CDGTreeCtrl* Tree() const { return m_tree; }
    QWidget* Window() override { return this; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CClientModel m_model;
    const CMainServices* m_services;
    CDlgPaneDev* m_devicePane = nullptr;
    IDevPaneOwner* m_owner = nullptr;
    QLabel* m_hint;
    CDGTreeCtrl* m_tree;
    bool m_loaded = false;
};

// Fills a tree with every group of the model and its entries (channel items
// carry their entry).
void FillChannelGroupTree(QTreeWidget* tree, const CClientModel& model);

// The modal editor: the device tree beside the group tree.
class CDlgPaneChannelGroupAdd : public QDialog {
public:
    CDlgPaneChannelGroupAdd(const CClientModel& model, const CMainServices* services, QWidget* parent = nullptr);
    ~CDlgPaneChannelGroupAdd() override;

    bool IsChanged() const { return m_changed; }
    // The selected group's item (a group item or the parent of the selected
    // channel item) and its name; null and empty without a selection.
    QTreeWidgetItem* GetSelectedGroup(std::string* name) const;

    void OnAddChannels();
    void OnRemove();
    void OnAddGroup();
    void OnGroupTreeRClick(const QPoint& pos);

    CDGTreeCtrl* DeviceTree() const { return m_devices; }
    QTreeWidget* GroupTree() const { return m_groups; }
    CQtDevTreeView* DeviceView() const { return m_deviceView.get(); }

private:
    QTreeWidgetItem* AppendChannelItem(QTreeWidgetItem* groupItem, int deviceId, int channel);

    CClientModel m_model;
    const CMainServices* m_services;
    CDGTreeCtrl* m_devices;
    std::unique_ptr<CQtDevTreeView> m_deviceView;
    QTreeWidget* m_groups;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_addGroup;
    bool m_changed = false;
};

// The name of a new group: at most 31 legacy-code-page bytes as typed,
// unique among the groups; adds the group on OK.
class CDlgPaneChannelAdd : public QDialog {
public:
    explicit CDlgPaneChannelAdd(CMgrChannelGroup& groups, QWidget* parent = nullptr);
    QString GetName() const { return m_name; }
    QLineEdit* Edit() const { return m_edit; }
    void OnOk();

private:
    CMgrChannelGroup& m_groups;
    QLineEdit* m_edit;
    QString m_name;
};
