// The track replay pane: the operator picks a vehicle, a span, which alarm
// events to include and the filters, and plays; the pane queries the
// server for the vehicle's stored positions, keeps every point with a
// valid position in its locked point store, lists the points and draws
// them on its own map: replayed point by point under a timer (types 0 and
// 2, type 2 keeping up to three tracks), or whole at once (type 1). It
// exports the store as a "*.gps" file and the list to a spreadsheet.
//
// The query's data callback runs on the library's thread and only appends
// to the store; its state callback only posts. Destruction closes a
// running query first (the library waits for its thread), so no late
// callback or post reaches a destroyed pane.
//
// User-interface thread only (but the two callbacks).
#pragma once

#include "base/WinTypes.h"
#include "client/controls/CXTButtonEx.h"
#include "client/model/CClientModel.h"
#include "client/services/IPaneWindow.h"
#include "client/services/IPreviewSelection.h"
#include "client/services/ITrackPane.h"
#include "client/track/core/TrackRules.h"
#include "client/track/widgets/CTrackPointList.h"
#include "client/track/widgets/CTrackPointTexts.h"
#include "client/track/widgets/CTrackQueryColumn.h"
#include "client/track/widgets/ITrackMapView.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CDVDvsDevice;
class CPPToolTip;
class CSplitterControl;
class CTrackPointList;
class CVDvsDevice;
class CXListCtrl;
class IAddressMap;
class QFrame;
class QTimer;

// Starts (ms > 0) or stops (ms 0) the pane's timer 0 or 1: tests drive the
// timers through it; unset, the pane runs Qt timers.
using TrackPaneTimerSeam = std::function<void(int id, int ms)>;

class CDlgPaneTrackNew : public QWidget, public IPaneWindow, public ITrackPane, public ISelectionFollower {
public:
    // model: kept, not owned; it outlives the pane. map: the pane's own
    // map (kept, not owned); null draws nowhere. addressMap: the client's
    // address map (address source 2), asked by the point list's worker
    // while the pane lives (kept, not owned); null: source 2 writes no
    // address.
    explicit CDlgPaneTrackNew(const CClientModel& model, ITrackMapView* map = nullptr, TrackPaneTimerSeam setTimer = {},
                              IAddressMap* addressMap = nullptr, QWidget* parent = nullptr);
    ~CDlgPaneTrackNew() override;

    // IPaneWindow
    QWidget* Window() override { return this; }
    void RecalcLayout() override { LayoutPane(); }
    // ITrackPane
    void SetMileageUnit(int unit) override;
    // ISelectionFollower: the tree's selection hands the pane its vehicle.
    void OnDeviceSelected(CVDvsDevice* device, int channel) override;

    void OnInitDialog();
    void SetDevice(int deviceId, int channel);
    void ShowDeviceName();
    // Address lookups asked and not yet answered or dropped (tests); an
    // answer is then posted to the pane.
    size_t PendingAddressLookups();

    void OnPlay();
    void OnPause();
    void OnStop();
    void OnDelete();
    void OnExportList();
    void OnSelectVehicle();
    void OnSaveGpsFile();
    // Writes the store to path (a temporary file renamed into place); an
    // empty text, or the error text naming the path.
    std::string SaveGpsFile(const QString& path);
    void OnPlayTypeChanged();
    void OnSpeedChanged();
    void OnMarkerCountKillFocus();
    void OnListDblClick();
    void ReplayStep();
    void LayoutPane();
    void OnSplitterMoved(int delta);
    void SetPlayButtons(int stopDisabled, int pauseEnabled, int pauseLook);
    void EnableQueryControls(int enable);
    void FreeTracks();
    void CloseTrackQuery();
    void OnQueryState(int type, int code);
    // The query's state from the library's thread and the point list's
    // addresses from its worker.
    struct QueryState {
        int type = 0;
        int code = 0;
    };
    friend class CPostedAccess;
    void OnPosted(QueryState state) { OnQueryState(state.type, state.code); }
    void OnPosted(TrackAddress found) { m_rows->OnAnswer(found); }
    void AddTrackPoint(const _IDNTrackPoint* point) { m_store.Add(point); }

    // Texts of a point (CTrackPointTexts).
    std::string BuildPointInfoText(const std::string& company, const std::string& line, const std::string& time,
                                   const std::string& longitude, const std::string& latitude, const std::string& speed,
                                   const _IDNGpsStatus& status, const CVDvsDevice* device = nullptr) const;
    std::string BuildPointLabelTexts(const std::string& name, const std::string& sim, const std::string& longitude,
                                     const std::string& latitude, const _IDNGpsStatus& status, std::string* info) const;

    // State for tests and the pages that read it.
    CTrackPointStore& Store() { return m_store; }
    CXListCtrl* List() const { return m_list; }
    bool IsQuerying() const { return static_cast<bool>(m_query); }
    int CurrentIndex() const { return m_index; }
    int PointCount() const { return m_count; }
    int AlarmMode() const { return m_texts.AlarmMode(); }
    void SetAlarmMode(int mode);
    ITrackMapView::Track TrackOfType(int type, int slot = 0) const;
    QString ProgressText() const;
    QString MileageText() const;

    // Controls.
    CXTButtonEx* PlayButton() const { return m_ui.play; }
    CXTButtonEx* PauseButton() const { return m_ui.pause; }
    CXTButtonEx* StopButton() const { return m_ui.stop; }
    CXTButtonEx* DeleteButton() const { return m_ui.remove; }
    CXTButtonEx* ExportButton() const { return m_ui.exportList; }
    CPPToolTip* ToolTip() const { return m_toolTip; }
    QPushButton* VehicleButton() const { return m_ui.vehicle; }
    QComboBox* TypeBox() const { return m_ui.type; }
    QComboBox* SpeedBox() const { return m_ui.speedBox; }
    int MarkerCount() const { return m_markerCount; }
    QLineEdit* VehicleEdit() const { return m_ui.vehicleName; }
    QDateEdit* BeginDate() const { return m_ui.beginDate; }
    QDateEdit* EndDate() const { return m_ui.endDate; }
    QTimeEdit* BeginTime() const { return m_ui.beginTime; }
    QTimeEdit* EndTime() const { return m_ui.endTime; }

    static void TrackDataCB(const _IDNTrackPoint* point, void* user);
    static void QueryMsgCB(int type, int code, void* user);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawFirstPoint(ITrackMapView::Track* out, const _IDNTrackPoint& point);
    void ShowTrackArea();
    void DrawWholeTrack();
    void ShowPointOnMap(int index);
    void SendViewerOptions();
    // The button's icon (theme folder), caption and tool text.
    void SetButtonLook(CXTButtonEx* button, const char* icon, int text);
    void ConnectControls();
    void StartTrackQuery();
    void SetTimer(int id, int ms);
    void KillTimer(int id) { SetTimer(id, 0); }
    void ShowProgress(int done, int count);
    void ResetTexts();

    CClientModel m_model;
    ITrackMapView* m_map;
    TrackPaneTimerSeam m_setTimer;
    CTrackPointStore m_store;
    CVehiTrackHandle m_query;
    int m_deviceId = 0, m_channel = 0;
    std::string m_deviceName, m_idno;
    int m_playType = 0;
    int m_index = 0, m_count = 0;
    int m_speed = 1;
    bool m_speedChanged = false;
    bool m_paused = false;
    bool m_finished0 = false, m_finished2 = false;
    int m_markerCount = 3;
    ITrackMapView::Track m_track0 = nullptr, m_track1 = nullptr, m_track2[3] = {nullptr, nullptr, nullptr};
    ITrackMapView::Track m_active2 = nullptr, m_current = nullptr;
    CTrackPointTexts m_texts;
    QTimer* m_timers[2];

    CTrackQueryColumn* m_column;
    CTrackQueryColumn::Controls m_ui;
    QFrame* m_line;
    QWidget* m_mapHolder;
    // The map view's window, lent to the holder: its owner frees it, so it
    // leaves the holder before the pane's children are deleted.
    QPointer<QWidget> m_mapWindow;
    CXListCtrl* m_list;
    CSplitterControl* m_splitter;
    CPPToolTip* m_toolTip;
    // The point list's rows and address lookups. Declared last: its worker
    // stops before the rest goes.
    std::unique_ptr<CTrackPointList> m_rows;
};
