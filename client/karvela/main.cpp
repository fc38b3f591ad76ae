// Karvela, the operator client.
#include "CClientLoadStore.h"
#include "CClientSession.h"
#include "CMainDialogRunner.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The loader fills the device model; the session runs the main window.
    CClientLoadStore store;
    SetLoadStore(&store);
    CClientSession::SetMainWindowRunner(&RunMainDialog);
    CClientSession session;
    session.InitInstance();
    const int code = session.ExitInstance();
    SetLoadStore(nullptr);
    return code;
}
