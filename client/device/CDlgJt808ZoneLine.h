// Areas and routes of JT/T 808 terminals: the operator turns map marks
// (circles, rectangles, polygons, routes) into areas with properties,
// times and speed limits and sends them to a list of terminals one device
// at a time; the delete dialog removes a range of area numbers of a shape.
// Per-device results go into the result list, newest on top; a device the
// model no longer knows or a send refused at once gives its line and the
// run goes on. User-interface thread only.
#pragma once

#include "client/device/CDeviceRows.h"
#include "client/device/CommandReplies.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <list>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QWidget;

// The device rows, result list and one-device-at-a-time sending both
// dialogs share.
class CZoneRunDialog : public QDialog {
public:
    explicit CZoneRunDialog(const CClientModel& model, QWidget* parent);
    ~CZoneRunDialog() override;

    void AddDevice(int deviceId) { m_devIds.push_back(deviceId); }
    QTreeWidget* Devices() const { return m_devices; }
    QListWidget* Results() const { return m_results; }
    QComboBox* TypeBox() const { return m_type; }
    bool IsRunning() const { return m_running; }
    int Shape() const;
    void OnSelectDevices();
    void OnDeleteSelected();
    void OnDeleteAll();

    static void OnConfigResultCB(_IDNMngCmdMsg* message, void* user);

protected:
    bool event(QEvent* event) override;
    void reject() override;
    void FillDeviceRows();
    void AddResult(const QString& line);
    // The run: the records to send (one per step) and how a step's line
    // reads.
    void StartRun(std::vector<CJT808Record> records, bool perDevice);
    virtual QString ResultLine(const QString& device, int step, int code) const = 0;
    virtual void SetIdle(bool idle) = 0;

    CClientModel m_model;
    QTreeWidget* m_devices;
    QListWidget* m_results;
    QComboBox* m_type;
    QPushButton* m_select;
    QPushButton* m_deleteOne;
    QPushButton* m_deleteAll;
    QPushButton* m_send;

private:
    friend class CPostedAccess;
    void OnPosted(CCommandReply<CZoneRunDialog> posted);
    void Step();
    void Advance();

    std::list<int> m_devIds;
    std::unique_ptr<CDeviceRows> m_rows;
    std::vector<CJT808Record> m_records;
    bool m_perDevice = true; // one record for every device, else one per step
    int m_devIndex = 0;
    int m_step = 0;
    bool m_running = false;
    CCommandRequestHandle m_handle;
    CLiveTargetScope m_live;
};

class CDlgJt808ZoneLine : public CZoneRunDialog {
public:
    explicit CDlgJt808ZoneLine(const CClientModel& model, QWidget* parent = nullptr);
    int DoModal();
    void OnInitDialog();
    void OnTypeChanged();
    void OnAdd();
    void OnRemove();
    void OnSend();

    QListWidget* Candidates() const { return m_candidates; }
    QListWidget* Properties() const { return m_properties; }
    QTreeWidget* Chosen() const { return m_chosen; }
    QComboBox* AttributeBox() const { return m_attribute; }
    QLineEdit* Edit(int control) const;
    QDateEdit* EndDate() const { return m_endDate; }
    QTimeEdit* EndTime() const { return m_endTime; }
    // Checks the property of this flag.
    void CheckProperty(uint16_t flag, bool on);

protected:
    QString ResultLine(const QString& device, int step, int code) const override;
    void SetIdle(bool idle) override;

private:
    QListWidget* m_candidates;
    QListWidget* m_properties;
    QTreeWidget* m_chosen;
    QComboBox* m_attribute;
    QDateEdit* m_startDate;
    QTimeEdit* m_startTime;
    QDateEdit* m_endDate;
    QTimeEdit* m_endTime;
    QWidget* m_routeControls;
    QPushButton* m_add;
    QPushButton* m_remove;
    int m_shownShape = 0;
    std::map<int, zone::Mark> m_marks;
    std::vector<zone::Area> m_areas; // by chosen row
};

class CDlgJt808ZoneLineDelete : public CZoneRunDialog {
public:
    explicit CDlgJt808ZoneLineDelete(const CClientModel& model, QWidget* parent = nullptr);
    int DoModal();
    void OnInitDialog();
    void OnSend();
    QComboBox* FromBox() const { return m_from; }
    QComboBox* ToBox() const { return m_to; }

protected:
    QString ResultLine(const QString& device, int step, int code) const override;
    void SetIdle(bool idle) override;

private:
    QComboBox* m_from;
    QComboBox* m_to;
};
