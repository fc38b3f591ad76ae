// Device status: the last status of the chosen vehicles, 100 a page.
//
// User-interface thread only (but the library callback, which copies and
// posts).
#pragma once

#include "client/statistics/widgets/CStatVehiclePage.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <memory>
#include <vector>

class QLabel;
class QPushButton;

class CDlgStatisticDevStatus : public CStatVehiclePage {
public:
    static constexpr int kPageSize = 100;

    CDlgStatisticDevStatus(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    ~CDlgStatisticDevStatus() override;
    void OnQuery();
    void StopDownload();
    bool IsDownloading() const { return static_cast<bool>(m_handle); }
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
    // The download's posts from the library's thread: a record, or its end
    // (type 1 failed with the code, 3 done).
    struct QueryState {
        int type = 0;
        int code = 0;
    };
    friend class CPostedAccess;
    void OnPosted(std::unique_ptr<_IDNLastStatusInfo> row);
    void OnPosted(QueryState state);
    void StartDownload();
    void AddRow(const _IDNLastStatusInfo& record);

    StatDeviceCopy m_devices;
    QPushButton* m_next;
    QPushButton* m_prev;
    QLabel* m_pageText;
    StatPageButtons m_buttons;
    CLastStatusInfoDownHandle m_handle;
    std::vector<char> m_idnoArray;
    std::vector<_IDNLastStatusInfo> m_records;
};
