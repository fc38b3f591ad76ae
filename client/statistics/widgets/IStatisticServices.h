// What the statistics window and its pages use of windows other subsystems
// build: the spreadsheet export of a list, the one-vehicle picker of the
// track pages, the statistics' map pane, the address map, the vehicle tip
// and the unloading sub-type dialog. The client's start implements it over
// its windows and hands it to the window, which hands it to its pages;
// tests answer with a fake. Without a service (StatisticServicesNull) the
// export buttons are disabled, the track pages' vehicle choice falls back
// to the statistics' own picker, the vehicle map shows no map, the address
// map source gives no address and the unloading button is disabled.
//
// User-interface thread only (the address map's lookup: the address
// worker).
#pragma once

#include "client/statistics/widgets/IStatisticMapPane.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class CVMgrDevice;
class QAbstractItemModel;
class QWidget;
struct _IDNGpsStatus;

class IStatisticServices {
public:
    // The address map's address of a position; false: none.
    using AddressLookup = std::function<bool(double longitude, double latitude, std::string* address)>;

    virtual ~IStatisticServices() = default;
    // Whether lists can be exported (the export buttons are enabled).
    virtual bool CanExportList() = 0;
    // Exports the list's rows to a spreadsheet under the title.
    virtual void ExportList(const QAbstractItemModel* list, const QString& title, QWidget* parent) = 0;
    // Whether a one-vehicle picker is there; without, the pages use the
    // statistics' own picker.
    virtual bool HasVehiclePicker() = 0;
    // Runs the one-vehicle picker over model, a copy of live (whose changes
    // the picker follows); the chosen device id, or -1.
    virtual int PickVehicle(QWidget* parent, CVMgrDevice& live, CVMgrDevice* model) = 0;
    // Makes the statistics' map pane as a child of parent; null: none.
    virtual std::unique_ptr<IStatisticMapPane> MakeMapPane(QWidget* parent) = 0;
    // The address map's lookup (address source 2), run on the pages'
    // address workers; empty: none.
    virtual AddressLookup AddressMapLookup() = 0;
    // The vehicle tip of the vehicle map; empty: a plain text tip.
    virtual std::string VehicleTip(int deviceId, const std::string& longitude, const std::string& latitude,
                                   const std::string& time, const std::string& info, const _IDNGpsStatus& status) = 0;
    // Whether the unloading sub-types can be chosen (the button is enabled).
    virtual bool CanSelectUnloadTypes() = 0;
    // Lets the operator choose the six unloading sub-types; false: cancelled.
    virtual bool SelectUnloadTypes(QWidget* parent, int switches[6]) = 0;
};
