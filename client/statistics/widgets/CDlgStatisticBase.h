// The result page of a condition statistic: runs the server's alarm query
// for the condition above it, 100 records a page, lists them (the condition
// dialog makes the rows), pages forward and back, exports the list and
// shows a row's position on the map.
//
// The query's callbacks run on the library's thread and only copy and
// post; the records belong to the page (row data is an index into them);
// a record posted before a stop and delivered after it is freed and the
// rows stay. Address lookups run on the page's address worker, in row
// order, and fill column 8 as they come.
//
// User-interface thread only (but the two callbacks).
#pragma once

#include "client/model/CAddressWorker.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/statistics/widgets/CDlgStatisticCondition.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXListCtrl;
class IStatisticServices;
class QLabel;
class QPushButton;

class CDlgStatisticBase : public QWidget {
public:
    static constexpr int kPageSize = 100;

    // model: the client's model whose devices the rows name.
    // services: the export, the address map and the vehicle tip; kept,
    // outliving the page.
    CDlgStatisticBase(const CClientModel& model, IStatisticServices& services, CDlgStatisticConditionBase* condition,
                      QWidget* parent = nullptr);
    ~CDlgStatisticBase() override;

    void OnQuery();
    void OnNextPage();
    void OnPrevPage();
    void OnExport();
    void OnRowDblClk();
    void StopQuery();
    void ClearRows();
    bool IsQuerying() const { return static_cast<bool>(m_handle); }
    // Whether the page holds its own copy of the device model now.
    bool HoldsDeviceCopy() const { return m_devices.IsHeld(); }
    int PageIndex() const { return m_page; }

    CXListCtrl* List() const { return m_list; }
    const StatPageButtons& Buttons() const { return m_buttons; }
    // The record of a row (by its row data); null when none.
    const _IDNAlarmInfo* RowRecord(int row) const;

    static void OnQueryMsgCB(int type, int code, void* user);
    static void OnQueryDataCB(const void* record, int length, void* user);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The query's and the address worker's posts from their threads.
    struct QueryState {
        int type = 0;
        int code = 0;
    };
    struct AddressResult {
        uint64_t generation = 0;
        int record = 0;
        std::string address;
    };
    friend class CPostedAccess;
    void OnPosted(QueryState state) { OnQueryState(state.type, state.code); }
    void OnPosted(std::unique_ptr<_IDNAlarmInfo> row);
    void OnPosted(AddressResult result);
    void StartPageQuery();
    void OnQueryState(int type, int code);
    void OnQueryRow(const _IDNAlarmInfo& record);
    void UpdatePageText();
    void AskAddress(int recordIndex, const _IDNAlarmInfo& record);

    CClientModel m_model;
    IStatisticServices& m_services;
    CDlgStatisticConditionBase* m_condition;
    CXListCtrl* m_list;
    QPushButton* m_next;
    QPushButton* m_prev;
    QPushButton* m_export;
    QLabel* m_pageText;
    StatPageButtons m_buttons;
    StatDeviceCopy m_devices;
    int m_page = 0;
    bool m_paging = false;
    bool m_lastNext = true;
    StatQueryParams m_params;
    std::vector<char> m_idnoArray;
    int m_eventChoice = -1;
    CAlarmQueryHandle m_handle;
    std::vector<_IDNAlarmInfo> m_records;
    CAddressWorker m_address;
    uint64_t m_generation = 0;
};
