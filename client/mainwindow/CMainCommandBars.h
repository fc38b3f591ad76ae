// The main window's command bars built from the tables of
// MainCommandTable.h: menu bar 128 (with the Interface settings popup of
// themes and colour styles), toolbars 224, 151 and 147, one action per
// command shared by the menu and the toolbar, the HTML tooltips of the
// toolbar buttons, and the check marks and enabled states a CommandUiState
// gives them. User-interface thread only.
#pragma once

#include "client/mainwindow/MainCommandTable.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

class CPPToolTip;
class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
struct CommandUiState;

class CMainCommandBars {
public:
    // run: what an action's trigger runs; menuAboutToShow: called before a
    // popup of the menu bar opens (the check marks are brought up to date).
    CMainCommandBars(QMainWindow& window, std::function<void(int)> run, std::function<void()> menuAboutToShow);
    ~CMainCommandBars();
    CMainCommandBars(const CMainCommandBars&) = delete;
    CMainCommandBars& operator=(const CMainCommandBars&) = delete;

    // Builds the menu bar, the toolbars and the tooltips; runs once.
    void Create();
    // The action of a command (the menu's and the toolbar's share one); null
    // for a command the bars do not hold.
    QAction* Action(int command) const;
    QToolBar* ToolBar(int id) const;
    QMenu* InterfaceMenu() const { return m_interfaceMenu; }
    CPPToolTip* ToolTip() const { return m_toolTip; }
    void DeleteToolTip();
    // Shows or hides the menu bar and the toolbars (full screen).
    void SetShown(bool shown);
    void Apply(const CommandUiState& state);

private:
    QAction* CommandAction(int command);
    void BuildMenuPopup(QMenu* menu, int caption, const std::vector<MenuItemSpec>& items);
    void CreateToolTips();

    QMainWindow& m_window;
    std::function<void(int)> m_run;
    std::function<void()> m_menuAboutToShow;
    std::map<int, QAction*> m_actions;
    std::map<int, QToolBar*> m_toolBars;
    QMenu* m_interfaceMenu = nullptr;
    std::vector<QMenu*> m_colourMenus;
    // The HTML tooltips of the toolbar buttons.
    CPPToolTip* m_toolTip = nullptr;
};
