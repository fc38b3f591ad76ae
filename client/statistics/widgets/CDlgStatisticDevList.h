// The statistics' device picker: a tree of groups and devices over a copy
// of the device model (following its changes while open) and a search box.
// OK collects the identity numbers under the chosen item: the root gives
// every device (kind 0), a group its devices at any depth (kind 1), a
// device itself (kind 2); they replace the list of the page that opened
// the picker, and only that page's.
//
// User-interface thread only.
#pragma once

#include "client/model/CVMgrDevice.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDevSearchBox;
class CQtDevTreeView;
class IStatIdnoTarget;
class IStatisticServices;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgStatisticDevList : public QDialog {
public:
    // live: the device model the tree copies and follows; it outlives the
    // picker.
    explicit CDlgStatisticDevList(CVMgrDevice& live, QWidget* parent = nullptr);
    ~CDlgStatisticDevList() override;

    void SetTarget(IStatIdnoTarget* target) { m_target = target; }
    int GetSelKind() const { return m_selKind; }
    int GetSelId() const { return m_selId; }
    const std::vector<std::string>& GetIdnos() const { return m_idnos; }

    QTreeWidget* Tree() const { return m_tree; }
    QComboBox* SearchBox() const { return m_search; }
    // The tree item of a device or group; null when none.
    QTreeWidgetItem* FindDeviceItem(int deviceId);
    QTreeWidgetItem* FindGroupItem(int groupId);
    void OnOK();
    void OnCancel();
    void OnSearchEditChange(const QString& text);
    void OnSearchSelChange(int index);
    CDevSearchBox* SearchHelper() const { return m_searchBox; }

protected:
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    void Collect(QTreeWidgetItem* item);
    void Detach();
    void SelectSearchedDevice(int deviceId);

    CVMgrDevice& m_live;
    QTreeWidget* m_tree;
    QComboBox* m_search;
    CDevSearchBox* m_searchBox = nullptr;
    std::unique_ptr<CQtDevTreeView> m_view;
    CVMgrDevice m_copy;
    bool m_registered = false;
    IStatIdnoTarget* m_target = nullptr;
    int m_selKind = 0;
    int m_selId = 0;
    std::vector<std::string> m_idnos;
};

// Runs the picker modally: the default shows it; tests replace it.
using StatPickerRunner = std::function<int(CDlgStatisticDevList& picker)>;
void SetStatPickerRunner(StatPickerRunner runner);
int RunStatPicker(CDlgStatisticDevList& picker);
// One vehicle chosen for a track page: through the services' picker over a
// copy of live, else through the statistics' own picker (only a device
// counts). The chosen device id when the copy taken before the choice
// holds it, else -1.
int ChooseStatVehicle(IStatisticServices& services, CVMgrDevice& live, QWidget* parent);
