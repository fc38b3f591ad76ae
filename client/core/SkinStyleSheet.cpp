/*
 * Finds a skin's style sheet through its private-profile file, reads it with the theme folder
 * filled in, and sets it on the running application.
 */
#include "client/core/SkinStyleSheet.h"

#include "client/core/CINIFile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 kMaxStyleSheetBytes = 1024 * 1024;
}

QString ReadSkinStyleSheet(const QString& folder, const QString& skinFile)
{
    QString skinPath = folder + "/" + skinFile;
    if (!QFileInfo(skinPath).isFile())
        return {};
    // The last suffix alone is dropped: "Blue.v2.ini" gives "Blue.v2.qss".
    QString defaultSheet = QFileInfo(skinFile).completeBaseName() + ".qss";
    CINIFile skin(skinPath.toStdString());
    QString sheetName = QString::fromStdString(skin.ReadText("Skin", "StyleSheet", defaultSheet.toStdString().c_str()));
    // The style sheet lies beside the skin file: no other folder.
    QFile sheet(folder + "/" + QFileInfo(sheetName).fileName());
    // The size is tested before reading, so an oversized file is never loaded into memory.
    if (sheet.size() > kMaxStyleSheetBytes || !sheet.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(sheet.readAll());
    return text.replace(QStringLiteral("@THEME@"), QFileInfo(folder).absoluteFilePath());
}

bool LoadSkinStyleSheet(const QString& folder, const QString& skinFile)
{
    QString sheet = ReadSkinStyleSheet(folder, skinFile);
    // An empty sheet counts as a failure, and the style in use stays.
    if (sheet.isEmpty())
        return false;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(sheet);
    return true;
}
