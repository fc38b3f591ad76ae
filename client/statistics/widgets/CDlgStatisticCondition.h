// The condition dialogs of the condition statistics: the vehicles (through
// the statistics' device picker) and the time range of a query, the alarm
// types of the kind, the list's columns and the row of each alarm record.
// CDlgStatisticConditonAccOnline (the online and ACC kinds) and
// CDlgStatisticConditonOther (every other kind) derive from it.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/statistics/core/ConditionRows.h"
#include "client/statistics/widgets/StatisticWidgets.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CVMgrDevice;
class CXListCtrl;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

struct StatQueryParams {
    std::vector<std::string> idnos;
    SYSTEMTIME begin{};
    SYSTEMTIME end{};
    int onlyLatest = 0;
    std::vector<uint32_t> types;
    int selKind = 0;
    int selId = 0;
};

class CDlgStatisticConditionBase : public QWidget, public IStatIdnoTarget {
public:
    // model: the client's model the vehicle choice is made in.
    explicit CDlgStatisticConditionBase(const CClientModel& model, QWidget* parent = nullptr);

    void SetVehicleSelection(int kind, int id);
    int GetHeight() const { return 84; }
    // False (after telling the operator why) when nothing may start.
    virtual bool GetQueryParams(StatQueryParams* out);
    virtual void EnableControls(bool enable);
    // Creates the visible columns; returns their number.
    int InitColumns(CXListCtrl* list);
    // Adds the row of a record (false: the kind does not list it).
    bool AddRow(CVMgrDevice& model, const _IDNAlarmInfo& record, int rowIndex, CXListCtrl* list);
    void SetKind(int kind) { m_kind = kind; }
    int GetKind() const { return m_kind; }
    virtual void SetKindTexts(int) {}
    virtual int GetEventChoice() const { return -1; }
    void SetDeviceIdnos(const std::vector<std::string>& idnos) override { m_idnos = idnos; }
    const std::vector<std::string>& GetDeviceIdnos() const { return m_idnos; }
    void ClearChanged() { m_changed = false; }
    bool IsChanged() const { return m_changed; }
    virtual void RestoreCondition(int selKind, int selId, int eventChoice);
    void FormatRow(const CVDvsDevice* device, const _IDNAlarmInfo& record, int rowIndex, CXListCtrl* list);
    const UnloadSwitches& Switches() const { return m_switches; }
    bool AddressOn() const;

    // The query button runs this (the host's page query).
    void SetQueryHandler(std::function<void()> handler) { m_onQuery = std::move(handler); }
    void OnChooseVehicle();
    void SetRange(const SYSTEMTIME& begin, const SYSTEMTIME& end);

    QPushButton* QueryButton() const { return m_query; }
    QPushButton* VehicleButton() const { return m_vehicle; }
    QLineEdit* VehicleBox() const { return m_box; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void Changed() { m_changed = true; }
    void SaveControls();
    void RestoreControls();

    CClientModel m_model;
    int m_kind = 0;
    std::vector<std::string> m_idnos;
    bool m_changed = false;
    int m_selKind = 0;
    int m_selId = 0;
    size_t m_columns = 0;
    QLabel* m_label;
    QLineEdit* m_box;
    QPushButton* m_vehicle;
    QPushButton* m_query;
    QLabel* m_timeLabel;
    QLabel* m_hint;
    QDateEdit* m_beginDate;
    QDateEdit* m_endDate;
    QTimeEdit* m_beginTime;
    QTimeEdit* m_endTime;
    SYSTEMTIME m_savedBegin{};
    SYSTEMTIME m_savedEnd{};
    std::function<void()> m_onQuery;
    UnloadSwitches m_switches = kDefaultUnloadSwitches;
};
