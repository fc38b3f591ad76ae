// The event pane at the bottom of the work area: four lists on the pages of
// a tab control — the monitoring list of vehicles followed in real time
// (page 0), the alarm list (1), the system events (2) and, in the
// driving-school configuration, the message list (3).
//
// A view of the login's models (CEventModels, which the login session owns
// for the whole login): the monitoring list's rows, markers and map limit
// are its CMonitorList (the address column's road its CMonitorAddresses),
// the alarm rows and their acknowledgements its CAlarmList (CAlarmAcks).
// Each list of the pane is a class of its own: CMonitorListView and
// CAlarmListView, the models' views (IMonitorListView, IAlarmListView),
// lay their rows out, show what the models tell them, ask the questions
// the models need and forward the operator's acts to them; CSystemEventList
// and CMessageList keep the system events and messages. The roads and the
// other windows act on the models, never through the pane. The pane keeps
// the tabs (the alarm tab's colour), the menus and their commands, the
// timers and the frame, drops and the messages posted to it.
//
// Ownership: event lines handed to AddSystemEvent are the event list's
// until it gives them back to their pool. The running subscription's
// records go to the models, never through the pane: on its frame the pane
// has the models take the records queued since (DrainRunning) and the
// monitoring list writes the rows in view.
//
// Threads: everything on the user-interface thread. The address manager's
// worker posts parsed addresses and the map's host the region's vehicles,
// typed (platform/ui/PostedEvent.h); the posted event owns its payload
// until the pane's handler takes it.
#pragma once

#include "client/events/CAlarmListView.h"
#include "client/events/CMessageList.h"
#include "client/events/CMonitorListView.h"
#include "client/events/CSystemEventList.h"
#include "client/model/CClientModel.h"
#include "client/services/IEventPane.h"
#include "client/services/IEventPaneHost.h"
#include "client/session/CEventModels.h"
#include "client/session/IMonitorMap.h"
#include "platform/ui/CClockTimers.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBeatTimer;
class CVDvsDevice;
class QTabWidget;
struct _tagEventInfo;
struct _tagParsedAddress;

// A vehicle the map found in the region the operator drew, posted to the
// pane for the vehicle search window: its device and its place in the
// map's answer.
struct MapRegionVehicle {
    int deviceId = 0;
    int index = 0;
};

class CDlgPaneEvent : public QWidget, public IEventPane {
public:
    // Timers.
    static constexpr UINT kTimerMapStart = 255;
    static constexpr UINT kTimerAddress = 238;
    static constexpr UINT kTimerSpeedSort = 237;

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
    static constexpr int kMaxEventLines = CSystemEventList::kMaxLines;

    // The tab colour of the alarm page while an unseen alarm waits.
    static constexpr uint32_t kAlarmTabColor = 0x0000FF;

    // model: the client's model whose vehicles, running states, alarm
    // shields and addresses the pane shows; models: the alarm and
    // monitoring lists the pane shows (they outlive the pane).
    CDlgPaneEvent(const CClientModel& model, CEventModels& models, QWidget* parent = nullptr);
    ~CDlgPaneEvent() override;

    // The pane's start: lists and columns from the settings, registration
    // as the models' view and with the address manager, pages, timers.
    void Init();

    // ---- What the pane needs of its neighbours (optional) -------------
    // The user log and the region's vehicles the map reports (null: none);
    // the host outlives the pane. The monitoring list's map, followers and
    // host are the models' (CMonitorList::SetMap, AddFollower, SetHost).
    void SetHost(IEventPaneHost* host) { m_host = host; }
    // The models the pane shows.
    CEventModels& Models() { return m_models; }
    const CMonitorList& Monitors() const { return m_monitors; }
    const CAlarmList& Alarms() const { return m_alarmList; }

    // ---- IEventPane ------------------------------------------------------
    QWidget* Window() override { return this; }
    void AddSystemEvent(_tagEventInfo* line) override;
    void AddMessageRow(const _IDNAlarmInfo* record) override;
    void ClearSystemEvents() override;

    // ---- Monitoring list -------------------------------------------------
    // The last word on the map's limit (a vehicle waiting off the full map,
    // vehicles taken off for a lower limit), also shown in the main
    // window's status bar; empty until there is one.
    QString MapLimitNotice() const { return QString::fromStdString(m_monitors.MapNotice()); }
    // What the map shows of a listed vehicle when it draws the labels
    // itself: the row's marker and the summary texts of the device's last
    // status, or of the row's last valid one when that has no position.
    // False without a row, a marker or a valid position.
    bool GetMonitorMarkerTexts(CVDvsDevice* device, _tagVehicleMarker** marker, VehicleMarkerTexts* texts)
    {
        return m_monitors.GetMarkerTexts(device, marker, texts);
    }
    // The tooltip of a listed vehicle's marker from the row's last valid
    // status, built now (the map asks when the operator hovers the marker);
    // empty without a row or a valid position.
    std::string MonitorMarkerTip(CVDvsDevice* device) { return m_monitors.MarkerTip(device); }
    // A drop of the device tree's drag formats; false when refused.
    bool DropData(const QString& format, const QByteArray& data);

    // ---- Commands, pages, timers (also driven by tests) -----------------
    void OnCommand(int command);
    void SetCurrentPage(int page);
    int GetCurrentPage() const;
    void OnTimer(UINT id);
    // Has the models hand every running record the subscription queued to
    // the monitoring list, oldest first, and writes the rows in view (on
    // the pane's frame; tests call it themselves).
    void DrainRunning();
    // The pane's timers on the injectable clock; tests poll them.
    CClockTimers& Timers() { return m_timers; }
    // The right-click menu of a page as (command, text) pairs (0: separator).
    std::vector<std::pair<int, QString>> MenuItems(int page);
    // The tick box of a monitoring row as the operator sets it.
    void SetMonitorRowChecked(int row, bool checked) { m_monitors.TickAsOperator(row, checked); }
    bool IsMonitorRowChecked(int row) const { return m_monitors.IsChecked(row); }
    // A double click on an alarm row.
    void OnAlarmRowDoubleClicked(int row)
    {
        if (m_alarms)
            m_alarms->OnRowDoubleClicked(row);
    }

    // The monitoring list with every row's cells current.
    CXListCtrl* MonitorList()
    {
        m_monitors.WriteAllCells();
        return m_monitor;
    }
    CXListCtrl* AlarmList() const { return m_alarms; }
    CXListCtrl* EventList() const { return m_events; }
    CXListCtrl* MessageList() const { return m_messages; }
    QTabWidget* Tabs() const { return m_tabs; }
    // The alarm tab's text colour as COLORREF.
    uint32_t AlarmTabColor() const { return m_alarmTabRed ? kAlarmTabColor : 0; }
    bool IsAckInFlight(const void* alarmRecord) const { return m_alarmList.Acks().IsInFlight(alarmRecord); }
    // The alarm row the operator chose (-1: none); it stays on that alarm
    // whatever rows arrive or leave.
    int ChosenAlarmRow() const { return m_alarms ? m_alarms->ChosenRow() : -1; }
    // Column of the alarm list's time, of the monitoring list's columns.
    int AlarmTimeColumn() const { return AlarmCols().time; }
    int AlarmTypeColumn() const { return AlarmCols().type; }
    int AlarmLongitudeColumn() const { return AlarmCols().longitude; }
    int MonitorSpeedColumn() const { return MonitorCols().speed; }
    int MonitorLongitudeColumn() const { return MonitorCols().longitude; }
    int MonitorAddressColumn() const { return MonitorCols().address; }
    int AlarmAddressColumn() const { return AlarmCols().address; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CPostedAccess;
    // An answer of the address manager for the monitoring list.
    void OnPosted(std::unique_ptr<_tagParsedAddress> parsed);
    // The vehicle search window takes the region's vehicles; without one
    // they go.
    void OnPosted(MapRegionVehicle vehicle);

    // The lists' columns (those of lists not made yet: none).
    const CAlarmListView::Columns& AlarmCols() const;
    const CMonitorListView::Columns& MonitorCols() const;
    void SetUpLists();
    void FitTimeColumns();
    void ShowMenu(int page, const QPoint& at);
    int CurrentMonitorRow() const { return m_monitor ? m_monitor->CurrentMonitorRow() : -1; }
    void UpdateAlarmTabColor();
    void SetAlarmTabColor(bool alarm);
    void AckAlarmOfKey(int key) { m_alarmList.AckKey(key); }

    CClientModel m_model;
    QTabWidget* m_tabs = nullptr;
    CMonitorListView* m_monitor = nullptr;
    CAlarmListView* m_alarms = nullptr;
    CSystemEventList* m_events = nullptr;
    CMessageList* m_messages = nullptr;
    CBeatTimer* m_poll = nullptr;
    CClockTimers m_timers;
    bool m_inited = false;
    bool m_messagePage = false;
    IEventPaneHost* m_host = nullptr;
    bool m_alarmTabRed = false;
    int m_menuAlarmKey = 0; // the chosen alarm when the list's menu opened

    // The models the pane shows (the login's).
    CEventModels& m_models;
    CMonitorList& m_monitors;
    CMonitorAddresses& m_addresses;
    CAlarmList& m_alarmList;
};
