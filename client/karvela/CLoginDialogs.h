// The login windows the main window runs when the link is lost: the
// re-login dialog, and the login dialog in its re-login mode when the
// operator switches user. Both hang off the main window and hand the new
// device list to its device tree pane.
//
// User-interface thread only.
#pragma once

#include "client/services/ILoginDialogs.h"

class CZuqClientDlg;
class IAccountPicker;
class IReloginHost;

class CLoginDialogs : public ILoginDialogs {
public:
    // current: the main window while it exists (null before and after);
    // accounts: the login dialog's account list; reloginHost: the re-login
    // dialog's. All are kept, not owned, and outlive this object.
    CLoginDialogs(CZuqClientDlg* const* current, IAccountPicker& accounts, IReloginHost& reloginHost)
        : m_current(current), m_accounts(accounts), m_reloginHost(reloginHost)
    {
    }

    ReloginOutcome RunRelogin() override;
    bool RunLoginAgain() override;

private:
    CZuqClientDlg* const* m_current;
    IAccountPicker& m_accounts;
    IReloginHost& m_reloginHost;
};
