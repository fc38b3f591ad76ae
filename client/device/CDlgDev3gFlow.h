// Mobile data traffic of recorders: the usage and settings of one device
// (read, set, clear, correct this month's use) and a table of the usage of
// many devices with an export to a spreadsheet. User-interface thread only.
#pragma once

#include "client/controls/CTextFit.h"
#include "client/device/CommandReplies.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/model/CClientModel.h"
#include "client/model/CDevGet3gInfo.h"

#include <QDialog>

#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class CVDvsDevice;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CXListCtrl;

class CDlg3gFlowManualAdjust : public QDialog {
public:
    explicit CDlg3gFlowManualAdjust(QWidget* parent = nullptr);
    ~CDlg3gFlowManualAdjust() override;
    CVDvsDevice* m_pDevice = nullptr;
    bool m_success = false;
    QString Text() const;
    QLineEdit* Edit() const { return m_edit; }
    void OnOk();

protected:
    bool event(QEvent* event) override;

private:
    // The correction's reply, posted from the library's thread.
    friend class CPostedAccess;
    void OnPosted(CCommandReply<CDlg3gFlowManualAdjust> posted);

    CCommandRequestHandle m_handle;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    CLiveTargetScope m_live;
};

class CDlgDev3gConfig : public QDialog {
public:
    explicit CDlgDev3gConfig(QWidget* parent = nullptr);
    ~CDlgDev3gConfig() override;

    CVDvsDevice* m_pDevice = nullptr;
    int DoModal();
    void OnInitDialog();
    void OnConfigure();
    void OnRefresh();
    void OnClear();
    void OnCorrect();
    // The day of month and the month's length (a test sets them).
    void SetToday(int day, int daysInMonth) { m_today = day, m_monthDays = daysInMonth; }
    // Runs the correction dialog (a test answers it).
    void SetAdjustRunner(std::function<bool(CDlg3gFlowManualAdjust&)> runner) { m_adjustRunner = std::move(runner); }

    QLineEdit* Field(int control) const;
    QComboBox* Monitoring() const { return m_monitor; }
    QLabel* Status() const { return m_status; }
    bool SettingsEnabled() const;

protected:
    bool event(QEvent* event) override;

private:
    // The replies of the read, the setting and the clearing, posted from
    // the library's thread; each command's tag names its reply.
    struct ReadTag {};
    struct SetTag {};
    struct ClearTag {};
    friend class CPostedAccess;
    void OnPosted(CCommandReply<ReadTag> posted);
    void OnPosted(CCommandReply<SetTag> posted);
    void OnPosted(CCommandReply<ClearTag> posted);
    void EnableSettings(bool on);
    void ShowRecord(const FlowRecord& record);

    CCommandRequestHandle m_read, m_set, m_clear;
    uint32_t m_block[6] = {};
    int m_today = 0, m_monthDays = 0;
    QComboBox* m_monitor;
    QLabel* m_status;
    QPushButton* m_ok;
    QPushButton* m_clearButton;
    QPushButton* m_correct;
    std::function<bool(CDlg3gFlowManualAdjust&)> m_adjustRunner;
    CLiveTargetScope m_live;
};

// The reads go out a window at a time: a burst of a thousand datagrams
// overflows a server's receive buffer, and a lost read is sent again only
// after the library's resend time (a device whose every send is lost gets
// no row at all). Each answer sends the next read from the library's thread
// as it arrives, so the user-interface thread only makes the rows.
class CDlgDev3gFlowStatistic : public QDialog {
public:
    static constexpr int kReadsInFlight = 64;
    explicit CDlgDev3gFlowStatistic(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgDev3gFlowStatistic() override;

    // Filled by the opener before DoModal.
    std::map<int, _tagDeviceInfo> m_devices;
    int DoModal();
    void OnInitDialog();
    void OnExport();
    CXListCtrl* List() const { return m_list; }
    // Reads whose answer was not yet taken in, those waiting to be sent
    // included.
    int Pending() const;
    // Reads sent and not yet answered.
    int InFlight() const;
    // The most reads that were out at once.
    int PeakInFlight() const;

    struct ReadWindow; // the reads and how far they went, shared with the library's thread

protected:
    bool event(QEvent* event) override;

private:
    // One read's answer, posted from the library's thread: a row.
    friend class CPostedAccess;
    void OnPosted(NetFlowReply posted);

    CClientModel m_model;
    // Every read of the table, in the order they go out; freed with the
    // dialog, after the window is closed and every handle given back.
    std::vector<std::unique_ptr<CDevGet3gInfo>> m_requests;
    // The same requests, found by a reply's pointer in one step: the device
    // each asks for, looked up again when its answer comes.
    std::unordered_map<const CDevGet3gInfo*, int> m_known;
    std::unique_ptr<ReadWindow> m_window;
    int m_answered = 0;
    CXListCtrl* m_list;
    CTextFit m_nameFit; // the names' column grows to a long name
    QPushButton* m_export;
};
