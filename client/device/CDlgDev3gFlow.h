// Mobile data traffic of recorders: the usage and settings of one device
// (read, set, clear, correct this month's use) and a table of the usage of
// many devices with an export to a spreadsheet. User-interface thread only.
#pragma once

#include "CommandReplies.h"
#include "DeviceCommandBodies.h"

#include <QDialog>

#include <list>
#include <map>
#include <memory>

class CDevGet3gInfo;
class CVDvsDevice;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlg3gFlowManualAdjust : public QDialog {
public:
    static constexpr UINT WM_MC_ADJUST_REPLY = 0x2504;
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
    VADERID_HANDLE m_handle = nullptr;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    CLiveTargetScope m_live;
};

class CDlgDev3gConfig : public QDialog {
public:
    static constexpr UINT WM_MC_REPLY = 0x2501;
    static constexpr UINT WM_MC_SET_REPLY = 0x2502;
    static constexpr UINT WM_MC_CLEAR_REPLY = 0x2503;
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
    void EnableSettings(bool on);
    void ShowRecord(const FlowRecord& record);

    VADERID_HANDLE m_read = nullptr, m_set = nullptr, m_clear = nullptr;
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

class CDlgDev3gFlowStatistic : public QDialog {
public:
    static constexpr UINT WM_MC_REPLY = 0x2501;
    explicit CDlgDev3gFlowStatistic(QWidget* parent = nullptr);
    ~CDlgDev3gFlowStatistic() override;

    // Filled by the opener before DoModal.
    std::map<int, _tagDeviceInfo> m_devices;
    int DoModal();
    void OnInitDialog();
    void OnExport();
    QTreeWidget* List() const { return m_list; }
    int Pending() const;

protected:
    bool event(QEvent* event) override;

private:
    std::list<std::unique_ptr<CDevGet3gInfo>> m_requests;
    int m_answered = 0;
    QTreeWidget* m_list;
    QPushButton* m_export;
};
