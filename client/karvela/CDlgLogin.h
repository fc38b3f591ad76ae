// The login dialog: user name, password, server (host or host:port) with the
// server list, link type, remembered password and automatic login. It logs
// in to the directory server through the server client library, then lets
// its start-up loader fetch the device list, the alarm shields and the map
// marks, and ends accepted only when all three are in.
//
// Normal mode runs once at start-up; re-login mode (set before the dialog
// is shown) runs when the operator switches user after a lost link.
// Controls carry their resource ids as object names ("1012", ...).
// User-interface thread only.
#pragma once

#include "client/controls/CCxImg.h"
#include "client/karvela/CLoadThread.h"
#include "client/karvela/LoginMessages.h"
#include "client/services/IAccountPicker.h"
#include "serverclient/include/VaderIdLife.h"

#include <QDialog>

#include <cstdint>
#include <string>

class CCxButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgLogin : public QDialog {
    Q_OBJECT
public:
    // accounts: the local account list of the account button (kept, not
    // owned; it outlives the dialog).
    explicit CDlgLogin(IAccountPicker& accounts, QWidget* parent = nullptr);
    ~CDlgLogin() override;

    void SetReloginMode(bool on) { m_relogin = on; }
    // The per-login folder made after the login (ends in "/").
    std::string GetUserFolder() const { return m_userFolder; }
    bool IsLoggingIn() const { return m_loggingIn; }
    // The user value of the login status callback: the dialog's number as a
    // live target (platform/ui/LiveTargets.h), for the window's life.
    void* LiveUser() const { return m_live.User(); }
    CLoadThread& Loader() { return m_loader; }

    // The login button, picture button 1339 and the auto-login timer.
    void OnLogin();
    // The exit button and picture button 1340.
    void OnExit();
    void OnAccountManager();
    // Takes over an account of the account list (user, server, password,
    // link type; the protocol version of the server client library).
    void ApplyAccount(const LoginAccount& account);

    // Escape and closing the window (the exit button's work while a login
    // is under way).
    void reject() override;

    // Renders the dialog into an image (screenshots and tests).
    QImage Snapshot();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void done(int result) override;

private:
    void BuildControls();
    void OnInitDialog();
    void ApplyTexts();
    void FillLinkTypes();
    void ApplyUserDefinedLayout();
    void EnableInputs(bool on);
    void SetStatus(int textId);
    void ResetStatusText();
    void OnLoginStatus(int code);
    void OnLoadProgress(int stage, intptr_t value);
    // The library's and the loader's posts (LoginMessages.h, CLoadThread.h).
    friend class CPostedAccess;
    void OnPosted(LoginStatusReport report) { OnLoginStatus(report.status); }
    void OnPosted(LoadProgress progress) { OnLoadProgress(progress.stage, progress.value); }
    void StopLoggingIn();
    void RefuseAndClose();
    void OnDestroy();
    void SaveLoginSettings();
    void SelectLinkType(int value);

    QLineEdit* m_user = nullptr;       // 1012
    QLineEdit* m_password = nullptr;   // 1013
    QComboBox* m_server = nullptr;     // 1096
    QComboBox* m_linkType = nullptr;   // 1098
    QComboBox* m_company = nullptr;    // 1097
    QCheckBox* m_remember = nullptr;   // 1442
    QCheckBox* m_autoLogin = nullptr;  // 1358
    QPushButton* m_login = nullptr;    // IDOK (1)
    QPushButton* m_exit = nullptr;     // 1003
    QPushButton* m_accounts = nullptr; // 1711
    QLabel* m_status = nullptr;        // 1002
    QLabel* m_labelUser = nullptr;     // 1018
    QLabel* m_labelPassword = nullptr; // 1019
    QLabel* m_labelServer = nullptr;   // 1020
    QLabel* m_labelCompany = nullptr;  // 1021
    QLabel* m_labelLink = nullptr;     // 1022
    QGroupBox* m_group = nullptr;
    QWidget* m_pictureArea = nullptr;  // 1037
    CCxButton* m_picLogin = nullptr;   // 1339
    CCxButton* m_picExit = nullptr;    // 1340
    QLabel* m_labelRemember = nullptr; // 1443
    QLabel* m_labelAuto = nullptr;     // 1444

    uint16_t m_port = 8500;
    int m_linkAddrType = 0;
    bool m_loggingIn = false;
    bool m_loading = false;
    bool m_relogin = false;
    bool m_userDefined = false;
    bool m_initialised = false;
    bool m_destroyed = false;
    int m_autoLoginTimer = 0;
    std::string m_userFolder;
    IAccountPicker& m_accountPicker;
    // The login status callback and the login while it is under way (handed
    // on once the device list has loaded; logged out when it is cancelled or
    // the window goes without it).
    CDirLogin m_dirLogin;
    CLiveTarget m_live{this}; // where OnLoginMsg posts, for the window's life
    CLoginMsgRegistration m_loginMsg;
    CLoadThread m_loader;
    CCxImg m_picture;
};
