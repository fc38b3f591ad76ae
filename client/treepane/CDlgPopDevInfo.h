// The device information pane and the pop-ups of the device model's
// state: the damaged-device list, the disk-alarm list, a group's summary
// and the legend of the device tree's images. User-interface thread only.
#pragma once

#include "client/services/ICommandDialog.h"
#include "client/services/IDevInfoPane.h"
#include "client/services/IPaneWindow.h"
#include "client/services/IPreviewSelection.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>

class CVDvsDevice;
class IFormatLookup;
class CVMgrDevice;
class CXListCtrl;
class QLabel;
class QPushButton;
class QTreeWidget;
struct _IDNVehicleRunning;

// Two columns of one device's values; follows the device tree's selection
// and takes the event pane's status and alarm changes.
class CDlgPaneDevInfo : public QWidget, public ISelectionFollower, public IPaneWindow, public IDevInfoPane {
public:
    // lookup: the alarm row's texts; it outlives the pane.
    explicit CDlgPaneDevInfo(const IFormatLookup& lookup, QWidget* parent = nullptr);

    void ShowDevice(CVDvsDevice* device);
    // Refreshes the status rows when the record belongs to the shown device.
    void UpdateStatus(CVDvsDevice* device, const _IDNVehicleRunning& record) override;
    // Refreshes the alarm row of the shown device.
    void UpdateAlarmAddress(CVDvsDevice* device) override;
    int GetShownDeviceId() const { return m_deviceId; }
    QTreeWidget* List() const { return m_list; }
    QString ValueText(int row) const;

    void OnDeviceSelected(CVDvsDevice* device, int channel) override;
    QWidget* Window() override { return this; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetValue(int row, const std::string& text);

    const IFormatLookup& m_lookup;
    QTreeWidget* m_list;
    int m_deviceId = -1;
};

// Replaces how a list is written to a spreadsheet file (tests); unset, the
// spreadsheet export (CExportData) asks for a file and writes the list.
using ListExportHook = std::function<void(QWidget* parent, CXListCtrl* list, const std::string& title)>;
void SetListExportHook(ListExportHook hook);

// The damaged-device (disk 0) or disk-alarm (disk 1) list of a group (-1:
// every device) of the model.
class CDlgPopDevInfo : public QDialog {
public:
    CDlgPopDevInfo(CVMgrDevice& model, int groupId, bool diskAlarm, QWidget* parent = nullptr);
    CXListCtrl* List() const { return m_list; }
    void Export();
    // The context menu of the list (none when it is empty).
    void OnListRClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_groupId;
    bool m_diskAlarm;
    CXListCtrl* m_list;
    QPushButton* m_export;
};

// A group's counts and rates; each line opens its list.
class CDlgPopGroupStasticInfo : public QDialog {
public:
    CDlgPopGroupStasticInfo(CVMgrDevice& model, int groupId, const std::string& name, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CVMgrDevice& m_model;
    int m_groupId;
    QLabel* m_name;
    QLabel* m_counts;
    QLabel* m_alarm;
};

// The legend of the device tree's images.
class CDlgPopImageReadme : public QDialog {
public:
    explicit CDlgPopImageReadme(QWidget* parent = nullptr);
    QTreeWidget* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidget* m_list;
};

// Runs the group summary modally (the device tree's command).
void RunGroupStatistics(QWidget* parent, CVMgrDevice& model, int groupId, const std::string& name);

// The main window's commands 32986, 32987 (all devices) and 32994.
class CPopDevInfoCommand : public ICommandDialog {
public:
    enum Kind { Damaged, DiskAlarm, ImageLegend };
    CPopDevInfoCommand(Kind kind, CVMgrDevice& model) : m_kind(kind), m_model(model) {}
    void Run(QWidget* parent) override;

private:
    Kind m_kind;
    CVMgrDevice& m_model;
};
