// The event pane's monitoring list as a model: the vehicles followed in
// real time, one row each, keyed by device id (asked rows go on top, the
// others last), with the newest running record of each from the
// running-record pool, the last valid position, the texts the row shows,
// its address state and its marker on the map (IMonitorMap).
//
// The list decides which rows there are (the operator's acts, groups,
// drops, the vehicles online at the start), follows the operator's ticks
// and takes the running records. It is made of parts, each a class of its
// own over the same rows: the rows with what they are shown through
// (CMonitorRows), the markers and their texts (CMonitorMarkers), the map
// placement and its limit (CMonitorMapPlacement: the map shows at most the
// settings' mapVehiclesMax markers; a vehicle asked for by the operator at
// a full map brings the question whether the vehicle shown longest leaves,
// any other vehicle waits off the map and the list says so).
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
#include "client/session/CMonitorMapPlacement.h"
#include "client/session/CMonitorMarkers.h"
#include "client/session/CMonitorRows.h"
#include "client/session/DeviceTexts.h"
#include "client/session/EventRowTexts.h"
#include "client/session/IMonitorMap.h"
#include "client/session/SessionSettings.h"
#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IEventPaneHost;
class CVDvsDevice;

class CMonitorList {
public:
    static constexpr int kMaxInfoChannels = CMonitorMarkers::kMaxInfoChannels;

    explicit CMonitorList(const CClientModel& model);
    ~CMonitorList();
    CMonitorList(const CMonitorList&) = delete;
    CMonitorList& operator=(const CMonitorList&) = delete;

    // ---- Neighbours (each optional) -------------------------------------
    void SetView(IMonitorListView* view) { m_rows.SetView(view); }
    void SetMap(IMonitorMap* map) { m_rows.SetMap(map); }
    IMonitorMap* Map() const { return m_rows.Map(); }
    void AddFollower(IVehicleFollower* follower) { m_rows.AddFollower(follower); }
    void ClearFollowers() { m_rows.ClearFollowers(); }
    void SetHost(IEventPaneHost* host) { m_rows.SetHost(host); }
    // The optional cells the rows show (those hidden are not formatted).
    void SetShownCells(MonitorRowCells cells) { m_shown = cells; }
    // The settings the list follows from now on: the map's limit (a lowered
    // one takes effect with FitMapToLimit), the markers' texts and choices.
    void SetSettings(const CSessionSettings& settings) { m_rows.SetSettings(settings); }
    const CSessionSettings& Settings() const { return m_rows.Settings(); }

    // ---- Rows -----------------------------------------------------------
    int Count() const { return m_rows.Count(); }
    const MonitorRow* At(int index) const { return m_rows.Row(index); }
    int IndexOf(int deviceId) const { return m_rows.IndexOf(deviceId); }
    int DeviceIdAt(int index) const { return m_rows.DeviceIdAt(index); }
    bool IsChecked(int index) const { return m_rows.IsChecked(index); }
    bool IsDeviceChecked(int deviceId) const { return IsChecked(IndexOf(deviceId)); }
    int CountOnMap() const { return m_rows.CountOnMap(); }
    // The last word on the map's limit; empty until there is one.
    const std::string& MapNotice() const { return m_placement.Notice(); }
    bool IsQuestionOpen() const { return m_placement.IsQuestionOpen(); }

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
    void Reorder(const std::vector<int>& deviceIds) { m_rows.Reorder(deviceIds); }

    // ---- Ticks and the map ----------------------------------------------
    // The operator's tick as the window sets it (and shows it).
    void TickAsOperator(int index, bool checked);
    // The operator ticked the row in the window (the view shows it already).
    void OnOperatorTicked(int index, bool checked);
    // The operator asks for the row's marker (asked at a full map).
    void Track(int index) { m_placement.Track(index); }
    void StopTrack(int index) { m_placement.Remove(index); }
    // Centres the map on the row's newest valid position (select: its
    // marker selected too).
    void Centre(int index, bool select) { m_markers.Centre(index, select); }
    void OnRowClicked(int index);
    // Whether a choice of a vehicle selects its marker (the map's kind).
    bool SelectFlag() const { return m_markers.SelectFlag(); }
    // After the map's limit was lowered: the vehicles shown longest leave
    // until the rest fit; returns how many left (the notice says so).
    int FitMapToLimit() { return m_placement.FitToLimit(); }
    void Select(int deviceId, bool select);
    void SelectAt(int deviceId, const _IDNGpsStatus& alarmStatus);
    void Refresh(CVDvsDevice* device, bool alarm) { m_markers.Refresh(device, alarm); }
    // The device's pending alarms changed (an alarm came, or one was
    // confirmed): the marker's alarm flash goes once none is left, the
    // followers hear of it, a selected vehicle's marker on a map whose
    // labels the client draws shows it.
    void OnDeviceAlarmsChanged(CVDvsDevice* device, bool confirmed)
    {
        m_markers.OnDeviceAlarmsChanged(device, confirmed);
    }
    // A double click on an alarm row of the device: its row chosen, the
    // map centred on its position.
    void ShowAlarmVehicle(int deviceId);
    // The device information block: the marker's name and channel menu.
    void UpdateDeviceBlock(const _IDNAlarmExtInfo* block, CVDvsDevice* device)
    {
        m_markers.UpdateDeviceBlock(block, device);
    }
    // See CDlgPaneEvent::GetMonitorMarkerTexts and MonitorMarkerTip.
    bool GetMarkerTexts(CVDvsDevice* device, _tagVehicleMarker** marker, VehicleMarkerTexts* texts)
    {
        return m_markers.GetTexts(device, marker, texts);
    }
    std::string MarkerTip(CVDvsDevice* device) { return m_markers.Tip(device); }
    // Every marker with a valid position shows its summaries.
    void ShowSummaries() { m_markers.ShowSummaries(); }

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
    // The address column reads the rows and writes their addresses.
    friend class CMonitorAddresses;
    MonitorRow* Row(int index) const { return m_rows.Row(index); }
    void SetAddress(int index, const std::string& address) { m_rows.SetAddress(index, address); }
    CVDvsDevice* FindById(int id) const { return m_rows.FindById(id); }
    std::vector<int> GroupDevices(int groupId, bool onlineOnly) const;
    std::vector<int> AllDevices(bool onlineOnly, bool onlineNotZero) const;
    void StopIfIdle();
    void UpdateRow(CVDvsDevice* device, _IDNVehicleRunning* record, int index);
    void UpdateEntry(CVDvsDevice* device, _IDNVehicleRunning* record, MonitorRow* row);

    CClientModel m_model;
    MonitorRowCells m_shown;
    // The parts over the rows: the rows first, so they go last.
    CMonitorRows m_rows;
    CMonitorMarkers m_markers;
    CMonitorMapPlacement m_placement;

    bool m_draining = false;   // TakeRunning is handing records on
    bool m_drainAgain = false; // records arrived meanwhile (a box's loop)
};
