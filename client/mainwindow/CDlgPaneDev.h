// The device tree pane: a search box above the tree of groups, devices and
// channels that the device model draws, kept current with the status and
// service-record batches of the vehicle-status channel, the online changes
// and the device-list changes (download and merge again).
//
// Threads: the three callbacks run on the server client library's threads;
// they copy and post (the device-list records go to CDevListReload).
// Everything else runs on the user-interface thread.
#pragma once

#include "client/controls/CtrlMessage.h"
#include "client/mainwindow/CDevListReload.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/model/DeviceMenuPlan.h"
#include "client/services/CMainServices.h"
#include "common/CMutexLock.h"
#include "platform/ui/WindowMessage.h"
#include "serverclient/include/VaderId.h"

#include <QBasicTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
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

// A batch of the status channel: 132-byte records and one online flag each.
struct _tagStatusBatch {
    std::vector<_IDNVehicleRunning> records;
    std::vector<uint8_t> flags;
};
// A batch of 68-byte service records.
struct _tagServiceBatch {
    std::vector<_tagVehicleOnline> records;
};

class CDlgPaneDev : public QWidget {
public:
    // Messages of this pane (numbers private to it).
    static constexpr UINT WM_TREE_BEGINDRAG = 0x1400;
    static constexpr UINT WM_TREE_RCLICK = 0x1401;
    static constexpr UINT WM_VEHICLE_STATUS = 0x1402;
    static constexpr UINT WM_DEVICE_CHANGED = 0x1403;
    static constexpr UINT WM_DEVTREE_RELOAD = 0x1404;
    static constexpr UINT WM_DEVICE_PREVIEW_STATE = 0x1405;
    static constexpr UINT WM_RECORD_FAILED = 0x1406;
    static constexpr UINT WM_VEHICLE_ONLINE = 0x1408;
    static constexpr UINT WM_RECORD_EVENT_LINE = 0x1409;
    static constexpr UINT WM_DEVLIST_LOADED = 0x2400;
    static constexpr UINT WM_DEVINFO_SET_RESULT = 0x2401;
    static constexpr UINT WM_DEVTREE_START_REFRESH = 0x2402;
    // At most this many channels record locally at once.
    static constexpr int kMaxLocalRecordings = 64;
    static constexpr int kMapLoadTimer = 1;

    // model: the managers the tree shows and acts on; services: the main
    // window's (outliving the pane), with every slot filled; null: every
    // slot its null object.
    CDlgPaneDev(IDevPaneOwner* owner, const CClientModel& model, const CMainServices* services,
                QWidget* parent = nullptr);
    ~CDlgPaneDev() override;

    // The pane's start: image list, registration with the model, the
    // device-change callback, the vehicle-status channel, the first build.
    void Init();

    // ---- Operations of other windows ---------------------------------------
    // 1 when a channel (its device id and channel) or a device (channel -1)
    // is selected; else 0.
    int GetSelectedChannel(int* deviceId, int* channel);
    CVDvsDevice* GetSelectedDevice(int* channel);
    CVDevGroup* GetSelectedGroup();
    void SelectDevice(int deviceId);
    void UpdateDeviceText(int deviceId);
    void UpdateDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status);
    int GetDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status);
    void RefreshDevice(CVDvsDevice* device, int changeFlag, int noResort);
    void ApplyOnlineChange(CVDvsDevice* device, int online, const _IDNGpsStatus* status);
    void ApplyDeviceInfo(const _IDNAlarmExtInfo& block, int oldChannelCount);
    void Refresh();
    // After a download: the tree is built anew when the model's list
    // changed since it was built, else it stays as it is.
    void RefreshAfterLoad();
    void StartReload();

    // ---- Context menu and its commands (CDlgPaneDevMenu.cpp) -----------------
    // The plan of the selection's menu; empty without a selection.
    devmenu::MenuPlan PlanSelectionMenu();
    // Builds the selection's menu (null when it has no item); the caller
    // owns it. Its actions carry their command ids as data.
    QMenu* BuildSelectionMenu(QWidget* parent);
    // The right click: builds and runs the menu at the cursor.
    void OnTreeRClick();
    // A command of the menu (and the others the pane takes), through the
    // pane's command table; an id the table does not hold does nothing.
    void OnMenuCommand(int command);
    // The ids of the command table, in its order (tests).
    static std::vector<int> MenuCommandIds();
    // Plays a channel in the current preview page: played and covered tell
    // whether it went to a cell and whether it replaced the selected one.
    void PreviewChannel(int deviceId, int channel, int mainStream, int* played, int* covered);
    void PreviewAllChannels(CVDvsDevice* device);
    void PreviewSelected(int mainStream);
    void CloseChannelEverywhere(CVDvsDevice* device, int channel);
    // The reply of the pending maintenance request (message 0x2401; takes
    // the message over and releases it once).
    void OnDevInfoSetResult(_IDNMngCmdMsg* message, int generation);
    bool HasPendingMaintenance() const { return m_maintenance != nullptr; }
    // How a file is shown in the desktop's file manager (tests replace it).
    static void SetShowFileHook(std::function<void(const std::string& path)> hook);

    // ---- Message handlers (also driven by tests) ---------------------------
    void OnVehicleStatus(const _tagStatusBatch& batch);
    void OnVehicleOnline(const _tagServiceBatch& batch);
    void OnDeviceChanged();
    // generation: the download that finished or failed.
    void OnReloadResult(int kind, int generation);
    void OnDevListLoaded(class CVMgrDevice* loaded);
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
    static void OnVehiStatusCB(const _IDNVehicleRunning* records, const uint8_t* flags, int count, void* user);
    static void OnDisOnlineStatusCB(const _tagVehicleOnline* records, int count, void* user);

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
    // The menu's handlers (CDlgPaneDevMenu.cpp).
    friend struct DevMenuHandlers;

    bool OnWindowMessage(CWindowMessageEvent* message);
    CtrlResult OnBeginDrag(QTreeWidgetItem* item, struct _tagTreeDragBlock* block);
    // The device's item, its channel items as they are (built or not).
    QTreeWidgetItem* DeviceItem(int deviceId) const;
    void RebuildItemIndex();
    void UpdateGroupCounts();
    void ApplySelectionEffects();
    void AddSystemEventLine(int kind, int state, const std::string& text, bool warning);
    void ShowHoverTip(const QPoint& pos);
    void ShowMerge(uint64_t revisionBefore, const CVMgrDevice::MergeResult& result);
    void SubscribeDevices();
    void BeginBatch();
    void EndBatch();
    // Opens the frame's batch unless one is open; FlushOrderFrame ends it now.
    void DeferTreeOrder();
    void FlushOrderFrame();
    // The parents of the devices changed over the frame, to be sorted.
    void TakeFrameDevices();
    void RefreshDeviceAs(CVDvsDevice* device, int image, int noResort, bool withChannels = true);
    bool IsGroupItem(QTreeWidgetItem* item) const;
    bool IsDeviceItem(QTreeWidgetItem* item) const;
    bool IsChannelItem(QTreeWidgetItem* item) const;
    int ItemImage(QTreeWidgetItem* item) const;
    int ItemData(QTreeWidgetItem* item) const;
    std::string DeviceItemText(CVDvsDevice* device) const;
    int StatusOf(CVDvsDevice* device, _IDNGpsStatus* out) const;

    void SendJT808(CVDvsDevice* device, uint32_t messageId, const std::string& body);
    void SendControl(CVDvsDevice* device, int code);
    void RunSmsCommand(int command);
    bool SmsCommandFor(CVDvsDevice* device, int command, bool quiet);
    void RunMaintenance(CVDvsDevice* device, int suspend);
    void ReleaseMaintenance();
    void RunGroupCommand(int command);
    void ShowFileOf(const std::string& file);
    static void OnSetInfoCB(_IDNMngCmdMsg* message, void* user);

    IDevPaneOwner* m_owner;
    CClientModel m_model;
    const CMainServices* m_services; // never null
    // The model's list revision the tree was last built from (none yet).
    uint64_t m_builtRevision = ~uint64_t{0};

    // The answer to "replace the selected cell?" within one action that
    // opens several channels: no action runs, asking (no answer yet), or
    // the answer (0 no, 1 yes).
    static constexpr int kCoverNoAction = -2;
    static constexpr int kCoverAsking = -1;
    int m_coverAnswer = kCoverNoAction;
    QComboBox* m_search;
    CDGTreeCtrl* m_tree;
    std::unique_ptr<CQtDevTreeView> m_view;
    std::unordered_map<int, QTreeWidgetItem*> m_deviceItems; // device id -> its item, rebuilt with the tree
    QPixmap m_searchPicture;
    std::unique_ptr<CDevTreeSearch> m_searchMatches;
    // What the operator sees of the tree, kept across a rebuild.
    std::unique_ptr<CDevTreeState> m_treeState;

    // The device list downloaded again after a device change.
    CDevListReload m_reload{this, WM_DEVTREE_RELOAD};

    VADERID_HANDLE m_vehiStatus = nullptr;
    bool m_initialised = false;
    int m_mapLoadTimerId = 0;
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
    bool m_repaintAfterBatch = false;                       // images changed unseen by the view
    uint32_t m_batchTime = 0;                               // the packed local time of the batch (0: none)
    std::vector<CVMgrDevice::StatusResult> m_statusResults; // reused by each batch
    std::set<QTreeWidgetItem*> m_dirtyParents;
    bool m_countsDirty = false;

    // The one pending maintenance request: its handle, generation (the
    // callback's key) and the ids it named.
    VADERID_HANDLE m_maintenance = nullptr;
    int m_maintenanceGeneration = 0;
    std::vector<uint32_t> m_maintenanceIds;
    // The SMS commands' remembered login.
    std::string m_smsUser, m_smsPassword;
    bool m_smsRemembered = false;
};
