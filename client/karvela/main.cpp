// Karvela, the operator client.
#include "CClientSession.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CClientSession session;
    session.InitInstance();
    return session.ExitInstance();
}
