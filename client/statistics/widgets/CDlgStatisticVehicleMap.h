// The vehicle map of a result row: borrows the statistics window's map
// pane, puts a marker of the row's vehicle at the row's position with its
// tip, centres the map there, and gives the pane back when it closes.
// Without a map pane it shows the row's texts only.
//
// User-interface thread only.
#pragma once

#include "serverclient/include/VaderId.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class CVDvsDevice;
class IStatisticMapPane;
class IStatisticServices;
class QLabel;

class CDlgStatisticVehicleMap : public QDialog {
public:
    // services: the vehicle tip; kept, outliving the dialog.
    CDlgStatisticVehicleMap(IStatisticMapPane* pane, QWidget* home, IStatisticServices& services,
                            QWidget* parent = nullptr);
    ~CDlgStatisticVehicleMap() override;

    void SetData(const QString& longitude, const QString& latitude, const QString& time, const QString& info,
                 const CVDvsDevice* device, const _IDNGpsStatus& status);
    void AttachMap();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Release();

    IStatisticMapPane* m_pane;
    IStatisticServices& m_services;
    QWidget* m_home; // where the pane lives when not borrowed
    QLabel* m_text;
    QString m_longitude, m_latitude, m_time, m_info;
    int m_deviceId = -1;
    std::string m_deviceName;
    _IDNGpsStatus m_status{};
    bool m_marker = false;
};

// Opens the vehicle map modally over the statistics window's map pane,
// with the services' vehicle tip.
void OpenStatisticVehicleMap(QWidget* parent, IStatisticServices& services, const QString& longitude,
                             const QString& latitude, const QString& time, const QString& info,
                             const CVDvsDevice* device, const _IDNGpsStatus& status);
// The statistics window registers its map pane (null: none) and the
// window that holds it.
void SetStatisticMapPane(IStatisticMapPane* pane, QWidget* home);
// Tests answer the modal dialog (default: exec).
void SetVehicleMapRunner(std::function<void(CDlgStatisticVehicleMap&)> runner);
