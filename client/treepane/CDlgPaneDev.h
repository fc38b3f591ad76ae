// The device tree pane: a search box above the tree of groups, devices and
// channels that the device model draws. It shows what the status road
// (CStatusRouter) applied to the model, as one of its observers: the
// statuses, the online changes and the service records; and it follows the
// device-list changes (download and merge again). Its rows (CDevTreeRows)
// show the device states and keep the tree in order through the view
// model CDevTreeOrder of client/devtree.
//
// Threads: the device-change callback runs on the server client library's
// thread; it posts (the device-list records go to CDevListReload).
// Everything else runs on the user-interface thread. What other threads and
// later turns hand the pane comes as typed posts (PostedEvent.h): the device
// change, the reload's end, a re-login's device list, the players' and the
// recordings' video states, failures and event lines, the map's points.
#pragma once

#include "client/core/AllocatorSizes.h"
#include "client/devtree/CDevItemIndex.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/model/CClientModel.h"
#include "client/model/CLoadedListRelease.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/services/CMainServices.h"
#include "client/services/IDeviceStatusObserver.h"
#include "client/services/IMapPaneHost.h"
#include "client/treepane/CDevListReload.h"
#include "client/treepane/CDevTreeMenu.h"
#include "client/treepane/CDevTreeRows.h"
#include "client/treepane/CDevTreeUpdate.h"
#include "client/treepane/CGroupTableNotice.h"
#include "common/CMutexLock.h"
#include "platform/ui/LiveTargets.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"

#include <QBasicTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CDGTreeCtrl;
class CDevTreeSearch;
class CDevTreeState;
class CQtDevTreeView;
class CVDevGroup;
class CVDvsDevice;
class IDevPaneOwner;
class QComboBox;
class QCompleter;
class QMenu;
class QStandardItemModel;
class QTreeWidgetItem;

class CDlgPaneDev : public QWidget, public IDevTreeSelection, public IDeviceStatusObserver {
public:
    static constexpr int kMapLoadTimer = 1;

    // model: the managers the tree shows and acts on; services: the main
    // window's (outliving the pane), with every slot filled; null: every
    // slot its null object.
    CDlgPaneDev(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services,
                QWidget* parent = nullptr);
    ~CDlgPaneDev() override;

    // The pane's start: image list, registration with the model, the
    // device-change callback, the first build.
    void Init();

    // ---- Operations of other windows ---------------------------------------
    // 1 when a channel (its device id and channel) or a device (channel -1)
    // is selected; else 0.
    int GetSelectedChannel(int* deviceId, int* channel);
    ItemKind SelectedKind() override;
    CVDvsDevice* GetSelectedDevice(int* channel) override;
    CVDevGroup* GetSelectedGroup() override;
    void SelectDevice(int deviceId);
    void UpdateDeviceText(int deviceId) { m_rows->UpdateDeviceText(deviceId); }
    void UpdateDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status) override
    {
        m_rows->UpdateDeviceImage(device, status);
    }
    int GetDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status)
    {
        return m_rows->GetDeviceImage(device, status);
    }
    // The device's item and channels show its state; its parent is re-sorted
    // (at the end of a status batch, once per parent) and the group counts
    // follow.
    void RefreshDevice(CVDvsDevice* device, int changeFlag, int noResort)
    {
        m_rows->RefreshDevice(device, changeFlag, noResort);
    }
    void ApplyDeviceInfo(const _IDNAlarmExtInfo& block, int oldChannelCount);
    void Refresh();
    // After a download: the tree is built anew when the model's list
    // changed since it was built, else it stays as it is.
    // A changed list is brought into the tree in place, the devices in
    // slices of this many per turn of the event loop (a list that fits one
    // slice is in at once).
    void RefreshAfterLoad();
    static constexpr size_t kTreeUpdateSlice = 4096;
    void SetTreeUpdateSlice(size_t devices) { m_treeUpdateSlice = devices ? devices : 1; }
    // A changed list is still being brought into the tree.
    bool IsTreeUpdating() const { return m_update->IsRunning(); }
    void StartReload();

    // ---- The context menu and its commands ---------------------------------
    CDevTreeMenu& Menu() { return *m_menu; }
    // Plays a channel (or every channel of a device) in the current preview
    // page, as the menu does.
    void PreviewChannel(int deviceId, int channel, int mainStream, int* played, int* covered)
    {
        m_menu->PreviewChannel(deviceId, channel, mainStream, played, covered);
    }
    void PreviewAllChannels(CVDvsDevice* device) { m_menu->PreviewAllChannels(device); }

    // ---- What the status road tells the tree --------------------------------
    // A batch re-sorts and recounts once at its end; online changes one at
    // a time (pushed records) show each row's image at once and sort and
    // count once per 100 ms frame (the order bookkeeping of the rows,
    // CDevTreeOrder, keeps the batches and the frame).
    void OnStatusBatchBegin() override { m_rows->Order().BeginStatusBatch(); }
    void OnStatusBatchEnd() override { m_rows->Order().EndStatusBatch(); }
    void OnStatusBatchPause() override { m_rows->Order().PauseStatusBatch(); }
    void OnStatusBatchResume() override { m_rows->Order().ResumeStatusBatch(); }
    void OnDeviceStatus(CVDvsDevice* device, const _IDNGpsStatus& status) override;
    void OnDeviceOnline(CVDvsDevice* device, bool online, const _IDNGpsStatus* status) override;
    void OnDeviceState(CVDvsDevice* device) override;
    void OnDeviceText(CVDvsDevice* device) override;
    void OnDeviceInfo(CVDvsDevice*, const _IDNAlarmExtInfo& block, int oldChannelCount) override
    {
        ApplyDeviceInfo(block, oldChannelCount);
    }

    // ---- Handlers of the posts (also driven by tests) ------------------------
    void OnDeviceChanged();
    // generation: the download that finished or failed.
    void OnReloadResult(int kind, int generation);
    void OnDevListLoaded(class CVMgrDevice* loaded);
    // The same, taking the list over: it is freed on a thread of its own,
    // which then gives the memory the allocator holds free back.
    void OnDevListLoaded(std::unique_ptr<CVMgrDevice> loaded)
    {
        OnDevListLoaded(loaded.get());
        m_listRelease.Release(std::move(loaded), ReturnFreedMemory);
    }
    void OnPreviewState(int deviceId, int changeFlag);
    void OnRecordFailed(const _tagRecordFailure& failure);
    void OnMapLoaded();
    void OnTimer(int id);
    void OnDoubleClick(QTreeWidgetItem* item);
    // An edit of the search box by the operator (not the text a chosen
    // match writes into it).
    void OnSearchTextChanged(const QString& text);

    // ---- Callbacks of the server client library ----------------------------
    static void OnDeviceChangeCB(int code, void* user);
    // The user value it is handed: the pane's number as a live target
    // (platform/ui/LiveTargets.h), null before Init and once the pane goes.
    void* LiveUser() const { return m_liveTarget ? m_liveTarget->User() : nullptr; }

    CDGTreeCtrl* Tree() const { return m_tree; }
    CQtDevTreeView* TreeView() const { return m_view.get(); }
    QComboBox* SearchCombo() const { return m_search; }
    // The drop-down list of the search matches under the box.
    QCompleter* SearchCompleter() const;
    // The device's item with its channel items built (null when the tree
    // has none).
    QTreeWidgetItem* FindDeviceItem(int deviceId);
    int GetReloadGeneration() const { return m_reload.Generation(); }
    bool IsReloadStarted() const { return m_reload.IsStarted(); }
    size_t PendingReloadDevices();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class CPostedAccess;
    // The server's device list changed (the library's code).
    struct DeviceListChanged {
        int code = 0;
    };
    // The posts the pane takes, each handed to its handler above.
    void OnPosted(DeviceListChanged) { OnDeviceChanged(); }
    void OnPosted(DevListReloadResult result) { OnReloadResult(result.kind, result.generation); }
    void OnPosted(std::unique_ptr<CVMgrDevice> loaded) { OnDevListLoaded(std::move(loaded)); }
    void OnPosted(DeviceVideoState state) { OnPreviewState(state.deviceId, 0); }
    void OnPosted(_tagRecordFailure failure) { OnRecordFailed(failure); }
    void OnPosted(_tagRecordEventLine line) { AddSystemEventLine(104, line.failed, line.text, false); }
    void OnPosted(MapPointsLoaded) { OnMapLoaded(); }

    bool OnBeginDrag(QTreeWidgetItem& item, struct _tagTreeDragBlock& block);
    // The device's item, its channel items as they are (built or not).
    QTreeWidgetItem* DeviceItem(int deviceId) const { return m_index.Find(deviceId); }
    void ApplySelectionEffects();
    void AddSystemEventLine(int kind, int state, const std::string& text, bool warning);
    void ShowHoverTip(const QPoint& pos);
    void ShowMerge(uint64_t revisionBefore, const CVMgrDevice::MergeResult& result);
    void SubscribeDevices();
    // The sliced update of the tree to a changed list (CDevTreeUpdate):
    // false when the tree has none to keep.
    bool StartTreeUpdate();
    void FinishTreeUpdate();
    bool IsGroupItem(QTreeWidgetItem* item) const { return item && CVMgrDevice::IsGroupItem(m_view.get(), item); }
    bool IsDeviceItem(QTreeWidgetItem* item) const { return item && CVMgrDevice::IsDeviceItem(m_view.get(), item); }
    bool IsChannelItem(QTreeWidgetItem* item) const { return item && CVMgrDevice::IsChannelItem(m_view.get(), item); }
    int ItemData(QTreeWidgetItem* item) const { return item ? static_cast<int>(m_view->GetItemData(item)) : 0; }
    // Tells the event log what the last build left out of the group table.
    void TellGroupTable();

    IDevPaneOwner* m_owner;
    CClientModel m_model;
    const CMainServices* m_services; // never null
    // The model's list revision the tree was last built from (none yet).
    uint64_t m_builtRevision = ~uint64_t{0};
    // The model's identity-number revision the server's subscriptions were
    // last given (none yet): a list that kept its devices is not sent again.
    uint64_t m_subscribedRevision = ~uint64_t{0};
    CLoadedListRelease m_listRelease;

    QComboBox* m_search;
    CDGTreeCtrl* m_tree;
    std::unique_ptr<CQtDevTreeView> m_view;
    // Device id -> its slot, rebuilt with the tree.
    CDevItemIndex m_index;
    QPixmap m_searchPicture;
    std::unique_ptr<CDevTreeSearch> m_searchMatches;
    // What the operator sees of the tree, kept across a rebuild.
    std::unique_ptr<CDevTreeState> m_treeState;
    // The tree brought to a changed list in slices; its next slice due.
    std::unique_ptr<CDevTreeUpdate> m_update;
    size_t m_treeUpdateSlice = kTreeUpdateSlice;

    // The device list downloaded again after a device change.
    CDevListReload m_reload;

    bool m_initialised = false;
    // The pane as the device-change callback's target, from Init on.
    std::unique_ptr<CLiveTarget> m_liveTarget;
    int m_mapLoadTimerId = 0;
    // The rows as the device states leave them, with the group counts and
    // the order bookkeeping (the status batches, the frame of online
    // changes one at a time, the parents waiting for their sort).
    std::unique_ptr<CDevTreeRows> m_rows;
    CGroupTableNotice m_groupNotice;

    // The context menu and the commands behind it.
    std::unique_ptr<CDevTreeMenu> m_menu;
};
