#include "SkinStyleSheet.h"

#include "CINIFile.h"
#include "CZuqClientApp.h"
#include "CloseOnWmClose.h"
#include "WindowMessage.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace {
constexpr qint64 kMaxStyleSheetBytes = 1024 * 1024;
}

QString ReadSkinStyleSheet(const QString& folder, const QString& skinFile)
{
    QString skinPath = folder + "/" + skinFile;
    if (!QFileInfo(skinPath).isFile())
        return {};
    QString defaultSheet = QFileInfo(skinFile).completeBaseName() + ".qss";
    CINIFile skin(skinPath.toStdString());
    QString sheetName = QString::fromStdString(skin.ReadText("Skin", "StyleSheet", defaultSheet.toStdString().c_str()));
    // The style sheet lies beside the skin file: no other folder.
    QFile sheet(folder + "/" + QFileInfo(sheetName).fileName());
    if (sheet.size() > kMaxStyleSheetBytes || !sheet.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(sheet.readAll());
    return text.replace(QStringLiteral("@THEME@"), QFileInfo(folder).absoluteFilePath());
}

bool LoadSkinStyleSheet(const QString& folder, const QString& skinFile)
{
    QString sheet = ReadSkinStyleSheet(folder, skinFile);
    if (sheet.isEmpty())
        return false;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(sheet);
    return true;
}

void InstallSkinHooks(QWidget* mainWindow, void (*themeChanged)(QWidget*, int))
{
    SkinHooks hooks;
    hooks.loadSkin = [](const std::string& folder, const std::string& file) {
        return LoadSkinStyleSheet(QString::fromStdString(folder), QString::fromStdString(file));
    };
    if (mainWindow) {
        InstallCloseOnWmClose(mainWindow);
        QPointer<QWidget> window(mainWindow);
        hooks.closeMainWindow = [window] { PostWindowMessage(window.data(), WM_CLOSE); };
        if (themeChanged) {
            hooks.tellMainWindow = [window, themeChanged](int theme) {
                if (window)
                    themeChanged(window.data(), theme);
            };
        }
    }
    theApp.SetSkinHooks(std::move(hooks));
}
