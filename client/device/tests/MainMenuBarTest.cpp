// The main window's menu bar with the Devices menu, as the client builds
// it, in both languages.
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/device/CDeviceCommandMenu.h"
#include "client/device/CDeviceDialogs.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/model/CClientModel.h"
#include "client/services/CMainServices.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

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
        CMainWindowOwner owner(CClientModel::Process(), services);
        owner.Start();
        CZuqClientDlg& window = *owner;
        dialogs.SetParent(&window);
        InstallDeviceMenu(&window, &dialogs);
        ASSERT_NE(nullptr, window.menuBar()->findChild<QMenu*>(devmenu::kMenuName));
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

// The Devices menu is its entry list: every entry once, in the list's
// order, in its submenu, with its text; separators where the list says.
TEST(MainMenuBarTest, TheDevicesMenuIsBuiltFromItsEntryList)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_TRUE(theApp.InitDataFolder());
    theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/english");
    CDeviceDialogs dialogs(CClientModel::Process());
    QMainWindow window;
    window.menuBar()->addMenu("&Help");
    dialogs.SetParent(&window);
    ASSERT_NE(nullptr, CDeviceCommandMenu::Install(&window, &dialogs));
    EXPECT_EQ(nullptr, CDeviceCommandMenu::Install(&window, &dialogs)) << "installed once";
    QMenu* menu = window.menuBar()->findChild<QMenu*>(devmenu::kMenuName);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(LangText(devmenu::kMenuTextId), menu->title());
    EXPECT_EQ(menu->menuAction(), window.menuBar()->actions().front()) << "before the help menu";
    auto menuOf = [&](devmenu::Submenu submenu) -> QMenu* {
        for (const devmenu::SubmenuEntry& entry : devmenu::kSubmenus)
            if (entry.submenu == submenu)
                return menu->findChild<QMenu*>(entry.name);
        return menu;
    };
    std::map<QMenu*, int> next; // the next action index expected in each menu
    for (const devmenu::Entry& entry : devmenu::kEntries) {
        SCOPED_TRACE(entry.name);
        QMenu* in = menuOf(entry.submenu);
        ASSERT_NE(nullptr, in);
        const QList<QAction*> actions = in->actions();
        int& at = next[in];
        // Skip the submenus' own actions that come before this entry.
        while (at < actions.size() && actions[at]->menu())
            ++at;
        if (entry.separatorBefore) {
            ASSERT_LT(at, actions.size());
            EXPECT_TRUE(actions[at]->isSeparator());
            ++at;
        }
        ASSERT_LT(at, actions.size());
        EXPECT_EQ(entry.name, actions[at]->objectName().toStdString());
        EXPECT_EQ(LangText(entry.textId), actions[at]->text());
        ++at;
        EXPECT_EQ(1, static_cast<int>(menu->findChildren<QAction*>(entry.name).size()));
    }
    for (auto& [in, at] : next) {
        const QList<QAction*> actions = in->actions();
        while (at < actions.size() && actions[at]->menu())
            ++at;
        EXPECT_EQ(at, actions.size()) << in->objectName().toStdString() << ": an action the list does not name";
    }
    dialogs.SetParent(nullptr);
    theApp.ReleaseLanguage();
}

} // namespace
