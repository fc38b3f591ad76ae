// The main window's menu bar with the Devices menu, as the client builds
// it, in both languages.
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/device/CDeviceDialogs.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CClientModel.h"
#include "client/services/CMainServices.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every menu of the bar, the Devices menu among them, opens from the
// keyboard: its title carries an accelerator ("&Devices", "设备(&D)"),
// each menu its own letter.
TEST(MainMenuBarTest, EveryMenuTitleCarriesItsOwnAccelerator)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_TRUE(theApp.InitDataFolder());
    theApp.SetLoginParams("127.0.0.1", 6605, "zuq", "admin", "123456");
    ASSERT_TRUE(theApp.EnterUserDataFolder("admin", "127.0.0.1"));
    theUIConfig.UI_SHOWTHEMESTYLE_CHANGE = 1; // the interface settings menu shows too
    for (const char* language : {"english", "chinese"}) {
        theApp.ReleaseLanguage();
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        CDeviceDialogs dialogs(CClientModel::Process());
        CMainServices services;
        services.deviceDialogs = &dialogs;
        CZuqClientDlg window(CClientModel::Process(), services);
        window.OnInitDialog();
        dialogs.SetParent(&window);
        InstallDeviceMenu(&window, &dialogs);
        InstallDeviceCommandMenu(&window, &dialogs);
        ASSERT_NE(nullptr, window.menuBar()->findChild<QMenu*>("devicesMenu"));
        QStringList titles, keys;
        for (QAction* action : window.menuBar()->actions()) {
            titles << action->text();
            const QString key = QKeySequence::mnemonic(action->text()).toString();
            EXPECT_FALSE(key.isEmpty()) << language << ": " << action->text().toStdString();
            EXPECT_FALSE(!key.isEmpty() && keys.contains(key)) << language << ": " << key.toStdString() << " twice";
            keys << key;
        }
        EXPECT_EQ(6, titles.size()) << titles.join(" | ").toStdString();
        dialogs.SetParent(nullptr);
    }
    theUIConfig.UI_SHOWTHEMESTYLE_CHANGE = 0;
    theApp.ReleaseLanguage();
}

} // namespace
