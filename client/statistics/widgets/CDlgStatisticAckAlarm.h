// The acknowledged-alarm statistic: the alarms of chosen vehicles with
// their acknowledgement state, 100 a page; unacknowledged rows are marked
// and can be acknowledged one or all of the page from the context menu.
//
// User-interface thread only (but the library callbacks, which copy and
// post). The query runs on its session's thread, which the page's query
// handle joins when it goes; the acknowledgement's reply comes on the
// command manager's thread, which the page does not own, so it is posted
// only while the page is a live target.
#pragma once

#include "client/statistics/widgets/CStatVehiclePage.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "platform/ui/LiveTargets.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPoint;
class QPushButton;
class QTimeEdit;

class CDlgStatisticAckAlarm : public CStatVehiclePage {
public:
    static constexpr int kPageSize = 100;
    static constexpr int kCmdAckSelected = 33042;
    static constexpr int kCmdAckAll = 33043;

    CDlgStatisticAckAlarm(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    ~CDlgStatisticAckAlarm() override;
    void OnQuery();
    void OnNextPage();
    void OnPrevPage();
    void StopQuery();
    bool IsQuerying() const { return static_cast<bool>(m_handle); }
    // Whether the page holds its own copy of the device model now.
    bool HoldsDeviceCopy() const { return m_devices.IsHeld(); }
    void SetRange(const SYSTEMTIME& begin, const SYSTEMTIME& end);
    // The context menu's commands for the selected row (none: empty list).
    std::vector<int> ContextCommands() const;
    void OnCommand(int command);
    const std::vector<uint32_t>& AckNumbers() const { return m_ackNumbers; }
    const StatPageButtons& Buttons() const { return m_buttons; }
    const _IDNAckAlarmInfo* RowRecord(int row) const;
    QComboBox* KindBox() const { return m_kind; }

    static void OnQueryMsgCB(int type, int code, void* user);
    static void OnQueryDataCB(const void* record, int length, void* user);
    static void OnAckResultCB(_IDNMngCmdMsg* message, void* user);
    // The user value the acknowledgement's reply callback is handed: the
    // page's number as a live target (platform/ui/LiveTargets.h).
    void* LiveUser() const { return m_live.User(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The query's and the acknowledgement's posts from their threads.
    struct QueryState {
        int type = 0;
        int code = 0;
    };
    friend class CPostedAccess;
    void OnPosted(QueryState state);
    void OnPosted(std::unique_ptr<_IDNAckAlarmInfo> row);
    void OnPosted(CMngCmdMsgPtr reply);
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
    CAckAlarmQueryHandle m_handle;
    int m_page = 0;
    bool m_paging = false;
    bool m_lastNext = true;
    std::vector<char> m_idnoArray;
    int m_idnoCount = 0;
    SYSTEMTIME m_begin{};
    SYSTEMTIME m_end{};
    std::vector<_IDNAckAlarmInfo> m_records;
    CCommandRequestHandle m_ackHandle;
    std::vector<uint32_t> m_ackNumbers;
    // The acknowledgement's replies are posted only while the page is
    // registered; its destructor takes it out first.
    CLiveTarget m_live{this};
};
