/*
 * Each method reads the main window pointer afresh, aims its dialog's loader at the device tree
 * pane before the modal run, and turns the dialog's result into the caller's answer.
 */
#include "client/karvela/CLoginDialogs.h"

#include "client/karvela/CDlgLogin.h"
#include "client/karvela/CDlgRelogin.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/treepane/CDlgPaneDev.h"

ReloginOutcome CLoginDialogs::RunRelogin()
{
    CZuqClientDlg* window = *m_current;
    CDlgRelogin dialog(m_reloginHost, window);
    if (window && window->GetPaneDev())
        dialog.Loader().SetDevListTarget(window->GetPaneDev());
    if (dialog.exec() != QDialog::Accepted)
        return ReloginOutcome::Cancelled;
    // An accepted dialog has two meanings, so the switch-user flag must be read before the dialog
    // goes out of scope.
    return dialog.GetSwitchUser() ? ReloginOutcome::SwitchUser : ReloginOutcome::LoggedIn;
}

bool CLoginDialogs::RunLoginAgain()
{
    CZuqClientDlg* window = *m_current;
    CDlgLogin dialog(m_accounts, window);
    dialog.SetReloginMode(true);
    // The new user's device list goes to the tree pane, as after a re-login.
    if (window && window->GetPaneDev())
        dialog.Loader().SetDevListTarget(window->GetPaneDev());
    return dialog.exec() == QDialog::Accepted;
}
