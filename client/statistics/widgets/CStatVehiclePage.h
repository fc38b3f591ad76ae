// A page with a vehicle choice through the statistics' picker: the vehicle
// box and button, the query and export buttons and the list; the base of
// the device information, device status, acknowledged-alarm and report
// pages.
//
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/statistics/widgets/StatisticWidgets.h"

#include <QWidget>

#include <string>
#include <vector>

class CXListCtrl;
class IStatisticServices;
class QLabel;
class QLineEdit;
class QPushButton;

class CStatVehiclePage : public QWidget, public IStatIdnoTarget {
public:
    // model: the client's model the vehicle choice is made in; services:
    // the export, kept, outliving the page.
    CStatVehiclePage(const CClientModel& model, IStatisticServices& services, QWidget* parent);
    void SetDeviceIdnos(const std::vector<std::string>& idnos) override { m_idnos = idnos; }
    const std::vector<std::string>& GetDeviceIdnos() const { return m_idnos; }
    void OnChooseVehicle();
    CXListCtrl* List() const { return m_list; }
    QPushButton* QueryButton() const { return m_query; }
    QPushButton* VehicleButton() const { return m_vehicle; }
    QPushButton* ExportButton() const { return m_export; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void ExportList(int titleId);

    CClientModel m_model;
    IStatisticServices& m_services;
    std::vector<std::string> m_idnos;
    int m_selKind = -1;
    int m_selId = -1;
    QLabel* m_label;
    QLineEdit* m_box;
    QPushButton* m_vehicle;
    QPushButton* m_query;
    QPushButton* m_export;
    CXListCtrl* m_list;
};
