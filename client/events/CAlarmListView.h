// The event pane's alarm list (page 1): the view of the login's alarm list
// (CAlarmList), the newest alarm on top, kept in the model's order (no sort).
//
// Its columns follow the settings (company, line, speed, address, status
// and OBD only when shown; two hidden trailing columns for the row data and
// state). The selection follows the alarm the operator chose by its key
// whatever rows arrive or leave, and a list scrolled away from its top or
// showing the chosen alarm keeps the rows in view while new rows go in
// above. A double click on a row brings its vehicle up in the monitoring
// list and on the map.
//
// What the pane around it shows of the alarms (its tab's colour, the system
// event of a failed acknowledgement) it hears through the hooks below.
// User-interface thread only.
#pragma once

#include "client/controls/CXListCtrl.h"
#include "client/session/CAlarmList.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class CMonitorList;
class QTreeWidgetItem;
struct _tagEventInfo;

class CAlarmListView : public CXListCtrlEx, public IAlarmListView {
public:
    struct Columns {
        int number = -1, vehicle = -1, company = -1, line = -1, time = -1, type = -1, description = -1, longitude = -1,
            latitude = -1, speed = -1, address = -1, status = -1, obd = -1, data = -1, state = -1;
    };

    // alarms: the login's alarm list; monitors: the monitoring list a
    // double click acts on (both outlive the view).
    CAlarmListView(CAlarmList& alarms, CMonitorList& monitors, QWidget* parent);

    // ---- What the pane hears (each optional) -----------------------------
    // An alarm record is about to go in.
    std::function<void(const _IDNAlarmInfo& adding)> alarmArriving;
    // The pending alarms may be none now (an alarm confirmed, the list
    // cleared).
    std::function<void()> pendingChanged;
    // A system event for the pane's event list (the pane takes the line).
    std::function<void(_tagEventInfo* line)> systemEvent;

    const Columns& Cols() const { return m_cols; }
    // Widens the time and position columns to their texts and the type
    // column to the widest title an alarm row shows, in the list's font.
    void FitColumns();
    // The alarm the operator chose (0: none) and its row (-1: none); it
    // stays on that alarm whatever rows arrive or leave.
    int ChosenKey() const { return m_chosenKey; }
    int ChosenRow() const { return m_alarms.IndexOfKey(m_chosenKey); }
    void OnRowDoubleClicked(int row);

    // ---- IAlarmListView --------------------------------------------------
    void AlarmRowInserted(int key, int number, int deviceId, const AlarmRowTexts& texts) override;
    void AlarmRowRemoved(int index) override;
    void AlarmRowConfirmed(int index) override;
    void AlarmRowAddress(int index, const std::string& address) override;
    void AlarmAckFailed(int errorCode) override;
    void AlarmPendingChanged() override;
    void AlarmRowsChanging(const _IDNAlarmInfo* adding) override;
    void AlarmRowsChanged(bool cleared) override;

private:
    // The alarm row's own key (never 0), kept when its row data goes.
    static constexpr int kKeyRole = Qt::UserRole + 1;
    // While it lives the alarm list changes without moving the chosen
    // alarm; at its end the selection is back on it.
    struct SelectionKeeper {
        explicit SelectionKeeper(CAlarmListView* list);
        ~SelectionKeeper();
        SelectionKeeper(const SelectionKeeper&) = delete;
        SelectionKeeper& operator=(const SelectionKeeper&) = delete;
        CAlarmListView* list;
        bool outer;
    };
    // While it lives rows come and go without moving the rows in view (see
    // the constructor for when the view holds).
    struct ViewKeeper {
        explicit ViewKeeper(CAlarmListView* list);
        ~ViewKeeper();
        ViewKeeper(const ViewKeeper&) = delete;
        ViewKeeper& operator=(const ViewKeeper&) = delete;
        CAlarmListView* list;
        QTreeWidgetItem* top = nullptr; // the first row in view, when held
        int offset = 0;                 // its top edge in the view
    };

    void OnSelectionChanged();
    void KeepChosenAlarm();

    CAlarmList& m_alarms;
    CMonitorList& m_monitors;
    Columns m_cols;
    QStringList m_typeTitles;    // every title of the type column
    int m_chosenKey = 0;         // the alarm the operator selected (0: none)
    bool m_ownSelection = false; // set while the list itself changes the selection
    // What a change of the rows keeps: the rows in view (a new alarm's) and
    // the chosen alarm; set between AlarmRowsChanging and AlarmRowsChanged.
    std::optional<ViewKeeper> m_viewKept;
    std::optional<SelectionKeeper> m_selectionKept;
};
