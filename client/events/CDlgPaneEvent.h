// The event pane at the bottom of the work area: four lists on the pages of
// a tab control — the monitoring list of vehicles followed in real time
// (page 0), the alarm list (1), the system events (2) and, in the
// driving-school configuration, the message list (3).
//
// Ownership: alarm records handed to AddAlarm (returning true) and event
// lines handed to AddSystemEvent are the pane's until it frees them or
// gives them back to their pool; running records reach it from the
// running-record pool and go back there or stay in a monitoring row. Rows
// keep device ids and keys, never pointers the device model may free: every
// use looks the device up again.
//
// Threads: everything on the user-interface thread. Library threads post
// (running records, parsed addresses, event lines) through platform/ui; the
// posted event owns its payload until the pane takes it over.
#pragma once

#include "client/events/IMonitorMap.h"
#include "client/events/MapLimit.h"
#include "client/model/CAddressWorker.h"
#include "client/model/CClientModel.h"
#include "client/model/CVehicleRunning.h"
#include "client/services/IEventPane.h"
#include "client/services/IEventPaneHost.h"
#include "platform/ui/CClockTimers.h"
#include "platform/ui/WindowMessage.h"
#include "serverclient/include/VaderId.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CXListCtrl;
class CXListCtrlEx;
class CVDvsDevice;
class QTabWidget;
class QTimer;
class QTreeWidgetItem;
struct _tagEventInfo;

// The marker tooltip of a device (FormatVehicleTipHtml over the device's
// company, line and fields): what other map windows show of a vehicle.
std::string FormatDeviceTipHtml(CVDvsDevice* device, const std::string& deviceTime, const std::string& longitude,
                                const std::string& latitude, const std::string& speed, const _IDNGpsStatus& status,
                                int mapKind);

class CDlgPaneEvent : public QWidget, public IEventPane {
public:
    // Messages of this pane (numbers private to it).
    static constexpr UINT WM_EVENT_LINE = 0x500;
    static constexpr UINT WM_MAP_REGION_VEHICLES = 0x501;
    static constexpr UINT WM_SHOW_VEHICLE_SUMMARY = 0x502;
    static constexpr UINT WM_VEHICLE_RUNNING = 0x3401;
    static constexpr UINT WM_ADDRESS_PARSED = 0x3402;
    // Running records of the subscription wait in a batch: this wakes the
    // pane for a burst (no payload); see DrainRunning.
    static constexpr UINT WM_VEHICLE_RUNNING_BATCH = 0x3403;

    // Timers.
    static constexpr UINT kTimerMapStart = 255;
    static constexpr UINT kTimerAddress = 238;
    static constexpr UINT kTimerSpeedSort = 237;
    // The most alarm address requests that wait for the source (the list's
    // largest row limit).
    static constexpr int kAlarmAddressQueueBound = 1000;

    // Pages.
    enum Page { kPageMonitor = 0, kPageAlarm = 1, kPageEvents = 2, kPageMessages = 3 };

    // Commands.
    static constexpr int kCmdAckAlarm = 33042;
    static constexpr int kCmdClearAlarms = 32800;
    static constexpr int kCmdClearAlarms2 = 33108;
    static constexpr int kCmdUserLog = 32806;
    static constexpr int kCmdMapAlarmOff = 32909;
    static constexpr int kCmdExport = 32940;
    static constexpr int kCmdStopMonitor = 32785;
    static constexpr int kCmdClearMonitor = 32788;
    static constexpr int kCmdTrack = 32790;
    static constexpr int kCmdStopTrack = 32792;
    static constexpr int kCmdCentre = 32796;
    static constexpr int kCmdClearEvents = 32873;
    static constexpr int kCmdClearMessages = 33002;

    // Limits.
    static constexpr int kMaxEventLines = 120;
    static constexpr int kMaxInfoChannels = 16;

    // The tab colour of the alarm page while an unseen alarm waits.
    static constexpr uint32_t kAlarmTabColor = 0x0000FF;

    // model: the client's model whose vehicles, running states, alarm
    // shields and addresses the pane shows.
    explicit CDlgPaneEvent(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgPaneEvent() override;

    // The pane's start: lists and columns from the settings, registration
    // with the running-state and address managers, pages, timers.
    void Init();

    // ---- What the pane needs of its neighbours (each optional) ----------
    void SetMap(IMonitorMap* map) { m_map = map; }
    void AddFollower(IVehicleFollower* follower) { m_followers.push_back(follower); }
    // The device tree's images, the user log and the region's vehicles the
    // map reports (null: none); the host outlives the pane.
    void SetHost(IEventPaneHost* host) { m_host = host; }
    // Sends an acknowledgement (default: VADERID_MCAckAlarmInfo); 0 when sent.
    void SetAckSender(std::function<int(const _IDNAlarmInfo*)> sender) { m_ackSender = std::move(sender); }

    // ---- IEventPane ------------------------------------------------------
    QWidget* Window() override { return this; }
    void AddSystemEvent(_tagEventInfo* line) override;
    bool AddAlarm(_IDNAlarmInfo* record) override;
    void RemoveAlarm(const void* alarmRecord) override;
    void OnAlarmAckReply(const void* alarmRecord, int errorCode) override;
    int SendAlarmAck(const _IDNAlarmInfo* record) override;
    bool HasPendingAlarms() override;
    const void* GetFirstAlarm() override;
    void AddMessageRow(const _IDNAlarmInfo* record) override;
    void UpdateVehicleMarker(const _IDNAlarmExtInfo* block, int oldChannelCount, CVDvsDevice* device) override;
    void OnVehicleRunning(_IDNVehicleRunning* record) override;
    int AddMonitorVehicle(CVDvsDevice* device, bool ask, bool checkOnly) override;
    int AddMonitorVehicleById(int deviceId) override;
    void AddOnlineToMonitor() override;
    void SelectMonitorVehicle(int deviceId, bool select) override;
    void SelectMonitorVehicleAt(int deviceId, const _IDNGpsStatus& alarmStatus) override;
    void RefreshMonitorVehicle(CVDvsDevice* device, int alarm) override;
    void DropMonitorVehicle(CVDvsDevice* device, bool uncheckOnly) override;
    int GetMonitorRowCount() override;
    int GetMonitorRowDeviceId(int row) override;
    void RemoveMonitorRow(int row) override;
    void ClearAlarmList() override;
    void ClearSystemEvents() override;

    // ---- Monitoring list -------------------------------------------------
    bool IsMonitorChecked(int deviceId);
    int CountVehiclesOnMap() override;
    int FitMapToLimit() override;
    // The last word on the map's limit (a vehicle waiting off the full map,
    // vehicles taken off for a lower limit), also shown in the main
    // window's status bar; empty until there is one.
    QString MapLimitNotice() const { return m_mapNotice; }
    void AddGroupToMonitor(int groupId, bool onlineOnly);
    void RemoveGroupFromMonitor(int groupId, bool uncheckOnly);
    void AddAllToMonitor(bool onlineOnly);
    void RemoveAllFromMonitor(bool uncheckOnly);
    // Rewrites the device's vehicle cell; false when it has no row.
    bool UpdateMonitorStatusText(CVDvsDevice* device);
    // What the map shows of a listed vehicle when it draws the labels
    // itself: the row's marker and the summary texts of the device's last
    // status, or of the row's last valid one when that has no position.
    // False without a row, a marker or a valid position.
    bool GetMonitorMarkerTexts(CVDvsDevice* device, _tagVehicleMarker** marker, VehicleMarkerTexts* texts);
    // The tooltip of a listed vehicle's marker from the row's last valid
    // status, built now (the map asks when the operator hovers the marker);
    // empty without a row or a valid position.
    std::string MonitorMarkerTip(CVDvsDevice* device);
    // A drop of the device tree's drag formats; false when refused.
    bool DropData(const QString& format, const QByteArray& data);

    // ---- Commands, pages, timers (also driven by tests) -----------------
    void OnCommand(int command);
    void SetCurrentPage(int page);
    int GetCurrentPage() const;
    void OnTimer(UINT id);
    // Hands every running record the subscription queued to OnVehicleRunning,
    // oldest first (on the pane's next frame; tests call it themselves).
    void DrainRunning();
    // The batch the running-state manager fills (records that left it are
    // the pane's).
    CVehicleRunning::RunningBatch& RunningBatch() { return *m_runningBatch; }
    // The pane's timers on the injectable clock; tests poll them.
    CClockTimers& Timers() { return m_timers; }
    // The right-click menu of a page as (command, text) pairs (0: separator).
    std::vector<std::pair<int, QString>> MenuItems(int page);
    // The tick box of a monitoring row as the operator sets it.
    void SetMonitorRowChecked(int row, bool checked);
    bool IsMonitorRowChecked(int row) const;
    // A click on a monitoring row, a double click on an alarm row.
    void OnMonitorRowClicked(int row);
    void OnAlarmRowDoubleClicked(int row);

    // The monitoring list with every row's cells current.
    CXListCtrl* MonitorList();
    CXListCtrl* AlarmList() const;
    CXListCtrl* EventList() const { return m_events; }
    CXListCtrl* MessageList() const { return m_messages; }
    QTabWidget* Tabs() const { return m_tabs; }
    // The alarm tab's text colour as COLORREF.
    uint32_t AlarmTabColor() const;
    bool IsAckInFlight(const void* alarmRecord) const;
    int PendingAlarmKey(const void* alarmRecord) const override;
    // The alarm row the operator chose (-1: none); it stays on that alarm
    // whatever rows arrive or leave.
    int ChosenAlarmRow() const;
    // Column of the alarm list's time, of the monitoring list's columns.
    int AlarmTimeColumn() const { return m_alarmCol.time; }
    int AlarmLongitudeColumn() const { return m_alarmCol.longitude; }
    int MonitorSpeedColumn() const { return m_monCol.speed; }
    int MonitorLongitudeColumn() const { return m_monCol.longitude; }
    int MonitorAddressColumn() const { return m_monCol.address; }
    int AlarmAddressColumn() const { return m_alarmCol.address; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An alarm row's record: the pane's until its acknowledgement is
    // confirmed or it leaves the list; kept past that while a reply is due.
    struct AlarmEntry {
        std::unique_ptr<_IDNAlarmInfo> record;
        int deviceId = 0; // 0: unknown device
        bool ackInFlight = false;
    };
    // A monitoring row's record.
    struct MonitorEntry {
        int deviceId = 0;
        QTreeWidgetItem* item = nullptr; // the row (owned by the list)
        _tagVehicleMarker* marker = nullptr;
        uint64_t created = 0;                 // steady tick in ms
        uint64_t shownOrder = 0;              // when the marker came onto the map (CMapLimit::NextOrder)
        _IDNVehicleRunning* latest = nullptr; // from the running-record pool
        _IDNGpsStatus lastValid{};
        bool addressDone = true;
        // The position (1e-6 degree) whose address was last asked for; a
        // vehicle that stays within a few metres of it is not asked again.
        bool addressAsked = false;
        int32_t addressLongitude = 0;
        int32_t addressLatitude = 0;
        // The row's cells do not show latest yet: a running record for a row
        // out of view is written when the row comes into view or the
        // list's texts are read.
        bool textsStale = false;
    };
    struct AlarmColumns {
        int number = -1, vehicle = -1, company = -1, line = -1, time = -1, type = -1, description = -1, longitude = -1,
            latitude = -1, speed = -1, address = -1, status = -1, obd = -1, data = -1, state = -1;
    };
    struct MonitorColumns {
        int map = 0, vehicle = -1, company = -1, line = -1, time = -1, longitude = -1, latitude = -1, speed = -1,
            address = -1, status = -1, obd = -1, data = -1, state = -1;
    };

    // The alarm row's own key (never 0), kept when its row data goes.
    static constexpr int kAlarmKeyRole = Qt::UserRole + 1;
    // While it lives the alarm list changes without moving the chosen
    // alarm; at its end the selection is back on it.
    struct AlarmSelectionKeeper {
        explicit AlarmSelectionKeeper(CDlgPaneEvent* pane) : pane(pane), outer(pane->m_ownAlarmSelection)
        {
            pane->m_ownAlarmSelection = true;
        }
        ~AlarmSelectionKeeper()
        {
            pane->m_ownAlarmSelection = outer;
            if (!outer)
                pane->KeepChosenAlarm();
        }
        AlarmSelectionKeeper(const AlarmSelectionKeeper&) = delete;
        AlarmSelectionKeeper& operator=(const AlarmSelectionKeeper&) = delete;
        CDlgPaneEvent* pane;
        bool outer;
    };

    // While it lives rows come and go without moving the rows in view (see
    // the constructor for when the view holds).
    struct AlarmViewKeeper {
        explicit AlarmViewKeeper(CDlgPaneEvent* pane);
        ~AlarmViewKeeper();
        AlarmViewKeeper(const AlarmViewKeeper&) = delete;
        AlarmViewKeeper& operator=(const AlarmViewKeeper&) = delete;
        CDlgPaneEvent* pane;
        QTreeWidgetItem* top = nullptr; // the first row in view, when held
        int offset = 0;                 // its top edge in the view
    };

    void SetUpLists();
    void OnAlarmSelectionChanged();
    void FitTimeColumns();
    void KeepChosenAlarm();
    bool OnWindowMessage(CWindowMessageEvent* message);
    void ShowMenu(int page, const QPoint& at);

    // Alarms.
    int AlarmRowOfKey(int key) const;
    void InsertAlarmRow(std::unique_ptr<_IDNAlarmInfo> record);
    // Takes the row's record out of the list (row limit, clear).
    void DiscardAlarmRow(int row);
    void ConfirmAlarmRow(int row);
    void UpdateAlarmTabColor();
    void SetAlarmTabColor(bool alarm);
    void AckSelectedAlarm();
    void AckAlarmOfKey(int key);
    void RefreshSelectedMarker(CVDvsDevice* device);
    void NotifyAlarmAddress(CVDvsDevice* device);
    void RequestAlarmAddress(int key, const std::string& longitude, const std::string& latitude);

    // Monitoring.
    MonitorEntry* Entry(int row) const;
    int MonitorRowOf(int deviceId) const;
    // deviceId: the vehicle asking (0: none). At the map's limit with ask,
    // the question is shown without waiting and the answer is no; the
    // vehicle, with those that ask while it is open, waits for the answer
    // (select: its marker is selected once placed).
    bool CanPlaceMarker(bool ask, int deviceId = 0, bool select = false);
    void OnPlaceQuestionAnswered(bool agreed);
    void PlaceWaitingVehicles(const std::vector<int>& deviceIds);
    // Takes off the vehicles shown longest until room more fit under the
    // limit; returns how many went.
    int TakeOffLongestShown(int room);
    // A vehicle left off the full map without a question: its row and the
    // status bar say so.
    void NoteWaitingOffMap(int deviceId);
    void ShowMapNotice(const QString& text);
    void RemoveRowMarker(int row);
    void PlaceMarker(int row, CVDvsDevice* device);
    void SetRowChecked(int row, bool checked); // the pane's own change
    void OnRowCheckChanged(int row, bool checked);
    void AddDevicesToMonitor(const std::vector<int>& ids, bool selectFirst);
    void RemoveDevicesFromMonitor(const std::vector<int>& ids, bool uncheckOnly);
    void StopIfIdle();
    // deferCells: the running stream's records; the row's cells are written
    // when it is in view or read (WriteMonitorCells), the rest at once.
    void UpdateMonitorRow(CVDvsDevice* device, _IDNVehicleRunning* record, int row, bool deferCells = false);
    // The entry takes the record: marker, followers, last valid position.
    void UpdateMonitorEntry(CVDvsDevice* device, _IDNVehicleRunning* record, MonitorEntry* entry);
    void WriteMonitorCells(int row, MonitorEntry* entry);
    // Writes the stale rows in view (the list shown), or every stale row.
    void WriteMonitorCellsInView();
    void WriteAllMonitorCells();
    void UpdateRowMarker(int row, CVDvsDevice* device, bool alarm);
    // tipOnHover: an HTML tooltip is left for the map to ask for on hover
    // (texts.buildTip builds it for a window that shows it at once).
    VehicleMarkerTexts MarkerTexts(CVDvsDevice* device, const _IDNGpsStatus& status, bool summaryAlways,
                                   bool tipOnHover = false);
    void CentreOnRow(int row, bool select);
    // The row holds a position to centre on (its newest valid one).
    static bool HasStoredPosition(const MonitorEntry& entry);
    bool SelectFlag() const;
    void OnAddressParsed(const struct _tagParsedAddress& parsed);
    void AddressTick();
    // The row's address from the shared cache or, with mayAsk, from the
    // address manager; true when it asked. onlyEmpty: only a row whose
    // address cell is empty.
    bool TakeMonitorAddress(int row, bool onlyEmpty, bool mayAsk);
    // A record whose position the row's address does not cover any more.
    static bool AddressMoved(const MonitorEntry& entry, const _IDNGpsStatus& status);
    void SpeedSortTick();
    void ShowVehicleSummary();
    void DeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status);
    // Null for id 0 or a device the model does not know.
    CVDvsDevice* FindById(int id) const;
    // field: a record's 32-byte identity number.
    CVDvsDevice* FindByIdnoField(const char* field) const;
    std::vector<int> GroupDevices(int groupId, bool onlineOnly) const;
    std::vector<int> AllDevices(bool onlineOnly, bool onlineNotZero) const;

    CClientModel m_model;
    QTabWidget* m_tabs = nullptr;
    CXListCtrl* m_monitor = nullptr;
    CXListCtrlEx* m_alarms = nullptr;
    CXListCtrl* m_events = nullptr;
    CXListCtrl* m_messages = nullptr;
    QTimer* m_poll = nullptr;
    std::shared_ptr<CVehicleRunning::RunningBatch> m_runningBatch;
    bool m_draining = false;   // DrainRunning is handing records on
    bool m_drainAgain = false; // records arrived meanwhile (a box's loop)
    CClockTimers m_timers;
    bool m_inited = false;
    bool m_messagePage = false;

    IMonitorMap* m_map = nullptr;
    std::vector<IVehicleFollower*> m_followers;
    IEventPaneHost* m_host = nullptr;
    std::function<int(const _IDNAlarmInfo*)> m_ackSender;

    AlarmColumns m_alarmCol;
    MonitorColumns m_monCol;
    int m_alarmCounter = 0;
    int m_nextAlarmKey = 1;

    std::map<int, AlarmEntry> m_alarmEntries; // by key (the row data)
    std::unordered_map<const void*, int> m_keyOfRecord;
    // Records whose row left while their acknowledgement was on its way.
    std::unordered_map<const void*, std::unique_ptr<_IDNAlarmInfo>> m_ackOrphans;
    bool m_alarmTabRed = false;
    int m_chosenAlarmKey = 0;         // the alarm the operator selected (0: none)
    int m_menuAlarmKey = 0;           // the chosen alarm when the list's menu opened
    bool m_ownAlarmSelection = false; // set while the pane itself changes the list

    std::map<int, std::unique_ptr<MonitorEntry>> m_monitorEntries; // by device id (the row data)
    bool m_ownChange = false;                                      // set while the pane itself ticks rows
    bool m_placeQuestionOpen = false;                              // the map-limit question waits for its answer
    std::vector<int> m_placeWaiting;                               // vehicles that wait for the answer, in order
    int m_placeSelect = 0;                                         // the vehicle whose marker the answer selects
    std::pair<int, bool> m_placeCentre{0, false};                  // the vehicle the answer centres (and select)
    CMapLimit m_mapLimit;                                          // the order vehicles came onto the map
    QString m_mapNotice;                                           // the last word on the map's limit
    QObject m_placeContext;                                        // the answer's receiver, gone with the pane
    int m_addressCursor = 0;
    uint64_t m_lastBackgroundAsk = 0; // tick of the last ask for a row out of view
    // The alarm rows' address lookups, in row order off this thread; set up
    // at the first one. Declared last: it stops before the rows go.
    CAddressWorker m_alarmAddress;
};
