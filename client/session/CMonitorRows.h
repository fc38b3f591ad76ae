// The monitoring list's rows and what they are shown through: one row per
// followed vehicle, keyed by device id, in the list's order; the view the
// rows are shown in (IMonitorListView), the map their markers stand on
// (IMonitorMap), the windows that follow the vehicles (IVehicleFollower),
// the device tree's image (IEventPaneHost) and the settings the list
// follows. The monitoring list (CMonitorList) decides which rows there are;
// its markers (CMonitorMarkers) and its map placement (CMonitorMapPlacement)
// work on the same rows.
//
// Rows keep device ids, never device pointers: every use looks the device
// up again (a question may run the event loop). User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/session/EventRowTexts.h"
#include "client/session/IMonitorMap.h"
#include "client/session/SessionSettings.h"
#include "serverclient/include/VaderId.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

class CMonitorRows {
public:
    explicit CMonitorRows(const CClientModel& model) : m_model(model) {}
    CMonitorRows(const CMonitorRows&) = delete;
    CMonitorRows& operator=(const CMonitorRows&) = delete;

    // ---- Neighbours (each optional) -------------------------------------
    const CClientModel& Model() const { return m_model; }
    void SetView(IMonitorListView* view) { m_view = view; }
    IMonitorListView* View() const { return m_view; }
    void SetMap(IMonitorMap* map) { m_map = map; }
    IMonitorMap* Map() const { return m_map; }
    void AddFollower(IVehicleFollower* follower) { m_followers.push_back(follower); }
    void ClearFollowers() { m_followers.clear(); }
    const std::vector<IVehicleFollower*>& Followers() const { return m_followers; }
    void SetHost(IEventPaneHost* host) { m_host = host; }
    void SetSettings(const CSessionSettings& settings) { m_settings = settings; }
    const CSessionSettings& Settings() const { return m_settings; }
    // Null for an id the model does not hold (0 and below: none).
    CVDvsDevice* FindById(int id) const;

    // ---- Rows -----------------------------------------------------------
    int Count() const { return static_cast<int>(m_order.size()); }
    // Null out of range.
    MonitorRow* Row(int index) const
    {
        return index < 0 || index >= Count() ? nullptr : RowOf(m_order[static_cast<size_t>(index)]);
    }
    // The row of a device id (null: none), without its place.
    MonitorRow* RowOf(int deviceId) const
    {
        auto it = m_rows.find(deviceId);
        return it == m_rows.end() ? nullptr : it->second.get();
    }
    int IndexOf(int deviceId) const;
    int DeviceIdAt(int index) const;
    bool IsChecked(int index) const;
    int CountOnMap() const;
    // The row goes in at index (0..Count()) and the view hears of it.
    void Insert(int index, std::unique_ptr<MonitorRow> row);
    // The row leaves (its marker and record already gone) and the view
    // hears of it.
    void Erase(int index);
    // See CMonitorList::Reorder.
    void Reorder(const std::vector<int>& deviceIds);

    // ---- What the view and the device tree are told ---------------------
    // The list's own change of a row's tick.
    void SetChecked(int index, bool checked);
    void SetMapTip(int index, const std::string& tip);
    void SetAddress(int index, const std::string& address);
    // Rewrites the device's vehicle cell; false when it has no row.
    bool UpdateStatusText(CVDvsDevice* device);
    // The view shows the row's cells (bits of MonitorCells) anew.
    void CellsChanged(int index, const MonitorRow& row, unsigned cells);
    // The device tree's image of the device (status null: off the map).
    void DeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status);

private:
    CClientModel m_model;
    CSessionSettings m_settings;
    IMonitorListView* m_view = nullptr;
    IMonitorMap* m_map = nullptr;
    std::vector<IVehicleFollower*> m_followers;
    IEventPaneHost* m_host = nullptr;

    std::vector<int> m_order;                          // device ids in row order
    std::map<int, std::unique_ptr<MonitorRow>> m_rows; // by device id
};
