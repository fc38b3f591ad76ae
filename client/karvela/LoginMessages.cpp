#include "client/karvela/LoginMessages.h"

#include "platform/ui/WindowMessage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

void OnLoginMsg(int status, void* window)
{
    PostWindowMessage(static_cast<QObject*>(window), WM_LOGIN_STATUS, static_cast<WPARAM>(status), 0);
}

QString GetAppName()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(path).completeBaseName();
    return name.isEmpty() ? QStringLiteral("Karvela") : name;
}

void MarkAppWindow(QWidget* window, bool on)
{
    if (!window)
        return;
    const QByteArray name = GetAppName().toUtf8();
    window->setProperty(name.constData(), on ? QVariant(1) : QVariant());
}
