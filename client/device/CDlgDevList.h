// The device picker: a modal dialog over a copy of the device tree that
// returns one device (or one channel of it), or the set of checked devices.
//
// The tree is built over a copy of the device model: the picker's own
// (UseCopyOfLive) or one the caller hands with SetDevManager, which must
// outlive the dialog (the tree items point into it). The caller sets the
// flags, runs DoModal and reads the results after IDOK. While the dialog is open its tree is registered with the live model,
// so names and online images follow it.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QPixmap>

#include <functional>
#include <list>
#include <memory>

class CMutiTreeCtrl;
class CQtDevTreeView;
class CVMgrDevice;
class CVDvsDevice;
class CDevSearchBox;
class QComboBox;
class QPushButton;
class QTreeWidgetItem;

class CDlgDevList : public QDialog {
public:
    // live: the client's device model, whose changes the tree follows
    // while open; it outlives the dialog.
    explicit CDlgDevList(CVMgrDevice& live, QWidget* parent = nullptr);
    ~CDlgDevList() override;

    // ---- Before DoModal ----
    void SetDevManager(CVMgrDevice* manager) { m_pDevMgr = manager; }
    // The tree over a copy of the live model the picker takes and keeps.
    void UseCopyOfLive();
    // Several checked devices (default) or one chosen item.
    void SetMultiSelect(bool on) { m_bMultiSel = on; }
    // Single-select only: a device alone is refused, a channel is needed.
    void SetChannelRequired(bool on) { m_bChannelRequired = on; }
    // Channel items under each device (default on).
    void SetShowChannels(bool on) { m_bShowChannels = on; }
    // Only the devices keep accepts are listed, and only they can be
    // checked or chosen (the tree is built without the others, also when the
    // live model rebuilds it). Channels are then not shown.
    void SetDeviceFilter(std::function<bool(const CVDvsDevice&)> keep)
    {
        m_keep = std::move(keep);
        m_bShowChannels = false;
    }

    // Builds the window and runs it; IDOK (1) or IDCANCEL (2).
    int DoModal();

    // ---- After IDOK ----
    int GetDevId() const { return m_nDevId; }
    // -1: the device itself, not a channel.
    int GetChannel() const { return m_nChannel; }
    // Multi-select: the checked devices in tree order (may be empty).
    const std::list<int>& GetCheckedDevices() const { return m_lstDevId; }

    // The parts a test drives, valid after OnInitDialog.
    virtual void OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    CMutiTreeCtrl* Tree() const { return m_tree; }
    QComboBox* SearchBox() const { return m_search; }
    QTreeWidgetItem* FindDeviceItem(int deviceId) const;
    void OnSearchEditChange(const QString& text);
    void OnSearchSelChange(int index);
    CDevSearchBox* SearchHelper() const { return m_searchBox; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }

protected:
    void Detach();
    // The checked devices, depth first in tree order, into m_lstDevId.
    void CollectCheckedDevices();
    void CollectChecked(QTreeWidgetItem* item);
    // The title's text id.
    int m_titleText = 10015;

private:
    void OnTreeDoubleClick(QTreeWidgetItem* item);
    void SelectSearchedDevice(int deviceId);
    // The filter's answer for a device id (true without a filter; false
    // for a device neither model knows).
    bool Keeps(int deviceId);

    CVMgrDevice& m_live;
    QComboBox* m_search = nullptr;
    CDevSearchBox* m_searchBox = nullptr;
    CMutiTreeCtrl* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::unique_ptr<CQtDevTreeView> m_view;

protected:
    std::list<int> m_lstDevId;

private:
    QPixmap m_searchImage;
    CVMgrDevice* m_pDevMgr = nullptr;
    std::unique_ptr<CVMgrDevice> m_ownCopy; // UseCopyOfLive's
    bool m_bMultiSel = true;
    bool m_bChannelRequired = false;
    bool m_bShowChannels = true;
    std::function<bool(const CVDvsDevice&)> m_keep;
    bool m_registered = false;
    bool m_initialised = false;
    int m_nDevId = 0;
    int m_nChannel = -1;
};
