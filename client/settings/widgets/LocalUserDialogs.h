// The local account windows: DlgUserInfo, the entry of one account, and
// DlgLocalUser, the account list the login dialog's account button opens.
// Controls carry their resource ids as object names. User-interface thread.
#pragma once

#include "client/core/CLocalUserList.h"

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class DlgUserInfo : public QDialog {
    Q_OBJECT
public:
    explicit DlgUserInfo(QWidget* parent = nullptr);

    // Set before the run; read after OK.
    QString m_name, m_user, m_password, m_server;
    int m_linkType = 0;
    int m_version = 0;

    int exec() override;
    void accept() override;

private:
    void UpdateOk();

    QLineEdit* m_nameEdit;
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    QLineEdit* m_serverEdit;
    QComboBox* m_linkCombo;
    QComboBox* m_versionCombo;
    QPushButton* m_ok;
};

class DlgLocalUser : public QDialog {
    Q_OBJECT
public:
    // file: the data folder's "LocalUser.xml"; templateFile: the program
    // folder's "LocalUser.xml.default". Empty: the application's folders.
    explicit DlgLocalUser(QWidget* parent = nullptr, const std::string& file = {},
                          const std::string& templateFile = {});
    // The rows go before the account list they read from.
    ~DlgLocalUser() override;

    // The chosen account (after the dialog ended with OK).
    LocalAccount m_result;

    // The add button: runs the entry dialog, adds what it returns.
    void OnAdd();
    void OnDelete();
    // A double click on a row chooses it.
    void ChooseRow(int row);

    // The entry dialog the add button runs (tests replace it).
    void SetEntryRunner(std::function<bool(DlgUserInfo*)> runner) { m_runEntry = std::move(runner); }
    QTreeWidget* List() const { return m_list; }
    const CLocalUserList& Accounts() const { return m_accounts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();

    CLocalUserList m_accounts;
    // The texts of the link types 0 to 3 as the rows show them.
    QString m_linkTypes[4];
    QTreeWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_delete;
    std::function<bool(DlgUserInfo*)> m_runEntry;
    QString m_openMessage;
};
