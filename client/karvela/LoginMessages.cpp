/*
 * Marks windows with a dynamic property named after the running program file, so renaming the
 * program changes the mark.
 */
#include "client/karvela/LoginMessages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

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
    // An invalid QVariant removes a dynamic property.
    window->setProperty(name.constData(), on ? QVariant(1) : QVariant());
}
