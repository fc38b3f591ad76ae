// The map pane: one map of the map viewer with a marker per monitored
// vehicle (three context menus each), the selected vehicle, alarm flashing,
// the user's map marks as user points and the shapes the operator draws
// (new map marks, the ruler). The work area holds one in mode 0; the track
// replay and the statistics vehicle map make their own in modes 1 and 2.
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/services/IMapPane.h"
#include "client/services/IMapPaneHost.h"
#include "platform/miravel/map/MiravelMap.h"
#include "platform/ui/PostedEvent.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CClockTimers;
class CVDvsDevice;
class IPreviewPane;
class QLabel;
class QPushButton;
class QLineEdit;
struct _tagMyMapInfo;
struct _IDNVehicleRunning;

class CDlgPaneMap : public QWidget, public IMapPane {
public:
    enum Mode { kModeMain = 0, kModeTrack = 1, kModeStatistics = 2 };

    // The mode is fixed at construction; the map is made by OnInitDialog.
    // model: the client's model whose vehicles and map marks it shows.
    explicit CDlgPaneMap(const CClientModel& model, int mode = kModeMain, QWidget* parent = nullptr);
    ~CDlgPaneMap() override;
    // The windows around the pane, kept, not owned; null: none (the null
    // host, which does nothing).
    void SetHost(IMapPaneHost* host);
    // Reads the settings, makes the map and starts the timers.
    void OnInitDialog();
    CClockTimers& Timers();
    // Runs the timers that are due (tests with a fake clock).
    int PumpTimers();

    // IMapPane
    QWidget* Window() override { return this; }
    bool GetMapCenter(std::string* longitude, std::string* latitude) override;
    bool GetMapZoom(std::string* zoom) override;
    int GetMapType() override { return m_mapType; }
    int AddVehicleMarker(_tagVehicleMarker** record, CVDvsDevice* device, int noMenu) override;
    int AddPlainVehicleMarker(_tagVehicleMarker** record, CVDvsDevice* device) override;
    void UpdateVehicleMarker(_tagVehicleMarker* record, const std::string& name, const std::string& longitude,
                             const std::string& latitude, const std::string& speed, const std::string& time,
                             int heading, const std::string& summary, int iconState,
                             const std::string& details) override;
    void DeleteVehicleMarker(_tagVehicleMarker* record) override;
    // True when the marker shows inside the map's view.
    bool IsVehicleMarkerInView(const _tagVehicleMarker* record);
    void SelectVehicleMarker(_tagVehicleMarker* record, int toggle) override;
    void SetVehicleAlarm(_tagVehicleMarker* record, int on) override;
    void CenterOnGpsPosition(const std::string& longitude, const std::string& latitude) override;
    int SetMapCenter(const std::string& longitude, const std::string& latitude) override;
    int SetMapZoom(const std::string& zoom) override;
    void RefreshVehicleMarker(CVDvsDevice* device) override;
    void ShowUserPoint(const std::string& name, int show) override;
    void LocateUserPoint(const std::string& name) override;
    void ReloadUserPoints() override;

    // The marker's name and channel menu from a device information block
    // (the channel menu built again whole); a marker not on the map is
    // left alone.
    void SetMarkerChannels(_tagVehicleMarker* record, const std::string& name,
                           const std::vector<std::string>& channelNames);
    // Every marker the pane placed leaves its alarm state (the flashing
    // stops).
    void ClearAlarmMarking();

    HMAP GetMap() const { return m_map; }
    int GetMode() const { return m_mode; }
    CVDvsDevice* GetSelectedDevice() const { return m_selected; }
    // The user point table: name -> viewer point (null when not drawn).
    const std::map<std::string, HMAPPOINT>& UserPoints() const { return m_points; }
    // The ruler's text for a distance text and unit (map_distance_unit).
    static std::string FormatRulerDistance(const std::string& metres, int unit);
    // Sector of a heading in degrees: (degrees + 22) / 45 & 7.
    static int HeadingSector(int degrees) { return ((degrees + 22) / 45) & 7; }
    // A coordinate list converted for the map kind ("%.6f" joined by
    // commas, within 2000 bytes); false when the lists' counts differ.
    static bool FixCoordinateLists(const std::string& longitudes, const std::string& latitudes, std::string* outLng,
                                   std::string* outLat);

    // Viewer callbacks (public for tests).
    static void MarkerMenuCallback(intptr_t id, int menu, int item, void* user);
    static void MarkerTipCallback(intptr_t id, std::string* tip, void* user);
    static void TabTypeEndCallback(int kind, const char* text1, const char* text2, void* user);
    static void RegionSelectCallback(intptr_t id, int inRegion, int n, int i, void* user, void* spare);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The map viewer's posts from its thread: a marker's menu item chosen,
    // and a shape the operator finished drawing.
    struct MarkerMenuChoice {
        intptr_t id = 0;
        int menu = 0;
        int item = 0;
    };
    friend class CPostedAccess;
    void OnPosted(MarkerMenuChoice choice) { OnMarkerMenu(choice.id, choice.menu, choice.item); }
    void OnPosted(std::unique_ptr<_tagMyMapInfo> record) { OnShapeDrawn(record.get()); }

    int PlaceVehicleMarker(_tagVehicleMarker* record, CVDvsDevice* device, int noMenu);
    void AddChannelMenu(intptr_t id, const std::vector<std::string>& names);
    // Channel menu click: the channel in a cell of the preview pane.
    void PlayChannel(int deviceId, int channel);
    void OnMarkerMenu(intptr_t id, int menu, int item);
    void OnShapeDrawn(_tagMyMapInfo* record);
    void OnRegionSelect(intptr_t id, int inRegion, int n, int i);
    void OnTimer(UINT id);
    bool LoadUserPoints();
    int SetPoint(HMAPPOINT point, const _tagMyMapInfo& mark);
    void ClearSelection();
    void RunTest(int button);

    CClientModel m_model;
    int m_mode;
    int m_mapType = 0;
    HMAP m_map = nullptr;
    bool m_readySeen = false;
    std::string m_lng = "0.0", m_lat = "0.0", m_zoom = "3";
    CVDvsDevice* m_selected = nullptr;
    std::map<std::string, HMAPPOINT> m_points;
    // Marker records the pane placed: a menu message for a record deleted
    // meanwhile is dropped.
    std::map<intptr_t, int> m_liveMarkers;
    IMapPaneHost* m_host;
    std::unique_ptr<CClockTimers> m_timers;
    QWidget* m_mapHost = nullptr;
    QLabel* m_background = nullptr;
    QLabel* m_loading = nullptr;
    QPushButton* m_refresh = nullptr;
    QLineEdit* m_testEdits[3] = {};
};
