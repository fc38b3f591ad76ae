// Speed detail: every track point of the range whose speed lies in the
// band, one row each, with its address through the address gate. The query
// thread only appends to the pending points under the lock (and posts at
// 0, 50, 100... waiting points); the user-interface thread swaps them out
// under the lock and formats them outside it, about 10 ms at a time, so a
// long track never holds the window. Addresses are looked up on the page's
// address worker in row order.
//
// User-interface thread only (but the point handler, on the query thread).
#pragma once

#include "client/model/CAddressWorker.h"
#include "client/statistics/widgets/CDlgStatisticMileageSelect.h"
#include "common/CMutexLock.h"
#include "serverclient/include/VaderId.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CVDvsDevice;
class QLineEdit;

class CDlgStatisticSpeedSelect : public CDlgStatisticMileageSelect {
public:
    static constexpr int kAddressColumn = 7;

    CDlgStatisticSpeedSelect(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    ~CDlgStatisticSpeedSelect() override;
    QLineEdit* FromBox() const { return m_fromBox; }
    QLineEdit* ToBox() const { return m_toBox; }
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
    void EnableOwnInputs(bool enable) override;
    bool event(QEvent* event) override;

    int m_from = 0;
    int m_to = 160;

private:
    // Points are waiting to be listed (posted once at a time); an address
    // the worker found for a point.
    struct PointsPending {};
    struct DetailAddress {
        uint64_t generation = 0;
        int point = 0;
        std::string address;
    };
    friend class CPostedAccess;
    void OnPosted(PointsPending) { FormatPendingPoints(); }
    void OnPosted(DetailAddress result);
    void FormatPendingPoints();
    // The vehicle texts of the last device a pass listed: a track's points
    // are one vehicle's.
    struct DeviceTexts {
        const CVDvsDevice* device = nullptr;
        std::string name, company, line;
    };
    void FormatPoint(const _IDNTrackPoint& point, bool addresses, DeviceTexts* last);

    QLineEdit* m_fromBox;
    QLineEdit* m_toBox;
    CMutexLock m_lock; // guards m_pending
    std::vector<_IDNTrackPoint> m_pending;
    // Batches taken whole from m_pending (never copied point by point), not
    // yet listed; m_backlogNext is the next point of the front batch.
    std::deque<std::vector<_IDNTrackPoint>> m_backlog;
    size_t m_backlogNext = 0;
    std::atomic<bool> m_posted{false}; // a formatting message is on its way
    // The rows' points (row data: index); grows without moving what it holds.
    std::deque<_IDNTrackPoint> m_points;
    CAddressGate m_gate;
    CAddressWorker m_address;
    uint64_t m_generation = 0;
};
