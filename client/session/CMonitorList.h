// The event pane's monitoring list as a model: the vehicles followed in
// real time, one row each, keyed by device id (asked rows go on top, the
// others last), with the newest running record of each from the
// running-record pool, the last valid position, the texts the row shows,
// its address state and its marker on the map (IMonitorMap).
//
// The map shows at most the settings' mapVehiclesMax markers (CMapLimit): a
// vehicle asked for by the operator at a full map brings the question
// whether the vehicle shown longest leaves (one question at a time,
// never waited on; vehicles asking while it is open wait for its answer);
// any other vehicle (one coming online, an alarm's linkage) waits off the
// map and the list says so (the map-limit notice). Each marker keeps the
// place in the order it came onto the map.
//
// The running stream's records reach every marker at once; a row's cells
// are written when the view asks (WriteCells: rows in view, before a sort
// or a read), the rest at once.
//
// The view (IMonitorListView, optional) shows the rows in the list's order
// and asks the question; a view that sorts its rows hands the new order
// back (Reorder). Other windows follow the vehicles through
// IVehicleFollower, the device tree's image through IEventPaneHost.
//
// Rows keep device ids, never device pointers: every use looks the device
// up again (a question may run the event loop). User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/session/DeviceTexts.h"
#include "client/session/EventRowTexts.h"
#include "client/session/IMonitorMap.h"
#include "client/session/MapLimit.h"
#include "client/session/SessionSettings.h"
#include "serverclient/include/VaderId.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IEventPaneHost;
class CVDvsDevice;

// The texts a monitoring row shows (UTF-8).
struct MonitorCells {
    // Which cells changed (bits).
    enum : unsigned {
        kVehicle = 1u << 0,
        kTime = 1u << 1,
        kPosition = 1u << 2, // longitude and latitude
        kSpeed = 1u << 3,
        kStatus = 1u << 4,
        kObd = 1u << 5,
        kAddress = 1u << 6,
    };
    std::string vehicle, company, line, time, longitude, latitude, speed, status, obd, address;
};

// A monitoring row's address state.
struct MonitorAddressState {
    bool done = true;
    // The position (1e-6 degree) whose address was last asked for; a
    // vehicle that stays within a few metres of it is not asked again.
    bool asked = false;
    int32_t longitude = 0;
    int32_t latitude = 0;
    // A status whose position the row's address does not cover any more.
    bool Moved(const _IDNGpsStatus& status) const;
};

// A monitoring row.
struct MonitorRow {
    int deviceId = 0;
    bool checked = false; // the row's tick: the vehicle is followed on the map
    _tagVehicleMarker* marker = nullptr;
    uint64_t created = 0;                 // steady tick in ms
    uint64_t shownOrder = 0;              // when the marker came onto the map (CMapLimit::NextOrder)
    _IDNVehicleRunning* latest = nullptr; // from the running-record pool
    _IDNGpsStatus lastValid{};
    MonitorAddressState address;
    // The cells do not show latest yet.
    bool textsStale = false;
    MonitorCells cells;
};

// What the monitoring list tells the window that shows it and asks of it.
// Indexes are the list's row order.
class IMonitorListView {
public:
    enum class Answer { Open, Yes, No };
    virtual ~IMonitorListView() = default;
    // A row went in, unticked, showing its vehicle, company and line.
    virtual void MonitorRowInserted(int index, const MonitorRow& row) = 0;
    virtual void MonitorRowRemoved(int index) = 0;
    // The list's own change of a row's tick.
    virtual void MonitorRowChecked(int index, bool checked) = 0;
    virtual void MonitorCellsChanged(int index, const MonitorRow& row, unsigned cells) = 0;
    // The tip of the row's map cell (empty: none).
    virtual void MonitorRowMapTip(int index, const std::string& tip) = 0;
    // The last word on the map's limit changed.
    virtual void MapNoticeChanged(const std::string& text) = 0;
    // Whether the map question may be shown now (no other box is open).
    virtual bool CanAskNow() = 0;
    // Shows the map question without waiting: Open when answered later
    // through answered (never called once context is gone), else the
    // answer given in place.
    virtual Answer AskToReplaceOnMap(QObject* context, std::function<void(bool agreed)> answered) = 0;
    // The operator asked for a vehicle and the running subscription is
    // full (a notice that never waits).
    virtual void SubscriptionFull() = 0;
    // The row the operator chose (-1: none), and choosing one.
    virtual int CurrentMonitorRow() = 0;
    virtual void SetCurrentMonitorRow(int index) = 0;
    // Whether the view takes the running subscription's records on its own
    // frames (CEventModels::DrainRunning); else the models take each burst
    // as it comes and tell the view.
    virtual bool TakesRunningOnFrames() { return false; }
    // A burst of running records reached the rows; their cells wait for the
    // view (WriteCells).
    virtual void MonitorRunningTaken() {}
};

class CMonitorList {
public:
    static constexpr int kMaxInfoChannels = 16;

    explicit CMonitorList(const CClientModel& model);
    ~CMonitorList();
    CMonitorList(const CMonitorList&) = delete;
    CMonitorList& operator=(const CMonitorList&) = delete;

    // ---- Neighbours (each optional) -------------------------------------
    void SetView(IMonitorListView* view) { m_view = view; }
    void SetMap(IMonitorMap* map) { m_map = map; }
    IMonitorMap* Map() const { return m_map; }
    void AddFollower(IVehicleFollower* follower) { m_followers.push_back(follower); }
    void ClearFollowers() { m_followers.clear(); }
    void SetHost(IEventPaneHost* host) { m_host = host; }
    // The optional cells the rows show (those hidden are not formatted).
    void SetShownCells(MonitorRowCells cells) { m_shown = cells; }
    // The settings the list follows from now on: the map's limit (a lowered
    // one takes effect with FitMapToLimit), the markers' texts and choices.
    void SetSettings(const CSessionSettings& settings) { m_settings = settings; }
    const CSessionSettings& Settings() const { return m_settings; }

    // ---- Rows -----------------------------------------------------------
    int Count() const { return static_cast<int>(m_order.size()); }
    const MonitorRow* At(int index) const { return Row(index); }
    int IndexOf(int deviceId) const;
    int DeviceIdAt(int index) const;
    bool IsChecked(int index) const;
    bool IsDeviceChecked(int deviceId) const { return IsChecked(IndexOf(deviceId)); }
    int CountOnMap() const;
    // The last word on the map's limit; empty until there is one.
    const std::string& MapNotice() const { return m_mapNotice; }
    bool IsQuestionOpen() const { return m_questionOpen; }

    // ask: the operator asked (the row goes on top, questions and refusals
    // are shown); checkOnly: an existing row is only ticked. 0 when the
    // running subscription is full, else 1.
    int Add(CVDvsDevice* device, bool ask, bool checkOnly);
    // 0 when the model does not hold the device.
    int AddById(int deviceId);
    // Unlisted devices, without asking, until the subscription is full;
    // selectFirst: the first is chosen.
    void AddDevices(const std::vector<int>& ids, bool selectFirst);
    void RemoveDevices(const std::vector<int>& ids, bool uncheckOnly);
    void AddGroup(int groupId, bool onlineOnly);
    void RemoveGroup(int groupId, bool uncheckOnly);
    void AddAll(bool onlineOnly);
    void RemoveAll(bool uncheckOnly);
    // The devices whose online state is not 0, without choosing the first.
    void AddOnline();
    // The online vehicles the list starts with once the map is ready
    // (settings: onlineJoinsMonitoring, up to mapVehiclesMax).
    void AddStartVehicles();
    void Drop(CVDvsDevice* device, bool uncheckOnly);
    // The device tree's drag formats: a channel ({int device id}) and a
    // node ({int kind; int id}: 1 every device, 2 a group, 3 a device).
    static constexpr const char* kDragChannel = "V_DEV_CHN_DRAG";
    static constexpr const char* kDragNode = "V_DEV_NODE_DRAG";
    // A drop of one of them: the devices it names join the list as the
    // operator's act; false (nothing added) for another format, short data
    // or an unknown kind.
    bool AddDropped(const std::string& format, const char* data, size_t size);
    void Remove(int index);
    // Every row out; the subscription stops.
    void Clear();
    // The view sorted its rows: device ids in their new order (a
    // permutation of the rows' ids; anything else changes nothing).
    void Reorder(const std::vector<int>& deviceIds);

    // ---- Ticks and the map ----------------------------------------------
    // The operator's tick as the window sets it (and shows it).
    void TickAsOperator(int index, bool checked);
    // The operator ticked the row in the window (the view shows it already).
    void OnOperatorTicked(int index, bool checked);
    // The operator asks for the row's marker (asked at a full map).
    void Track(int index);
    void StopTrack(int index) { RemoveMarker(index); }
    // Centres the map on the row's newest valid position (select: its
    // marker selected too).
    void Centre(int index, bool select);
    void OnRowClicked(int index);
    // Whether a choice of a vehicle selects its marker (the map's kind).
    bool SelectFlag() const;
    // After the map's limit was lowered: the vehicles shown longest leave
    // until the rest fit; returns how many left (the notice says so).
    int FitMapToLimit();
    void Select(int deviceId, bool select);
    void SelectAt(int deviceId, const _IDNGpsStatus& alarmStatus);
    void Refresh(CVDvsDevice* device, bool alarm);
    // The device's pending alarms changed (an alarm came, or one was
    // confirmed): the marker's alarm flash goes once none is left, the
    // followers hear of it, a selected vehicle's marker on a map whose
    // labels the client draws shows it.
    void OnDeviceAlarmsChanged(CVDvsDevice* device, bool confirmed);
    // A double click on an alarm row of the device: its row chosen, the
    // map centred on its position.
    void ShowAlarmVehicle(int deviceId);
    // Rewrites the device's vehicle cell; false when it has no row.
    bool UpdateStatusText(CVDvsDevice* device);
    // The device information block: the marker's name and channel menu.
    void UpdateDeviceBlock(const _IDNAlarmExtInfo* block, CVDvsDevice* device);
    // See CDlgPaneEvent::GetMonitorMarkerTexts and MonitorMarkerTip.
    bool GetMarkerTexts(CVDvsDevice* device, _tagVehicleMarker** marker, VehicleMarkerTexts* texts);
    std::string MarkerTip(CVDvsDevice* device);
    // Every marker with a valid position shows its summaries.
    void ShowSummaries();

    // ---- Running records ------------------------------------------------
    // A record of the running-record pool; the list gives it back.
    void OnRunning(_IDNVehicleRunning* record);
    // Hands every record take() gives to OnRunning, oldest first, leaving
    // the cells for later; false when called inside itself (a box's event
    // loop): the outer pass then takes the newer records.
    bool TakeRunning(const std::function<std::vector<_IDNVehicleRunning*>()>& take);
    // Writes a stale row's cells (first..last, or every row).
    void WriteCells(int index);
    void WriteCells(int first, int last);
    void WriteAllCells();
    // The speed cells of the speed order: each row's last valid speed.
    void WriteSortSpeeds();

private:
    friend class CMonitorAddresses;
    MonitorRow* Row(int index) const;
    CVDvsDevice* FindById(int id) const;
    std::vector<int> GroupDevices(int groupId, bool onlineOnly) const;
    std::vector<int> AllDevices(bool onlineOnly, bool onlineNotZero) const;
    void SetAddress(int index, const std::string& address);
    void SetChecked(int index, bool checked);
    void SetMapTip(int index, const std::string& tip);
    // deviceId: the vehicle asking (0: none); select: its marker is
    // selected once placed after a later answer.
    bool CanPlaceMarker(bool ask, int deviceId = 0, bool select = false);
    void OnPlaceQuestionAnswered(bool agreed);
    void PlaceWaitingVehicles(const std::vector<int>& deviceIds);
    // keepInView: the limit was lowered, and the vehicles out of the map's
    // view leave before those the operator sees.
    int TakeOffLongestShown(int room, bool keepInView = false);
    void NoteWaitingOffMap(int deviceId);
    void ShowMapNotice(const std::string& text);
    void RemoveMarker(int index);
    void PlaceMarker(int index, CVDvsDevice* device);
    void OnTicked(int index, bool checked);
    void StopIfIdle();
    void UpdateRow(CVDvsDevice* device, _IDNVehicleRunning* record, int index);
    void UpdateEntry(CVDvsDevice* device, _IDNVehicleRunning* record, MonitorRow* row);
    void UpdateRowMarker(int index, CVDvsDevice* device, bool alarm);
    void RefreshSelectedMarker(CVDvsDevice* device);
    // tipOnHover: an HTML tooltip is left for the map to ask for on hover.
    VehicleMarkerTexts MarkerTexts(CVDvsDevice* device, const _IDNGpsStatus& status, bool summaryAlways,
                                   bool tipOnHover = false);
    static bool HasStoredPosition(const MonitorRow& row);
    void DeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status);

    CClientModel m_model;
    CSessionSettings m_settings;
    IMonitorListView* m_view = nullptr;
    IMonitorMap* m_map = nullptr;
    std::vector<IVehicleFollower*> m_followers;
    IEventPaneHost* m_host = nullptr;
    MonitorRowCells m_shown;

    std::vector<int> m_order;                          // device ids in row order
    std::map<int, std::unique_ptr<MonitorRow>> m_rows; // by device id
    bool m_draining = false;                           // TakeRunning is handing records on
    bool m_drainAgain = false;                         // records arrived meanwhile (a box's loop)

    CMapLimit m_mapLimit;                         // the order vehicles came onto the map
    bool m_questionOpen = false;                  // the map-limit question waits for its answer
    std::vector<int> m_placeWaiting;              // vehicles that wait for the answer, in order
    int m_placeSelect = 0;                        // the vehicle whose marker the answer selects
    std::pair<int, bool> m_placeCentre{0, false}; // the vehicle the answer centres (and select)
    std::string m_mapNotice;                      // the last word on the map's limit
    QObject m_context;                            // the answer's receiver, gone with the list
};
