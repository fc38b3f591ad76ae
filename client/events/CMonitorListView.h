// The event pane's monitoring list (page 0): the view of the login's
// monitoring list (CMonitorList), one row per followed vehicle with its tick
// for the map, its running figures and address.
//
// Its columns follow the settings (company, line, address, status and OBD
// only when shown; two hidden trailing columns for the row data and state).
// A click on a title sorts the rows (the tick boxes' column excepted) and
// the list keeps that order as vehicles join and their figures change; the
// model takes each new order. A row's cells are written only while the row
// is in view: before the list paints, on the pane's frame, before a sort or
// a read; every row's while the list is sorted by a column the records
// change. The operator's ticks and clicks go to the model; the questions
// and notices the model needs are shown over the pane.
//
// User-interface thread only.
#pragma once

#include "client/controls/CXListCtrl.h"
#include "client/session/CMonitorList.h"

#include <functional>
#include <string>
#include <utility>

class CBeatTimer;
class CMonitorAddresses;
class QObject;

class CMonitorListView : public CXListCtrl, public IMonitorListView {
public:
    struct Columns {
        int map = 0, vehicle = -1, company = -1, line = -1, time = -1, longitude = -1, latitude = -1, speed = -1,
            address = -1, status = -1, obd = -1, data = -1, state = -1;
    };

    // monitors, addresses: the login's monitoring list and its address
    // column (they outlive the view); pane: the window its questions and
    // notices belong to (its parent at the start).
    CMonitorListView(CMonitorList& monitors, CMonitorAddresses& addresses, QWidget* pane);

    const Columns& Cols() const { return m_cols; }
    // The frames that take the running records (null: none; see
    // TakesRunningOnFrames).
    void SetFrames(const CBeatTimer* frames) { m_frames = frames; }
    // Widens the time and position columns to their texts in the list's font.
    void FitColumns();
    // The rows the list shows (first -1: none).
    std::pair<int, int> RowsInView() const;
    // Writes the stale rows in view while the list is shown.
    void WriteCellsInView();
    // Timer 238: the address column's rows in view first.
    void AddressTick();
    // Timer 237: the rows in the order of their last valid speed.
    void SpeedSortTick();

    // ---- IMonitorListView ------------------------------------------------
    void MonitorRowInserted(int index, const MonitorRow& row) override;
    void MonitorRowRemoved(int index) override;
    void MonitorRowChecked(int index, bool checked) override;
    void MonitorCellsChanged(int index, const MonitorRow& row, unsigned cells) override;
    void MonitorRowMapTip(int index, const std::string& tip) override;
    void MapNoticeChanged(const std::string& text) override;
    bool CanAskNow() override;
    Answer AskToReplaceOnMap(QObject* context, std::function<void(bool agreed)> answered) override;
    void SubscriptionFull() override;
    int CurrentMonitorRow() override;
    void SetCurrentMonitorRow(int index) override;
    bool TakesRunningOnFrames() override;
    void MonitorRunningTaken() override { WriteCellsInView(); }

protected:
    // Rows scrolled, sorted or moved into view show their newest records in
    // the picture about to be painted.
    bool viewportEvent(QEvent* event) override;

private:
    // The list's order after a sort goes back to its model.
    void Sorted();

    CMonitorList& m_monitors;
    CMonitorAddresses& m_addresses;
    QWidget* m_pane;
    const CBeatTimer* m_frames = nullptr;
    Columns m_cols;
    bool m_ownChange = false; // set while the list itself ticks or removes rows
};
