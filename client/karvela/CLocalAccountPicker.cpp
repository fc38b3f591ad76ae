/*
 * Runs the local account dialog modally and copies the chosen account field by field into the
 * caller's record, which stays untouched when the dialog is not accepted.
 */
#include "client/karvela/CLocalAccountPicker.h"

#include "client/settings/widgets/LocalUserDialogs.h"

bool CLocalAccountPicker::PickAccount(QWidget* parent, LoginAccount* account)
{
    DlgLocalUser accounts(parent);
    if (accounts.exec() != QDialog::Accepted)
        return false;
    account->user = accounts.m_result.user;
    account->server = accounts.m_result.server;
    account->password = accounts.m_result.password;
    account->linkType = accounts.m_result.linkType;
    account->version = accounts.m_result.version;
    return true;
}
