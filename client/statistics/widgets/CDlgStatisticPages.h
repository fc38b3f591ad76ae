// The named pages of the statistics window built here: device information
// (kinds 1-5), device status (the last status of chosen vehicles) and the
// mileage of one vehicle over a time range.
//
// User-interface thread only (but the library callbacks, which copy and
// post, or for the mileage run the accumulator the page reads after stop).
#pragma once

#include "CVMgrDevice.h"
#include "StatisticWidgets.h"
#include "TrackStatistics.h"
#include "VaderId.h"

#include <QWidget>

#include <string>
#include <vector>

class CXListCtrl;
class QCheckBox;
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
    explicit CStatVehiclePage(QWidget* parent);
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
    CDlgStatisticDevInfo(int kind, QWidget* parent = nullptr);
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

    explicit CDlgStatisticDevStatus(QWidget* parent = nullptr);
    ~CDlgStatisticDevStatus() override;
    void OnQuery();
    void StopDownload();
    bool IsDownloading() const { return m_handle != nullptr; }
    const StatPageButtons& Buttons() const { return m_buttons; }
    // The record of a row; null when none.
    const _IDNLastStatusInfo* RowRecord(int row) const;

    static void OnLastStatusCB(int type, const void* recordOrCode, void* user);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StartDownload();
    void AddRow(const _IDNLastStatusInfo& record);

    CVMgrDevice m_devices;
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

    explicit CDlgStatisticMileageSelect(QWidget* parent = nullptr);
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

private:
    void EnableControls(bool enable);
    void ShowResult();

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
    CXListCtrl* m_list;
};
