// The curve pages of the statistics window: one vehicle's day as a speed,
// temperature or OBD value curve. A page runs the track query for the
// vehicle and the time window, keeps every track point as a 132-byte
// status record and turns the records into samples of its curve window on
// the user-interface thread, woken when a record lands in a buffer holding
// a multiple of 50 records (so drawing keeps pace without a message per
// point). While a query runs the query button stops it.
//
// The OBD page keeps every record of its query, so picking another value
// redraws the whole day without a new query.
//
// User-interface thread only, but the track data callback, which copies a
// record under the record lock and posts.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/statistics/widgets/CurveWindows.h"
#include "client/statistics/widgets/StatisticWidgets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QWidget>

#include <mutex>
#include <vector>

class IStatisticServices;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// Registers the curve pages in the statistics window's page table.
void RegisterCurveStatisticPages();

// The view under the buttons: holds the curve window over its whole area.
class CDlgStatisticCurveView : public QWidget {
public:
    CDlgStatisticCurveView(CWndDrawCurve* window, QWidget* parent);
    CWndDrawCurve* Window() const { return m_window; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CWndDrawCurve* m_window;
};

class CDlgStatisticSpeedCurveView : public CDlgStatisticCurveView {
public:
    explicit CDlgStatisticSpeedCurveView(QWidget* parent);
};
class CDlgStatisticTemperatureCurveView : public CDlgStatisticCurveView {
public:
    explicit CDlgStatisticTemperatureCurveView(QWidget* parent);
};
class CDlgStatisticOBDCurveView : public CDlgStatisticCurveView {
public:
    explicit CDlgStatisticOBDCurveView(QWidget* parent);
};

class CDlgStatisticCurvePage : public QWidget {
public:
    ~CDlgStatisticCurvePage() override;

    void OnQuery();
    void OnChooseVehicle();
    void StopQuery();
    bool IsQuerying() const { return static_cast<bool>(m_handle); }
    void SetDevice(int deviceId);
    void SetDay(const QDate& day);
    void SetTimes(const QTime& start, const QTime& end);
    CWndDrawCurve* Window() const { return m_view ? m_view->Window() : nullptr; }
    QPushButton* QueryButton() const { return m_query; }
    QPushButton* Button(int id) const;
    size_t BufferedRecords() const;

    static void OnTrackMsgCB(int type, int code, void* user);
    static void OnTrackDataCB(const _IDNTrackPoint* point, void* user);

protected:
    // model: the client's model the vehicle choice is made in; services:
    // the vehicle picker, kept, outliving the page.
    CDlgStatisticCurvePage(const CClientModel& model, IStatisticServices& services, QWidget* parent);
    virtual CDlgStatisticCurveView* MakeView() = 0;
    // Turns the waiting records into samples.
    virtual void ProcessRecords() = 0;
    // A query starts (the buffer is already empty).
    virtual void OnQueryStarting() {}
    // Control geometry below the buttons (the OBD page's value list).
    int ButtonsBottom() const;

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void EnableControls(bool enable);
    // The query's posts from the library's thread: records are waiting
    // (posted every few records), and the query's state.
    struct RecordsWaiting {};
    friend class CPostedAccess;
    void OnPosted(RecordsWaiting);
    void OnPosted(StatQueryState state);

    CClientModel m_model;
    IStatisticServices& m_services;
    mutable std::mutex m_recordLock;
    std::vector<_IDNVehicleRunning> m_records;
    CDlgStatisticCurveView* m_view = nullptr;
    int m_deviceId = -1;
    QString m_vehicleName;
    CVehiTrackHandle m_handle;
    QLabel* m_vehicleLabel;
    QLineEdit* m_box;
    QPushButton* m_vehicle;
    QLabel* m_dayLabel;
    QDateEdit* m_day;
    QTimeEdit* m_start;
    QLabel* m_toLabel;
    QTimeEdit* m_end;
    QPushButton* m_query;
    QPushButton* m_zoomIn;
    QPushButton* m_zoomOut;
    QPushButton* m_later;
    QPushButton* m_earlier;
    QPushButton* m_print;
    QLabel* m_hint;
};

// Speed and temperature: a record becomes a sample and leaves the buffer.
class CDlgStatisticSpeedCurve : public CDlgStatisticCurvePage {
public:
    CDlgStatisticSpeedCurve(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr,
                            bool temperature = false);

protected:
    CDlgStatisticCurveView* MakeView() override;
    void ProcessRecords() override;

private:
    bool m_temperature;
};

class CDlgStatisticTemperatureCurve : public CDlgStatisticSpeedCurve {
public:
    CDlgStatisticTemperatureCurve(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr)
        : CDlgStatisticSpeedCurve(model, services, parent, true)
    {
    }
};

class CDlgStatisticOBDCurve : public CDlgStatisticCurvePage {
public:
    CDlgStatisticOBDCurve(const CClientModel& model, IStatisticServices& services, QWidget* parent = nullptr);
    QComboBox* ValueList() const { return m_values; }
    // Applies the selected item (nothing when it is applied already).
    void ApplyItem();
    size_t ProcessedCount() const { return m_processed; }

protected:
    CDlgStatisticCurveView* MakeView() override;
    void ProcessRecords() override;
    void OnQueryStarting() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QComboBox* m_values;
    int m_applied = -1;
    size_t m_processed = 0;
    int m_timeLimit = 86400 + 60;
};
