// Mileage: the mileage of one vehicle over a time range, accumulated from
// its track; the base of the fuel, speed and temperature pages.
//
// User-interface thread only (but the library callbacks, which run the
// accumulator the page reads after stop).
#pragma once

#include "client/model/CClientModel.h"
#include "client/statistics/core/TrackStatistics.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QWidget>

#include <string>
#include <vector>

class CXListCtrl;
class IStatisticServices;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class CDlgStatisticMileageSelect : public QWidget {
public:
    // services: the vehicle picker, the export and the address map; kept,
    // outliving the page.
    CDlgStatisticMileageSelect(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    ~CDlgStatisticMileageSelect() override;
    void OnQuery();
    void OnChooseVehicle();
    void StopQuery();
    bool IsQuerying() const { return static_cast<bool>(m_handle); }
    void SetDevice(int deviceId);
    void SetRange(const SYSTEMTIME& begin, const SYSTEMTIME& end);
    CXListCtrl* List() const { return m_list; }
    QCheckBox* ObdBox() const { return m_obd; }
    QPushButton* QueryButton() const { return m_query; }
    const CMileageAccumulator& Accumulator() const { return m_acc; }

    static void OnTrackMsgCB(int type, int code, void* user);
    static void OnTrackDataCB(const _IDNTrackPoint* point, void* user);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The page's own inputs, read at the query; false starts nothing.
    virtual bool ReadInputs() { return true; }
    virtual void ShowResult();
    // The vehicle, company, line and times of the result row (columns 0-4).
    std::vector<std::string> ResultHead() const;
    // What the detail pages change: each point (query thread), the reset at
    // a query's start, the work after a stop, whether the end shows the
    // result row, the page's other messages and inputs.
    virtual void OnTrackPoint(const _IDNTrackPoint& point);
    virtual void ResetResults();
    virtual void AfterStop() {}
    virtual bool ShowsResultRow() const { return true; }
    virtual void EnableOwnInputs(bool) {}
    // Stops and closes a running query without any result (its thread
    // joined); every page calls it in its destructor, before its own part
    // goes, as the query's thread calls the point handler through the
    // page's class.
    void CloseQuietly();
    CClientModel m_model;
    IStatisticServices& m_services;
    int m_listTop = 80;
    int m_titleId = 84100;
    // The list's shown columns; the last of them fills the list's width.
    int m_visibleColumns = 8;

private:
    friend class CPostedAccess;
    void OnPosted(StatQueryState state);
    void EnableControls(bool enable);

    int m_deviceId = -1;
    std::string m_deviceName;
    CVehiTrackHandle m_handle;
    CMileageAccumulator m_acc;
    QLabel* m_label;
    QLineEdit* m_box;
    QPushButton* m_vehicle;
    QLabel* m_timeLabel;
    QDateEdit* m_beginDate;
    QDateEdit* m_endDate;
    QTimeEdit* m_beginTime;
    QTimeEdit* m_endTime;
    QCheckBox* m_obd;
    QPushButton* m_query;
    QPushButton* m_export;

protected:
    CXListCtrl* m_list;
};
