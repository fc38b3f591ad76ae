// What the statistics pages use of windows other subsystems build: the
// spreadsheet export of a list, the one-vehicle picker of the track pages,
// the statistics' map pane and the address map. The program sets each one
// when its window exists; without one, the export button is disabled, the
// track pages' vehicle choice falls back to the statistics' own picker,
// the vehicle map shows no map and the address map source gives no
// address. Tests set fakes.
//
// User-interface thread only (the address map: the address worker).
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

class CVMgrDevice;
class QAbstractItemModel;
class QWidget;
struct _IDNGpsStatus;

// The statistics' map pane (the map pane in its statistics mode).
class IStatisticMapPane {
public:
    virtual ~IStatisticMapPane() = default;
    virtual QWidget* Window() = 0;
    virtual bool HasVehicleMarker() = 0;
    virtual void AddPlainVehicleMarker(int deviceId) = 0;
    virtual void UpdateVehicleMarker(int deviceId, const std::string& name, double longitude, double latitude,
                                     int heading, const std::string& tipHtml) = 0;
    virtual void SelectVehicleMarker(int deviceId) = 0;
    virtual void SetMapCenter(const std::string& longitude, const std::string& latitude) = 0;
    virtual void DeleteVehicleMarker(int deviceId) = 0;
};

struct StatisticServices {
    // Exports the list's rows to a spreadsheet under the title.
    std::function<void(const QAbstractItemModel* list, const QString& title, QWidget* parent)> exportList;
    // Runs a one-vehicle picker over model, a copy of live (whose changes
    // the picker follows); the chosen device id, or -1.
    std::function<int(QWidget* parent, CVMgrDevice& live, CVMgrDevice* model)> pickVehicle;
    // Makes the statistics' map pane as a child of parent; null: none.
    std::function<std::unique_ptr<IStatisticMapPane>(QWidget* parent)> makeMapPane;
    // The address map's address of a position (source 2); false: none.
    std::function<bool(double longitude, double latitude, std::string* address)> addressMap;
    // The vehicle tip of the vehicle map; empty: a plain text tip.
    std::function<std::string(int deviceId, const std::string& longitude, const std::string& latitude,
                              const std::string& time, const std::string& info, const _IDNGpsStatus& status)>
        vehicleTip;
    // Lets the operator choose the six unloading sub-types; false: cancelled.
    std::function<bool(QWidget* parent, int switches[6])> selectUnloadTypes;
};

// The services in use; the program fills them before the window is made.
StatisticServices& GetStatisticServices();
