// The re-login dialog: after a lost link it logs in again at once with the
// parameters of the last login, reloads the device list (to the device tree
// pane), the alarm shields and the map marks through its own loader in
// re-login mode, and ends accepted when they are in. The operator may
// switch user instead (accepted with the switch-user flag) or leave the
// program (rejected). User-interface thread only.
#pragma once

#include "client/karvela/CLoadThread.h"
#include "client/karvela/LoginMessages.h"
#include "client/services/IReloginHost.h"
#include "serverclient/include/VaderIdLife.h"

#include <QDialog>

class QLabel;
class QPushButton;

class CDlgRelogin : public QDialog {
    Q_OBJECT
public:
    // host: where the offline event lines go and what runs before a switch
    // of user (kept, not owned; it outlives the dialog).
    explicit CDlgRelogin(IReloginHost& host, QWidget* parent = nullptr);
    ~CDlgRelogin() override;

    // Read by the main dialog after the dialog ended.
    bool GetSwitchUser() const { return m_switchUser; }
    CLoadThread& Loader() { return m_loader; }

    void OnSwitchUser();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OnInitDialog();
    void OnLoginStatus(int code);
    void OnLoadProgress(int stage, intptr_t value);
    // The library's and the loader's posts (LoginMessages.h, CLoadThread.h).
    friend class CPostedAccess;
    void OnPosted(LoginStatusReport report);
    void OnPosted(LoadProgress progress);
    void AddOfflineEventLine(int flag);
    void SetStatus(int textId);

    QLabel* m_status = nullptr;      // 1002
    QPushButton* m_switch = nullptr; // 1213
    QPushButton* m_exit = nullptr;   // IDCANCEL (2)
    bool m_switchUser = false;
    bool m_initialised = false;
    bool m_finished = false;
    IReloginHost& m_host;
    // The login status callback and the login again (handed on when the
    // window is accepted).
    CDirLogin m_login;
    CLiveTarget m_live{this}; // where OnLoginMsg posts, for the window's life
    CLoginMsgRegistration m_loginMsg;
    CLoadThread m_loader;
};
