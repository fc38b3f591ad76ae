// Karvela, the operator client.
#include "client/karvela/CClientLoadStore.h"
#include "client/karvela/CClientSession.h"
#include "media/audio/AudioOut.h"
#include "client/karvela/CDlgLogin.h"
#include "client/karvela/CMainDialogRunner.h"
#include "client/core/LangMessageBox.h"
#include "client/settings/widgets/LocalUserDialogs.h"
#include "platform/ui/widgets/WindowTitleFit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Without a sound server the sound libraries say so once, in plain words.
    InstallSoundServerNotice();
    // The boxes' standard buttons speak the client's language.
    InstallLangButtonTexts();
    // Dialogs and message boxes show their whole title.
    InstallWindowTitleFit();
    // The loader fills the device model; the session runs the main window.
    CClientLoadStore store;
    SetLoadStore(&store);
    CClientSession::SetMainWindowRunner(&RunMainDialog);
    // The login dialog's account button opens the local account list.
    CDlgLogin::SetAccountPicker([](QWidget* parent, LoginAccount* account) {
        DlgLocalUser accounts(parent);
        if (accounts.exec() != QDialog::Accepted)
            return false;
        account->user = accounts.m_result.user;
        account->server = accounts.m_result.server;
        account->password = accounts.m_result.password;
        account->linkType = accounts.m_result.linkType;
        account->version = accounts.m_result.version;
        return true;
    });
    CClientSession session;
    session.InitInstance();
    const int code = session.ExitInstance();
    SetLoadStore(nullptr);
    return code;
}
