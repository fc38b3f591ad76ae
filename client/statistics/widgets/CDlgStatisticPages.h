// The named pages of the statistics window built here: device information
// (kinds 1-5), device status (the last status of chosen vehicles) and the
// mileage of one vehicle over a time range.
//
// User-interface thread only (but the library callbacks, which copy and
// post, or for the mileage run the accumulator the page reads after stop).
#pragma once

#include "common/CMutexLock.h"
#include "client/model/CAddressWorker.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "client/statistics/core/TrackStatistics.h"
#include "serverclient/include/VaderId.h"

#include <QWidget>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

class CXListCtrl;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// Registers the pages of this file in the window's page table.
void RegisterOwnStatisticPages();

// A page with a vehicle choice through the statistics' picker.
class CStatVehiclePage : public QWidget, public IStatIdnoTarget {
public:
    // model: the client's model the vehicle choice is made in.
    CStatVehiclePage(const CClientModel& model, QWidget* parent);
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

class CDlgStatisticDevInfo : public CStatVehiclePage {
public:
    CDlgStatisticDevInfo(const CClientModel& model, int kind, QWidget* parent = nullptr);
    int GetKind() const { return m_kind; }
    void OnQuery();
    QLineEdit* Filter(int i) const { return i == 0 ? m_filter1 : m_filter2; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowRows(const std::vector<std::vector<std::string>>& rows);

    int m_kind;
    int m_visibleColumns = 0;
    QLineEdit* m_filter1;
    QLineEdit* m_filter2;
};

class CDlgStatisticDevStatus : public CStatVehiclePage {
public:
    static constexpr UINT WM_STAT_QUERY_STATE = 0x1401;
    static constexpr UINT WM_STAT_QUERY_ROW = 0x1402;
    static constexpr int kPageSize = 100;

    explicit CDlgStatisticDevStatus(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgStatisticDevStatus() override;
    void OnQuery();
    void StopDownload();
    bool IsDownloading() const { return m_handle != nullptr; }
    // Whether the page holds its own copy of the device model now.
    bool HoldsDeviceCopy() const { return m_devices.IsHeld(); }
    const StatPageButtons& Buttons() const { return m_buttons; }
    // The record of a row; null when none.
    const _IDNLastStatusInfo* RowRecord(int row) const;

    static void OnLastStatusCB(int type, const void* recordOrCode, void* user);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void StartDownload();
    void AddRow(const _IDNLastStatusInfo& record);

    StatDeviceCopy m_devices;
    QPushButton* m_next;
    QPushButton* m_prev;
    QLabel* m_pageText;
    StatPageButtons m_buttons;
    VADERID_HANDLE m_handle = nullptr;
    std::vector<char> m_idnoArray;
    std::vector<_IDNLastStatusInfo> m_records;
};

class CDlgStatisticMileageSelect : public QWidget {
public:
    static constexpr UINT WM_TRACK_QUERY_STATE = 0x1402;

    explicit CDlgStatisticMileageSelect(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgStatisticMileageSelect() override;
    void OnQuery();
    void OnChooseVehicle();
    void StopQuery();
    bool IsQuerying() const { return m_handle != nullptr; }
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
    virtual void OnPageMessage(UINT) {}
    virtual void EnableOwnInputs(bool) {}
    // Stops and closes a running query without any result; a derived page
    // calls it in its destructor, before its own members go.
    void CloseQuietly();
    int DeviceId() const { return m_deviceId; }
    CClientModel m_model;
    int m_listTop = 80;
    int m_titleId = 84100;
    // The list's shown columns; the last of them fills the list's width.
    int m_visibleColumns = 8;

private:
    void EnableControls(bool enable);

    int m_deviceId = -1;
    std::string m_deviceName;
    VADERID_HANDLE m_handle = nullptr;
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

// Fuel consumption: the mileage of the range turned into litres and cost
// by the consumption per 100 km and the price per litre.
class CDlgStatisticFuelConsume : public CDlgStatisticMileageSelect {
public:
    explicit CDlgStatisticFuelConsume(const CClientModel& model, QWidget* parent = nullptr);
    QLineEdit* ConsumptionBox() const { return m_consumptionBox; }
    QLineEdit* PriceBox() const { return m_priceBox; }
    float Consumption() const { return m_consumption; }
    float Price() const { return m_price; }

protected:
    bool ReadInputs() override;
    void ShowResult() override;

private:
    float m_consumption = 10.0f;
    float m_price = 7.0f;
    QLineEdit* m_consumptionBox;
    QLineEdit* m_priceBox;
};

// The acknowledged-alarm statistic: the alarms of chosen vehicles with
// their acknowledgement state, 100 a page; unacknowledged rows are marked
// and can be acknowledged one or all of the page from the context menu.
class CDlgStatisticAckAlarm : public CStatVehiclePage {
public:
    static constexpr UINT WM_STAT_QUERY_STATE = 0x1401;
    static constexpr UINT WM_STAT_QUERY_ROW = 0x1402;
    static constexpr UINT WM_STAT_ACK_REPLY = 0x7E9;
    static constexpr int kPageSize = 100;
    static constexpr int kCmdAckSelected = 33042;
    static constexpr int kCmdAckAll = 33043;

    explicit CDlgStatisticAckAlarm(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgStatisticAckAlarm() override;
    void OnQuery();
    void OnNextPage();
    void OnPrevPage();
    void StopQuery();
    bool IsQuerying() const { return m_handle != nullptr; }
    // Whether the page holds its own copy of the device model now.
    bool HoldsDeviceCopy() const { return m_devices.IsHeld(); }
    void SetRange(const SYSTEMTIME& begin, const SYSTEMTIME& end);
    // The context menu's commands for the selected row (none: empty list).
    std::vector<int> ContextCommands() const;
    void OnCommand(int command);
    bool AckPending() const { return m_ackHandle != nullptr; }
    const std::vector<uint32_t>& AckNumbers() const { return m_ackNumbers; }
    const StatPageButtons& Buttons() const { return m_buttons; }
    const _IDNAckAlarmInfo* RowRecord(int row) const;
    QComboBox* KindBox() const { return m_kind; }

    static void OnQueryMsgCB(int type, int code, void* user);
    static void OnQueryDataCB(const void* record, int length, void* user);
    static void OnAckResultCB(_IDNMngCmdMsg* message, void* user);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void StartPageQuery();
    void AddRow(const _IDNAckAlarmInfo& record);
    void ReleaseAck();
    void UpdatePageText();
    void ShowMenu(const QPoint& at);

    StatDeviceCopy m_devices;
    QDateEdit* m_beginDate;
    QDateEdit* m_endDate;
    QTimeEdit* m_beginTime;
    QTimeEdit* m_endTime;
    QComboBox* m_kind;
    QPushButton* m_next;
    QPushButton* m_prev;
    QLabel* m_pageText;
    StatPageButtons m_buttons;
    VADERID_HANDLE m_handle = nullptr;
    int m_page = 0;
    bool m_paging = false;
    bool m_lastNext = true;
    std::vector<char> m_idnoArray;
    int m_idnoCount = 0;
    SYSTEMTIME m_begin{};
    SYSTEMTIME m_end{};
    std::vector<_IDNAckAlarmInfo> m_records;
    VADERID_HANDLE m_ackHandle = nullptr;
    std::vector<uint32_t> m_ackNumbers;
};

// Speed detail: every track point of the range whose speed lies in the
// band, one row each, with its address through the address gate. The query
// thread only appends to the pending points under the lock (and posts at
// 0, 50, 100... waiting points); the user-interface thread swaps them out
// under the lock and formats them outside it, about 10 ms at a time, so a
// long track never holds the window. Addresses are looked up on the page's
// address worker in row order.
class CDlgStatisticSpeedSelect : public CDlgStatisticMileageSelect {
public:
    static constexpr UINT WM_TRACK_POINTS_PENDING = 0x1401;
    static constexpr UINT WM_STAT_ADDRESS = 0x1403;
    static constexpr int kAddressColumn = 7;

    explicit CDlgStatisticSpeedSelect(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgStatisticSpeedSelect() override;
    QLineEdit* FromBox() const { return m_fromBox; }
    QLineEdit* ToBox() const { return m_toBox; }
    CAddressWorker& AddressWorker() { return m_address; }
    const _IDNTrackPoint* RowPoint(int row) const;
    void OnRowDblClk();
    size_t PendingPoints();
    // Points received but not yet listed (the query may have ended).
    bool IsFormatting();

protected:
    // The value compared with the band.
    virtual double PointValue(const _IDNTrackPoint& point) const;
    // Columns after the speed (the temperature page's).
    virtual void AddExtraColumns(const _IDNTrackPoint&, std::vector<std::string>*) const {}
    void InitColumns(const std::vector<StatColumn>& extra);
    bool ReadInputs() override;
    void OnTrackPoint(const _IDNTrackPoint& point) override;
    void ResetResults() override;
    void AfterStop() override { FormatPendingPoints(); }
    bool ShowsResultRow() const override { return false; }
    void OnPageMessage(UINT message) override;
    void EnableOwnInputs(bool enable) override;
    bool event(QEvent* event) override;

    int m_from = 0;
    int m_to = 160;

private:
    void FormatPendingPoints();
    void FormatPoint(const _IDNTrackPoint& point, bool addresses);

    QLineEdit* m_fromBox;
    QLineEdit* m_toBox;
    CMutexLock m_lock; // guards m_pending
    std::vector<_IDNTrackPoint> m_pending;
    std::deque<_IDNTrackPoint> m_backlog; // taken from m_pending, not yet listed
    std::atomic<bool> m_posted{false};    // a formatting message is on its way
    std::vector<_IDNTrackPoint> m_points; // the rows' points (row data: index)
    CAddressGate m_gate;
    CAddressWorker m_address;
    uint64_t m_generation = 0;
};

// Temperature detail: the speed detail with the temperature (hundredths of a
// degree at byte 70) as the banded value and its own column.
class CDlgStatisticTemperatureSelect : public CDlgStatisticSpeedSelect {
public:
    explicit CDlgStatisticTemperatureSelect(const CClientModel& model, QWidget* parent = nullptr);

protected:
    double PointValue(const _IDNTrackPoint& point) const override;
    void AddExtraColumns(const _IDNTrackPoint& point, std::vector<std::string>* row) const override;
};
