// The main window's command dispatch: maps the command ids of its menus,
// toolbars, status bar and keys (cmd::) to what they do on the window
// (IMainCommandView), on the skin (the theme and style commands) or to the
// dialog kept for them (CMainServices::commandDialogs), and works out the
// check marks and enabled states of the commands from the window's state.
// No widgets and no settings of its own: tests drive it with a fake view
// and a skin of their own. User-interface thread only.
#pragma once

#include "client/core/CClientSkin.h"
#include "client/mainwindow/MainPanel.h"
#include "client/services/CMainServices.h"

#include <set>
#include <utility>
#include <vector>

class QWidget;

// What the commands act on: the window and its work area.
class IMainCommandView {
public:
    virtual ~IMainCommandView() = default;
    virtual Panel CurrentPanel() const = 0;
    // A panel whose subsystem has no window (an empty frame keeps its place).
    virtual bool IsPanelEmpty(Panel panel) const = 0;
    virtual void ShowPanel(Panel panel) = 0;
    // One of the four view commands on the work area (shown first).
    virtual void ShowView(int command) = 0;
    virtual void SetLayout(int layout) = 0;
    virtual void ToggleEventPane() = 0;
    // Whether there is a work area with a preview pane to pop out.
    virtual bool CanPopOutPreview() const = 0;
    virtual void TogglePreviewPopOut() = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void CloseWindow() = 0;
    virtual void OpenAbout() = 0;
    virtual void OpenUserLog() = 0;
    virtual void OpenViewManager() = 0;
    // Whether the status bar shows the full device counts, whose panes (the
    // counts, the disk alarms) open their dialogs when clicked.
    virtual bool CountsPanesOpenDialogs() const = 0;
    // The parent of the dialogs the commands open.
    virtual QWidget* DialogParent() = 0;
};

// The work area's state the check marks follow (hasWorkArea false: none yet).
struct WorkAreaCommandState {
    bool hasWorkArea = false;
    int view = 0; // the current view command (0 outside the work area)
    bool poppedOut = false;
    bool navShown = false;
    bool eventPaneShown = false;
    int layout = 0;
    bool hasPreview = false;
};

// The check marks and enabled states of the commands, and the theme whose
// colour menu shows.
struct CommandUiState {
    std::vector<std::pair<int, bool>> checked;
    std::vector<std::pair<int, bool>> enabled;
    int colourTheme = 0;
};

class CMainCommands {
public:
    // services: the window's services; skin: the client's skin, which the
    // theme and style commands change and the check marks follow (both
    // kept for the window's life).
    CMainCommands(const CMainServices& services, IMainCommandView& view, CClientSkin& skin)
        : m_services(services), m_view(view), m_skin(skin)
    {
    }

    // Runs a command of the menus, toolbars, status bar or keys.
    void Run(int command);
    // The dialog kept for a command, run over the view's dialog parent; a
    // dialog is never open twice: a second request while it runs is ignored.
    void RunDialog(int command);
    bool HasDialog(int command) const;
    bool IsDialogRunning(int command) const { return m_running.count(command) != 0; }
    CommandUiState UiState(const WorkAreaCommandState& workArea) const;

private:
    void RunThemeCommand(int command);

    const CMainServices& m_services;
    IMainCommandView& m_view;
    CClientSkin& m_skin;
    std::set<int> m_running;
};
