// Karvela, the operator client.
#include "client/core/LangMessageBox.h"
#include "client/karvela/CClientLoadStore.h"
#include "client/karvela/CClientSession.h"
#include "client/karvela/CLocalAccountPicker.h"
#include "client/karvela/CMainDialogRunner.h"
#include "client/karvela/CQuitSignals.h"
#include "client/model/CClientModel.h"
#include "media/audio/AudioOut.h"
#include "platform/ui/widgets/WindowLoops.h"
#include "platform/ui/widgets/WindowTitleFit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // SIGTERM, SIGINT and SIGHUP close the client as the operator's close
    // does: the recordings end named from their frames.
    CQuitSignals quitSignals;
    // Without a sound server the sound libraries say so once, in plain words.
    InstallSoundServerNotice();
    // The boxes' standard buttons speak the client's language, and their
    // title names the program in it.
    InstallLangButtonTexts();
    InstallLangBoxTitle();
    // Dialogs and message boxes show their whole title.
    InstallWindowTitleFit();
    // A question or dialog that runs a loop of its own keeps the operator's
    // input as a modal window does, yet the client can be closed meanwhile.
    InstallWindowLoopGuard();
    // The model's managers: the loader fills them and every window is
    // handed them.
    const CClientModel model = CClientModel::Process();
    CClientLoadStore store(model);
    SetLoadStore(&store);
    // The login dialogs' account button opens the local account list.
    CLocalAccountPicker accounts;
    // The session runs the main window.
    CClientSession::SetMainWindowRunner([&model, &accounts] { RunMainDialog(model, accounts); });
    CClientSession session(accounts);
    session.InitInstance();
    const int code = session.ExitInstance();
    SetLoadStore(nullptr);
    return code;
}
