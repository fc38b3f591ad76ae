// The page of the server's other statistics: one class for nine reports
// (customer counts and events, fuel alarms, attendance, damage ratio by day,
// device control log, user log, mileage by day and by vehicle). The
// statistics window makes one per tree item with its query kind and
// variant. It asks the server a page of records at a time for the chosen
// vehicles and time range and lists them; the rows are those of
// OtherStatistics.h.
//
// The query's callbacks run on the library's thread and only copy and
// post; a record shorter than its kind's size is dropped there. Rows own
// their records. User-interface thread only (but the two callbacks).
#pragma once

#include "client/statistics/core/OtherStatistics.h"
#include "client/statistics/widgets/CStatVehiclePage.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QTimeEdit;

// Registers the nine report pages in the window's page table.
void RegisterOtherStatisticPages();

class CDlgStatisticOtherNomal : public CStatVehiclePage {
public:
    CDlgStatisticOtherNomal(const CClientModel& model, IStatisticServices& services, int queryKind, int variant,
                            int titleId, QWidget* parent = nullptr);
    ~CDlgStatisticOtherNomal() override;

    void OnQuery();
    void OnNextPage();
    void OnPrevPage();
    void OnExport();
    void OnLogTypeChange();
    void StopQuery();
    bool IsQuerying() const { return static_cast<bool>(m_handle); }
    // Whether the page holds its own copy of the device model now.
    bool HoldsDeviceCopy() const { return m_devices.IsHeld(); }
    int PageIndex() const { return m_page; }
    const StatPageButtons& Buttons() const { return m_buttons; }
    QComboBox* LogType() const { return m_logType; }
    QComboBox* LogEvent() const { return m_logEvent; }

    static void OnQueryMsgCB(int type, int code, void* user);
    static void OnQueryDataCB(int kind, const void* record, int length, void* user);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The query's posts from the library's thread: a record's bytes and
    // the query's state.
    friend class CPostedAccess;
    void OnPosted(std::vector<uint8_t> record);
    void OnPosted(StatQueryState state);
    struct Block {
        int kind;
        std::vector<uint8_t> bytes;
    };
    bool GetQueryParams();
    void StartPageQuery();
    void OnQueryState(int type, int code);
    void OnQueryRow(const std::vector<uint8_t>& record);
    void AddMileageByVehicle(const std::vector<uint8_t>& record);
    void FillMissingDays();
    void ClearRows();
    void UpdatePageText();
    otherstat::DeviceLookup Lookup();

    int m_kind;
    int m_variant;
    int m_titleId;
    int m_pageSize;
    StatDeviceCopy m_devices;
    QDateEdit* m_beginDate;
    QDateEdit* m_endDate;
    QTimeEdit* m_beginTime;
    QTimeEdit* m_endTime;
    QPushButton* m_next;
    QPushButton* m_prev;
    QLabel* m_pageText;
    QComboBox* m_controlType;
    QComboBox* m_logType;
    QComboBox* m_logEvent;
    std::vector<QWidget*> m_logInputs;
    StatPageButtons m_buttons;
    COtherNomalQueryHandle m_handle;
    int m_page = 0;
    bool m_paging = false;
    bool m_lastNext = true;
    std::vector<char> m_idnoArray;
    int m_idnoCount = 0;
    SYSTEMTIME m_begin{};
    SYSTEMTIME m_end{};
    std::vector<std::vector<uint8_t>> m_records;      // row data indexes them
    std::vector<otherstat::VehicleMileage> m_mileage; // by record index (mileage by vehicle)
};
