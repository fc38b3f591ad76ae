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

#include "client/model/CAddressWorker.h"
#include "client/model/CClientModel.h"
#include "client/services/IPaneWindow.h"
#include "client/controls/CXTButtonEx.h"
#include "client/track/widgets/ITrackMapView.h"
#include "client/services/ITrackPane.h"
#include "client/track/core/TrackRules.h"
#include "client/services/IPreviewSelection.h"
#include "serverclient/include/VaderId.h"
#include "base/WinTypes.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CDVDvsDevice;
class CPPToolTip;
class CSplitterControl;
class CVDvsDevice;
class CXListCtrl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTimer;

// Starts (ms > 0) or stops (ms 0) the pane's timer 0 or 1: tests drive the
// timers through it; unset, the pane runs Qt timers.
using TrackPaneTimerSeam = std::function<void(int id, int ms)>;

class CDlgPaneTrackNew : public QWidget, public IPaneWindow, public ITrackPane, public ISelectionFollower {
public:
    static constexpr UINT WM_TRACK_QUERY_STATE = 0x1401;
    // An address of the point list, from the address worker.
    static constexpr UINT WM_TRACK_ADDRESS = 0x1404;
    enum Icon { kIconNormal = 0, kIconAlarm = 3, kIconParking = 4, kIconFirst = 5, kIconLast = 6, kIconMoving = 100 };

    // model: kept, not owned; it outlives the pane. map: the pane's own
    // map (kept, not owned); null draws nowhere.
    explicit CDlgPaneTrackNew(const CClientModel& model, ITrackMapView* map = nullptr, TrackPaneTimerSeam setTimer = {},
                              QWidget* parent = nullptr);
    ~CDlgPaneTrackNew() override;

    // IPaneWindow
    QWidget* Window() override { return this; }
    void RecalcLayout() override { LayoutPane(); }
    // ITrackPane
    void SetMileageUnit(int unit) override;
    // ISelectionFollower: the tree's selection hands the pane its vehicle.
    void OnDeviceSelected(CVDvsDevice* device, int channel) override;

    void OnInitDialog();
    void SetMapView(ITrackMapView* map);
    void SetDevice(int deviceId, int channel);
    void ShowDeviceName();
    // The main window's address map (address source 2) while it exists:
    // (longitude, latitude) -> address, empty when none is found. Unset:
    // source 2 writes no address.
    // The lookups run off the user-interface thread (CAddressWorker), so
    // the query may be called on the worker while the pane lives.
    using AddressMapQuery = std::function<std::string(double longitude, double latitude)>;
    void SetAddressMap(AddressMapQuery query)
    {
        m_addressMap = std::move(query);
        ++m_addressMapVersion;
    }
    // Address lookups asked and not yet answered or dropped (tests); an
    // answer is then posted to the pane.
    size_t PendingAddressLookups() { return m_address.Outstanding(); }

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
    void AddTrackPoint(const _IDNTrackPoint* point) { m_store.Add(point); }

    // Texts of a point.
    std::string BuildPointInfoText(const std::string& company, const std::string& line, const std::string& time,
                                   const std::string& longitude, const std::string& latitude, const std::string& speed,
                                   const _IDNGpsStatus& status, const CVDvsDevice* device = nullptr) const;
    std::string BuildPointLabelTexts(const std::string& name, const std::string& sim, const std::string& longitude,
                                     const std::string& latitude, const _IDNGpsStatus& status, std::string* info) const;
    void GetPointAlarmText(std::string* text, const _IDNTrackPoint& point, int* isAlarm) const;
    TrackTextConfig TextConfig() const;

    // State for tests and the pages that read it.
    CTrackPointStore& Store() { return m_store; }
    CXListCtrl* List() const { return m_list; }
    bool IsQuerying() const { return m_query != nullptr; }
    int PlaybackType() const { return m_playType; }
    int CurrentIndex() const { return m_index; }
    int PointCount() const { return m_count; }
    int SpeedFactor() const { return m_speed; }
    bool IsPaused() const { return m_paused; }
    int AlarmMode() const { return m_alarmMode; }
    void SetAlarmMode(int mode);
    int DeviceId() const { return m_deviceId; }
    ITrackMapView::Track TrackOfType(int type, int slot = 0) const;
    QString ProgressText() const;
    QString MileageText() const;

    // Controls.
    CXTButtonEx* PlayButton() const { return m_play; }
    CXTButtonEx* PauseButton() const { return m_pause; }
    CXTButtonEx* StopButton() const { return m_stop; }
    CXTButtonEx* DeleteButton() const { return m_delete; }
    CXTButtonEx* ExportButton() const { return m_export; }
    CPPToolTip* ToolTip() const { return m_toolTip; }
    QPushButton* VehicleButton() const { return m_vehicle; }
    QComboBox* TypeBox() const { return m_type; }
    QComboBox* SpeedBox() const { return m_speedBox; }
    QComboBox* DistanceBox() const { return m_distance; }
    QComboBox* DisplayBox() const { return m_display; }
    QLineEdit* ParkingEdit() const { return m_parking; }
    QLineEdit* MarkerCountEdit() const { return m_markerEdit; }
    int MarkerCount() const { return m_markerCount; }
    QLineEdit* VehicleEdit() const { return m_vehicleName; }
    QDateEdit* BeginDate() const { return m_beginDate; }
    QDateEdit* EndDate() const { return m_endDate; }
    QTimeEdit* BeginTime() const { return m_beginTime; }
    QTimeEdit* EndTime() const { return m_endTime; }
    QLabel* UnitLabel() const { return m_unit; }
    CSplitterControl* Splitter() const { return m_splitter; }
    QWidget* MapWindow() const { return m_mapHolder; }

    static void TrackDataCB(const _IDNTrackPoint* point, void* user);
    static void QueryMsgCB(int type, int code, void* user);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Prepared {
        _IDNVehicleRunning row{};
        CVDvsDevice* device = nullptr;
        std::string longitude, latitude; // the map form
        int sector = 0;
        std::string speed, time, info, label;
        std::string alarm;
        int isAlarm = 0;
    };
    Prepared PreparePoint(const _IDNTrackPoint& point, CVDvsDevice* device, bool useDevice) const;
    void MiddleIcon(const _IDNTrackPoint& point, Prepared* p, int* icon) const;
    void DrawFirstPoint(ITrackMapView::Track* out, const _IDNTrackPoint& point);
    void ShowTrackArea();
    void DrawWholeTrack();
    void ShowPointOnMap(int index);
    void AddListRow(CVDvsDevice* device, const _IDNTrackPoint& point);
    void SetUpAddressWorker();
    void OnAddress(uint64_t generation, int key, const std::string& address);
    int RowOfKey(int key) const;
    void SendViewerOptions();
    // The button's icon (theme folder), caption and tool text.
    void SetButtonLook(CXTButtonEx* button, const char* icon, int text);
    void StartTrackQuery();
    void SetTimer(int id, int ms);
    void KillTimer(int id) { SetTimer(id, 0); }
    bool LabelMode() const;
    void ShowProgress(int done, int count);
    void ResetTexts();

    CClientModel m_model;
    ITrackMapView* m_map;
    TrackPaneTimerSeam m_setTimer;
    CTrackPointStore m_store;
    void* m_query = nullptr;
    int m_deviceId = 0, m_channel = 0;
    std::string m_deviceName, m_idno;
    int m_alarmMode = 2;
    int m_playType = 0;
    int m_index = 0, m_count = 0;
    int m_speed = 1;
    bool m_speedChanged = false;
    bool m_paused = false;
    bool m_finished0 = false, m_finished2 = false;
    int m_markerCount = 3;
    ITrackMapView::Track m_track0 = nullptr, m_track1 = nullptr, m_track2[3] = {nullptr, nullptr, nullptr};
    ITrackMapView::Track m_active2 = nullptr, m_current = nullptr;
    AddressLookupState m_lookup;
    AddressMapQuery m_addressMap;
    int m_addressMapVersion = 0;
    // The point list's address lookups: rows carry a key (increasing with
    // each row added) that the answers name; a play starts a generation.
    int m_nextRowKey = 1;
    uint64_t m_addressGeneration = 1;
    int m_addressSetup[3] = {-1, -1, -1}; // source, GPS fix, map version of the worker's lookup
    QTimer* m_timers[2];

    QLabel* m_unit;
    QLineEdit* m_vehicleName;
    QPushButton* m_vehicle;
    QDateEdit* m_beginDate;
    QTimeEdit* m_beginTime;
    QDateEdit* m_endDate;
    QTimeEdit* m_endTime;
    QComboBox* m_type;
    QRadioButton* m_modes[3];
    QCheckBox* m_showInfo;
    QComboBox* m_display;
    QComboBox* m_distance;
    QLineEdit* m_parking;
    QLabel* m_mileageLabel;
    QLineEdit* m_mileage;
    QLineEdit* m_progress;
    QComboBox* m_speedBox;
    CXTButtonEx* m_play;
    CXTButtonEx* m_pause;
    CXTButtonEx* m_stop;
    CXTButtonEx* m_delete;
    CXTButtonEx* m_export;
    QPushButton* m_save;
    QLineEdit* m_markerEdit;
    QFrame* m_line;
    QWidget* m_column;
    QWidget* m_mapHolder;
    // The map view's window, lent to the holder: its owner frees it, so it
    // leaves the holder before the pane's children are deleted.
    QPointer<QWidget> m_mapWindow;
    CXListCtrl* m_list;
    CSplitterControl* m_splitter;
    CPPToolTip* m_toolTip;
    // Declared last: it stops before the list goes.
    CAddressWorker m_address;
};
