// The recorder commands that carry the device's login or go as SMS: the
// device login dialog, the GPS report interval, the disk format (a script
// text command behind the operator's password), the SMS commands to a
// list of devices (reboot, server address, mobile network) and to one
// device (device number, state query). User-interface thread only.
#pragma once

#include "client/device/CDeviceRows.h"
#include "client/device/CommandReplies.h"
#include "client/model/CClientModel.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

// The device login the device tree remembers for several devices.
struct DevLoginMemory {
    bool remembered = false;
    std::string user;
    std::string password;
};

class CDlgDevUserInfo : public QDialog {
public:
    explicit CDlgDevUserInfo(const CClientModel& model, QWidget* parent = nullptr);
    // An empty name becomes "admin".
    void SetDevUser(int deviceId, const std::string& name, const std::string& password);
    void SetShowApplyOthers(bool on) { m_showApply = on; }
    int DoModal();
    void OnInitDialog();
    void accept() override;

    std::string GetPassword() const { return m_password; }
    std::string GetUserName() const { return m_name; }
    bool ApplyToOthers() const;
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QCheckBox* SaveBox() const { return m_save; }
    QCheckBox* ApplyBox() const { return m_apply; }

private:
    CClientModel m_model;
    int m_deviceId = 0;
    std::string m_storedName, m_storedPassword, m_name, m_password;
    bool m_showApply = false;
    QLineEdit* m_nameEdit;
    QLineEdit* m_passwordEdit;
    QCheckBox* m_save;
    QCheckBox* m_apply;
};

class CDlgDevGpsIntervalSet : public QDialog {
public:
    explicit CDlgDevGpsIntervalSet(QWidget* parent = nullptr);
    void accept() override;
    int DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }
    int m_interval = 0;
    QLineEdit* Edit() const { return m_edit; }
    // The last interval accepted in this run (0 before the first).
    static int& Kept();

private:
    QLineEdit* m_edit;
};

class CDlgFormatDisk : public QDialog {
public:
    explicit CDlgFormatDisk(const CClientModel& model, QWidget* parent = nullptr);
    ~CDlgFormatDisk() override;
    std::string m_idno;
    int DoModal();
    void OnInitDialog();
    void OnOk();
    // The current login's password; the application's by default.
    void SetPasswordSource(std::function<std::string()> source) { m_password = std::move(source); }
    QLineEdit* PasswordEdit() const { return m_edit; }
    QLabel* Status() const { return m_status; }
    QPushButton* Ok() const { return m_ok; }

protected:
    bool event(QEvent* event) override;

private:
    friend class CPostedAccess;
    void OnPosted(CCommandReply<CDlgFormatDisk> posted);

    CClientModel m_model;
    std::function<std::string()> m_password;
    QLineEdit* m_edit;
    QLabel* m_status;
    QPushButton* m_ok;
    CLiveTargetScope m_live;
};

// Opens the SMS help document of the language in use; false when there is
// none for it.
bool OpenSendMessageDoc();

class CDlgDevSendMsgModNum : public QDialog {
public:
    explicit CDlgDevSendMsgModNum(const CClientModel& model, QWidget* parent = nullptr);
    void SetDevUser(int deviceId, const std::string& user, const std::string& password);
    int m_command = -1;
    int DoModal();
    void OnInitDialog();
    void OnCommandChanged();
    void accept() override;
    QComboBox* Command() const { return m_commandBox; }
    QLineEdit* NumberEdit() const { return m_number; }
    QLineEdit* PhoneEdit() const { return m_phone; }
    QCheckBox* ReplyBox() const { return m_reply; }

private:
    CClientModel m_model;
    int m_deviceId = 0;
    std::string m_user, m_password;
    QComboBox* m_commandBox;
    QComboBox* m_state;
    QLineEdit* m_number;
    QLineEdit* m_phone;
    QCheckBox* m_reply;
};

class CDlgDevSendMessage : public CDeviceDropDialog {
public:
    explicit CDlgDevSendMessage(const CClientModel& model, QWidget* parent = nullptr);
    void SelectCommand(int index);
    void SetDevUser(int deviceId, const std::string& user, const std::string& password);
    // Adds the devices of a selection; each asks for its login unless the
    // remembered login is set (see DevLoginMemory).
    void AddDevices(int kind, int id) override;
    void SetLoginMemory(DevLoginMemory* memory) { m_memory = memory; }
    // The device login dialog for a dropped device (a test answers it).
    void SetLoginAsker(std::function<bool(CDlgDevUserInfo&)> asker) { m_asker = std::move(asker); }
    void OnOk();
    void OnCancel();
    void OnDeleteSelected();
    void OnDeleteAll();
    void Reset();

    QTreeWidget* List() const { return m_list; }
    QComboBox* Command() const { return m_commandBox; }
    QComboBox* Switch() const { return m_switch; }
    QLineEdit* Edit(int control) const;
    QCheckBox* ReplyBox() const { return m_reply; }

protected:
    void reject() override { OnCancel(); }

private:
    void AddRow(int deviceId, bool ask);
    void ShowGroup();

    CClientModel m_model;
    int m_command = 0;
    int m_loginDevice = 0;
    std::string m_user, m_password;
    DevLoginMemory* m_memory = nullptr;
    std::function<bool(CDlgDevUserInfo&)> m_asker;
    QTreeWidget* m_list;
    QComboBox* m_commandBox;
    QComboBox* m_switch;
    QCheckBox* m_reply;
};
