// The dialogs of one JT/T 808 terminal: its attributes (0x8107), its
// driver (0x8702), and the five that collect a command's parameters for
// their opener (terminal control, vehicle control, call-back, position
// tracking, alarm acknowledgement). User-interface thread only.
#pragma once

#include "client/device/CommandReplies.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

class CDlgDevInfo808 : public QDialog {
public:
    explicit CDlgDevInfo808(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgDevInfo808() override;

    std::string m_idno;
    int DoModal();
    void OnInitDialog();
    void ShowDevice(int deviceId);
    void OnRefresh();
    QLabel* Status() const { return m_status; }
    QLineEdit* FieldOf(const char* name) const;

    static void OnReplyCB(_IDNMngCmdMsg* message, void* user);

protected:
    bool event(QEvent* event) override;

private:
    // The attributes' reply, posted from the library's thread.
    friend class CPostedAccess;
    void OnPosted(CCommandReply<CDlgDevInfo808> posted) { OnReply(posted.message.get()); }
    void OnReply(const _IDNMngCmdMsg* message);

    CClientModel m_model;
    CCommandRequestHandle m_handle;
    QLabel* m_status;
    CLiveTargetScope m_live;
};

class CDlgJt808DriverIndentity : public QDialog {
public:
    explicit CDlgJt808DriverIndentity(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgJt808DriverIndentity() override;

    void SetDevice(int deviceId) { m_deviceId = deviceId; }
    int DoModal();
    void OnInitDialog();
    QLineEdit* FieldOf(const char* name) const;

protected:
    bool event(QEvent* event) override;

private:
    // The driver's reply, posted from the library's thread.
    friend class CPostedAccess;
    void OnPosted(CCommandReply<CDlgJt808DriverIndentity> posted);

    CClientModel m_model;
    int m_deviceId = 0;
    CCommandRequestHandle m_handle;
    CLiveTargetScope m_live;
};

class CDlgJT808DeviceControl : public QDialog {
public:
    explicit CDlgJT808DeviceControl(QWidget* parent = nullptr);
    int DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }
    void OnCommandChanged();
    void accept() override;

    int m_command = 0;
    std::string m_param;
    QComboBox* Command() const { return m_commandBox; }
    QComboBox* Connection() const { return m_connection; }
    QLineEdit* Edit(int control) const;

private:
    QComboBox* m_commandBox;
    QComboBox* m_connection;
};

class CDlgJT808VehicleControl : public QDialog {
public:
    explicit CDlgJT808VehicleControl(QWidget* parent = nullptr);
    int DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }
    void accept() override;
    uint8_t m_flag = 0;
    QRadioButton* m_lock;
};

class CDlgJT808TelephoneCallBack : public QDialog {
public:
    explicit CDlgJT808TelephoneCallBack(QWidget* parent = nullptr);
    int DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }
    void accept() override;
    int m_flag = 0;
    std::string m_number;
    QRadioButton* m_listen;
    QLineEdit* m_numberEdit;
};

class CDlgJT808LocationTrack : public QDialog {
public:
    explicit CDlgJT808LocationTrack(QWidget* parent = nullptr);
    int DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }
    void accept() override;
    int m_interval = 5;
    int m_validity = 60;
    QLineEdit* m_intervalEdit;
    QLineEdit* m_validityEdit;
};

class CDlgJt808HumanAckAlarm : public QDialog {
public:
    explicit CDlgJt808HumanAckAlarm(QWidget* parent = nullptr);
    int DoModal();
    void OnInitDialog();
    void OnSelectAll();
    void accept() override;
    uint32_t m_alarm = 0; // set by the opener
    uint32_t m_mask = 0;  // read after OK
    QTreeWidget* List() const { return m_list; }
    QCheckBox* SelectAll() const { return m_all; }

private:
    QTreeWidget* m_list;
    QCheckBox* m_all;
};

// Runs the collector of a terminal command and sends what it returns to
// the device without waiting for an answer, as the device tree does.
// command: 0x8105, 0x8500, 0x8400, 0x8202 or 0x8203. Returns the send's
// result (0 queued), -1 when the operator cancelled.
int RunJT808Collector(CVMgrDevice& live, uint32_t command, int deviceId, QWidget* parent);
