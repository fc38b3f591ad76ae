// The main window's command bars (menu bar 128, toolbars 224, 151 and 147),
// its commands, panels, full screen, about box and pane accessors.
#include "client/controls/CPPToolTip.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/mainwindow/CAboutDlg.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CDlgPaneNav.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/CommandIcons.h"
#include "client/model/CVDvsDevice.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

using namespace cmd;

namespace {

// Id 0 stands for "no text" in the command tables, so it gives an empty string without a lookup.
// Callers count on this: an empty string is what lets them fall back on another text or leave a
// line out.
QString T(int id)
{
    return id ? QString::fromStdString(GetLangText(id)) : QString();
}

// The theme and style names take only a yes or no, so every language other than "chinese" gets the
// same set of names.
bool IsChinese()
{
    return theApp.GetLanguageName() == "chinese";
}

} // namespace

// ---- Bars ------------------------------------------------------------------------------

QAction* CZuqClientDlg::CommandAction(int command)
{
    // A command has one QAction, made on first request and then shared by menus, toolbars and the
    // rest. Text, visibility, check mark and enabled state set for it in one place therefore show
    // wherever it appears.
    auto it = m_actions.find(command);
    if (it != m_actions.end())
        return it->second;
    // The window is the action's parent and so deletes it; m_actions holds plain pointers and must
    // not free them.
    auto* action = new QAction(MakeCommandIcon(command), QString(), this);
    action->setObjectName(QString::number(command));
    // The triggered signal comes from a user's choice or trigger(), not from setChecked().
    // UpdateCommandUI can therefore set check marks without running the commands behind them.
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    m_actions[command] = action;
    return action;
}

QAction* CZuqClientDlg::GetCommandAction(int command) const
{
    // Looks up only and never creates, unlike CommandAction. A command without an action gives
    // null, which UpdateCommandUI uses to skip it.
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

QToolBar* CZuqClientDlg::GetToolBarById(int id) const
{
    // Null for an id that CreateCommandBars has not entered in the map.
    auto it = m_toolBars.find(id);
    return it == m_toolBars.end() ? nullptr : it->second;
}

void CZuqClientDlg::BuildMenuPopup(QMenu* menu, int caption, const std::vector<MenuItemSpec>& items)
{
    menu->setTitle(T(caption));
    for (const MenuItemSpec& item : items) {
        // Command 0 in the table is a separator, so no real command may use that id.
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = CommandAction(item.command);
        // The menu's texts win over the toolbar's for a shared command (the
        // toolbars show captions only where their style asks for them).
        action->setText(T(item.caption));
        // With no tooltip id the action is left as it is; QAction then offers its own text as the
        // tooltip unless one was set elsewhere.
        if (item.tooltip)
            action->setToolTip(T(item.tooltip));
        // The hide rule is read once, while the menu is built. As the action is shared, hiding it
        // here also takes it off a toolbar, until the toolbar pass below sets the visibility again
        // from its own table.
        action->setVisible(!IsHiddenBy(item.hide, theUIConfig));
        menu->addAction(action);
    }
}

void CZuqClientDlg::CreateCommandBars()
{
    // The order of the steps matters. Menus come first so that their texts are in place when the
    // toolbars look for empty ones, the tooltips need the finished toolbar buttons, and the check
    // marks are made possible last, when the actions exist.
    QMenuBar* bar = menuBar();
    bar->setObjectName("128");
    bar->setWindowTitle(T(kMenuBarTitle));
    const std::vector<MenuPopupSpec>& popups = MainMenuPopups();
    // System, View, Settings, then Interface settings, then Help.
    for (size_t i = 0; i < popups.size(); ++i) {
        // True only for the last table entry, so the interface menu goes in just before it. With
        // four popups that is at i = 3: three popups, then the interface menu, then the fourth.
        if (i + 1 == popups.size()) {
            m_interfaceMenu = bar->addMenu(T(kInterfacePopupCaption));
            m_interfaceMenu->setObjectName(QString::number(kInterfacePopupCaption));
            QMenu* themes = m_interfaceMenu->addMenu(T(kThemePopupCaption));
            themes->setObjectName(QString::number(kThemePopupCaption));
            for (int theme = 0; theme < 4; ++theme) {
                QAction* action = CommandAction(kThemeCommands[theme]);
                action->setText(QString::fromStdString(ThemeName(theme, IsChinese())));
                action->setCheckable(true);
                themes->addAction(action);
            }
            // There is one colour menu for each theme, all with the same caption. They are pushed
            // in theme order because UpdateCommandUI takes the index in m_colourMenus as the theme
            // number and shows only the current theme's menu.
            for (int theme = 0; theme < 4; ++theme) {
                QMenu* colours = m_interfaceMenu->addMenu(T(kColourPopupCaption));
                colours->setObjectName(QString("colours%1").arg(theme));
                const std::vector<int> styles = StyleCommandsOfTheme(theme);
                for (size_t s = 0; s < styles.size(); ++s) {
                    QAction* action = CommandAction(styles[s]);
                    // A style is known by its position within its theme; the same position is
                    // later compared with theApp.GetStyle().
                    action->setText(QString::fromStdString(StyleName(theme, static_cast<int>(s), IsChinese())));
                    action->setCheckable(true);
                    colours->addAction(action);
                }
                m_colourMenus.push_back(colours);
            }
            // Only the menu's entry in the bar is hidden. Its actions exist either way, so the
            // state updates need no special case.
            m_interfaceMenu->menuAction()->setVisible(theUIConfig.UI_SHOWTHEMESTYLE_CHANGE != 0);
        }
        QMenu* menu = bar->addMenu(QString());
        menu->setObjectName(QString::number(popups[i].caption));
        BuildMenuPopup(menu, popups[i].caption, popups[i].items);
        // Panes and dialogs can change state without a command being run, so the marks are worked
        // out afresh just before the popup opens.
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
    }

    for (const ToolbarSpec& spec : MainToolbars()) {
        QToolBar* toolBar = addToolBar(T(spec.title));
        toolBar->setObjectName(QString("toolbar%1").arg(spec.id));
        toolBar->setMovable(false);
        toolBar->setIconSize(spec.id == 147 ? QSize(16, 16) : QSize(16, 15));
        m_toolBars[spec.id] = toolBar;
        for (size_t i = 0; i < spec.controls.size(); ++i) {
            const ToolbarControl& control = spec.controls[i];
            if (control.command == 0) {
                toolBar->addSeparator();
                continue;
            }
            QAction* action = CommandAction(control.command);
            // An action already named by a menu or an earlier bar keeps its text. Otherwise the
            // caption is used, or the tooltip text when the caption id is 0.
            if (action->text().isEmpty())
                action->setText(T(control.caption ? control.caption : control.tooltip));
            if (control.tooltip)
                action->setToolTip(T(control.tooltip));
            if (control.description)
                action->setStatusTip(T(control.description));
            // The menu and the bar hide a shared command under the same rule.
            action->setVisible(!IsHiddenBy(control.hide, theUIConfig));
            toolBar->addAction(action);
            // The button belongs to this bar alone, while the action is shared. Caption and style
            // are set on the button so that the menu entry and the other bars keep theirs.
            auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action));
            if (!button)
                continue;
            if (control.caption)
                button->setText(T(control.caption));
            ButtonStyle style = ToolbarButtonStyle(control.command);
            // On bar 147 full screen shows its caption whatever ToolbarButtonStyle says; on
            // another bar the general rule holds.
            if (spec.id == 147 && control.command == kFullScreen)
                style = ButtonStyle::IconAndCaption;
            button->setToolButtonStyle(style == ButtonStyle::CaptionOnly      ? Qt::ToolButtonTextOnly
                                       : style == ButtonStyle::IconAndCaption ? Qt::ToolButtonTextBesideIcon
                                                                              : Qt::ToolButtonIconOnly);
        }
    }
    // The toolbar buttons show their caption and description in the HTML
    // tooltip instead of the platform's.
    m_toolTip = new CPPToolTip;
    m_toolTip->Create(this, false);
    m_toolTip->SetDefaultDirection(0);
    m_toolTip->SetDefaultBehaviour(CPPToolTip::PPTOOLTIP_MULTIPLE_SHOW);
    for (const ToolbarSpec& spec : MainToolbars()) {
        QToolBar* toolBar = m_toolBars[spec.id];
        for (const ToolbarControl& control : spec.controls) {
            // Separators have command 0 and no button. For the others the button can be found only
            // after addAction, which is why this is a second pass over the same table.
            QWidget* button = control.command ? toolBar->widgetForAction(CommandAction(control.command)) : nullptr;
            if (!button || !control.tooltip)
                continue;
            // A description that only repeats the title is left out.
            const QString title = T(control.tooltip);
            const QString description = control.description ? T(control.description) : QString();
            // Both texts are escaped because they go into HTML: a "<" or "&" in a language text
            // would otherwise be read as markup.
            QString html = "<b>" + title.toHtmlEscaped() + "</b>";
            if (!description.isEmpty() && description != title)
                html += "<br>" + description.toHtmlEscaped();
            m_toolTip->AddTool(button, html);
        }
    }
    // Commands the bars do not show but keyboard and status bar run.
    for (int command : {kNavColumn, kPanelWorkArea, kPopOut, kAlarmAckButton, kPaneDevCounts, kPaneDiskAlarm, kVolume,
                        kNoAction1, kNoAction2})
        CommandAction(command);
    // Layout commands are consecutive ids. Subtracting kLayoutFirst gives the layout number, so
    // kLayoutFirst + 2 is layout 2; the ids must stay without gaps and in layout order.
    for (int layout = kLayoutFirst; layout <= kLayoutLast; ++layout)
        CommandAction(layout);
    // A click on a checkable action flips its mark at once, even if the command then changes
    // nothing. OnCommand ends with UpdateCommandUI, which puts the true state back: choosing the
    // panel already shown unchecks it for a moment, then checks it again.
    for (int command : {kViewMapOnly, kViewVideoOnly, kViewMapVideo, kViewVideoMap, kPanelTrack, kPanelRecSearch,
                        kPanelStatistics, kEventPane, kPopOut, kSuperiorMessages, kNavColumn})
        CommandAction(command)->setCheckable(true);
    for (int layout = kLayoutFirst; layout <= kLayoutLast; ++layout)
        CommandAction(layout)->setCheckable(true);
}

// ---- State of the commands -------------------------------------------------------------

bool CZuqClientDlg::HasCommandDialog(int command) const
{
    // An entry that holds a null pointer counts as missing, just like no entry at all.
    auto it = m_services.commandDialogs.find(command);
    return it != m_services.commandDialogs.end() && it->second;
}

void CZuqClientDlg::RunCommandDialog(int command)
{
    auto it = m_services.commandDialogs.find(command);
    // A dialog is never open twice: a second request while it runs is
    // ignored.
    if (it == m_services.commandDialogs.end() || !it->second || m_runningDialogs.count(command))
        return;
    // The mark stands for as long as Run does. If Run spins an event loop and the same command
    // arrives through it, the test above finds the mark and returns.
    m_runningDialogs.insert(command);
    it->second->Run(this);
    m_runningDialogs.erase(command);
}

void CZuqClientDlg::UpdateCommandUI()
{
    // Both helpers skip a command that has no action, so the lists below may name commands that
    // were never created.
    auto check = [this](int command, bool on) {
        if (QAction* action = GetCommandAction(command))
            action->setChecked(on);
    };
    auto enable = [this](int command, bool on) {
        if (QAction* action = GetCommandAction(command))
            action->setEnabled(on);
    };
    // While another panel is shown the view is taken as 0. No view command has that id, as 0 marks
    // separators, so none of the four is checked.
    const int view = m_dlgMain && m_panel == 0 ? m_dlgMain->GetCurrentView() : 0;
    for (int command : {kViewMapOnly, kViewVideoOnly, kViewMapVideo, kViewVideoMap})
        check(command, m_dlgMain && !m_dlgMain->IsPreviewPoppedOut() && view == command);
    // Checked while the work area shows its navigation column (the
    // container's own value is never set).
    check(kNavColumn, m_dlgMain && m_panel == 0 && m_dlgMain->IsNavShown());
    check(kPanelTrack, m_panel == 1);
    check(kPanelRecSearch, m_panel == 2);
    check(kPanelStatistics, m_panel == 3);
    check(kEventPane, m_dlgMain && m_dlgMain->IsEventPaneShown());
    // The command id is turned back into a layout number. Without m_dlgMain no layout is checked.
    for (int layout = kLayoutFirst; layout <= kLayoutLast; ++layout)
        check(layout, m_dlgMain && m_dlgMain->GetLayout() == layout - kLayoutFirst);
    check(kPopOut, m_dlgMain && m_dlgMain->IsPreviewPoppedOut());
    auto superior = m_services.commandDialogs.find(kSuperiorMessages);
    // Checked by visibility, not by existence: a window that is there but hidden leaves the
    // command unchecked.
    check(kSuperiorMessages,
          superior != m_services.commandDialogs.end() && superior->second && superior->second->IsVisible());
    for (int theme = 0; theme < 4; ++theme)
        check(kThemeCommands[theme], theApp.GetTheme() == theme);
    // Styles are compared by position alone, so with style 1 current the second entry of each
    // theme's colour menu is checked. The user sees just one of them, as the other themes' menus
    // are hidden below.
    for (int theme = 0; theme < 4; ++theme) {
        const std::vector<int> styles = StyleCommandsOfTheme(theme);
        for (size_t s = 0; s < styles.size(); ++s)
            check(styles[s], theApp.GetStyle() == static_cast<int>(s));
    }
    for (size_t theme = 0; theme < m_colourMenus.size(); ++theme)
        m_colourMenus[theme]->menuAction()->setVisible(static_cast<int>(theme) == theApp.GetTheme());
    // A command whose window is missing does nothing: its action is off.
    enable(kViewManager, HasCommandDialog(kViewManager) || m_services.viewManager);
    for (int command : {kAlarmSetup, kRecordSettings, kSystemSettings, kAlarmShield, kPassword, kIconLegend,
                        kSuperiorMessages, kMapSearch, kKeyMonitoring})
        enable(command, HasCommandDialog(command));
    // The null service is a real object, so a test for a null pointer alone would leave the
    // command on with no log window behind it.
    enable(kUserLog, m_services.userLog && m_services.userLog != NullServices::UserLog());
    // Depends only on the dialog being there. Whether an alarm is waiting is tested when the
    // command runs, so this state need not follow the alarm list.
    enable(kAlarmAck, HasCommandDialog(kAlarmAck));
    enable(kAlarmAckButton, HasCommandDialog(kAlarmAck));
    enable(kVolume, false); // the volume bar (toolbar 150) is never created
    // OnCommand repeats these three tests, so a panel without content stays closed even when the
    // command does not come through its action.
    enable(kPanelTrack, !m_trackPanel.IsEmptyFrame());
    enable(kPanelRecSearch, !m_searchPanel.IsEmptyFrame());
    enable(kPanelStatistics, !m_statisticsPanel.IsEmptyFrame());
    // The same condition guards the pop-out in OnCommand; the two should change together.
    enable(kPopOut, GetPanePreview() != nullptr);
    enable(kPopOutBar, GetPanePreview() != nullptr);
}

// ---- Commands --------------------------------------------------------------------------

void CZuqClientDlg::ShowPanel(int panel)
{
    // The panel number is also the page index in the stacked widget: 0 work area, 1 track, 2
    // record search, 3 statistics. A bad number, or a call before the work area exists, changes
    // nothing, so m_panel and the visible page stay in step.
    if (panel < 0 || panel >= kPanelCount || !m_workArea)
        return;
    m_panel = panel;
    m_workArea->setCurrentIndex(panel);
    if (panel == 0 && m_dlgMain)
        m_dlgMain->RecalcLayout();
    else if (panel == 1 && m_services.trackReplay)
        m_services.trackReplay->RecalcLayout();
    else if (panel == 2 && m_services.recordSearch)
        m_services.recordSearch->RecalcLayout();
    // Must follow the change of m_panel, from which the panel and view marks are worked out.
    UpdateCommandUI();
}

void CZuqClientDlg::ToggleEventPane()
{
    if (!m_dlgMain)
        return;
    // m_dlgMain keeps the shown state for all panels. The new value is taken before it is set and
    // then passed to the panel concerned, so they cannot disagree.
    const bool shown = !m_dlgMain->IsEventPaneShown();
    m_dlgMain->SetEventPaneShown(shown);
    QWidget* event = m_dlgMain->GetEventWindow();
    // The event pane lives in the current panel (not in the statistics one).
    if (event && m_panel == 2 && m_searchPanel.Get()) {
        // This moves the one event window into the search panel rather than making a second. Qt
        // hides a widget when its parent changes, so setVisible has to come after setParent.
        event->setParent(m_searchPanel.Get());
        event->setVisible(shown);
        if (m_services.recordSearch)
            m_services.recordSearch->RecalcLayout();
    }
    if (m_panel == 3)
        m_services.statistics->OnEventPaneShown(shown);
}

void CZuqClientDlg::OnThemeCommand(int command)
{
    const int theme = ThemeOfCommand(command);
    if (theme >= 0) {
        if (theme != theApp.GetTheme()) {
            // Style numbers are positions within a theme, so a change of theme goes back to style
            // 0 instead of carrying over a number that meant another style. Choosing the current
            // theme again leaves the style alone.
            theApp.SetStyle(0, true);
            theApp.SetTheme(theme, 0);
        }
        return;
    }
    int styleTheme = -1;
    const int style = StyleOfCommand(command, &styleTheme);
    if (style >= 0 && style != theApp.GetStyle())
        theApp.SetStyle(style, false);
}

void CZuqClientDlg::OnCommand(int command)
{
    // The actions made by CommandAction all end up here. Commands with behaviour of their own have
    // a case; the default tries layouts, themes and styles, then the view manager, and last a
    // dialog registered under the id.
    switch (command) {
    case kViewMapOnly:
    case kViewVideoOnly:
    case kViewMapVideo:
    case kViewVideoMap:
        // The four views belong to panel 0, so that panel is brought forward before the view is
        // switched.
        ShowPanel(0);
        if (command == kViewMapOnly)
            m_dlgMain->ShowMapOnly();
        else if (command == kViewVideoOnly)
            m_dlgMain->ShowVideoOnly();
        else if (command == kViewMapVideo)
            m_dlgMain->ShowMapVideo();
        else
            m_dlgMain->ShowVideoMap();
        break;
    case kNavColumn:
    case kPanelTrack:
        if (m_panel != 1 && !m_trackPanel.IsEmptyFrame())
            ShowPanel(1);
        break;
    case kPanelRecSearch:
        // Nothing happens if the panel is already shown or has no content; the update at the end
        // still corrects the check mark the click has flipped.
        if (m_panel != 2 && !m_searchPanel.IsEmptyFrame())
            ShowPanel(2);
        break;
    case kPanelStatistics:
        if (m_panel != 3 && !m_statisticsPanel.IsEmptyFrame())
            ShowPanel(3);
        break;
    case kPanelWorkArea:
        ShowPanel(0);
        break;
    case kEventPane:
        ToggleEventPane();
        break;
    case kPopOut:
    case kPopOutBar:
        // Without a preview pane there is nothing to pop out.
        if (m_dlgMain && GetPanePreview())
            m_dlgMain->TogglePreviewPopOut();
        break;
    case kFullScreen:
        ToggleFullScreen();
        break;
    case kExit:
        close();
        break;
    case kAlarmAck:
    case kAlarmAckButton:
        // Without a waiting alarm the dialog stays closed. Both commands run the dialog registered
        // under kAlarmAck, so that id is passed and not the command's own.
        if (m_services.eventPane->GetFirstAlarm())
            RunCommandDialog(kAlarmAck);
        break;
    case kAbout:
        ShowAbout();
        break;
    case kUserLog:
        ShowUserLog(0);
        break;
    case kPaneDevCounts:
    case kPaneDiskAlarm:
        // Only the value 1 lets these open. Each of the two commands has a dialog under its own
        // id.
        if (theUIConfig.UI_DispStatusBarDevCounts == 1)
            RunCommandDialog(command);
        break;
    case kVolume: // toolbar 150 does not exist: nothing to open under
    case kNoAction1:
    case kNoAction2:
        break;
    default:
        if (command >= kLayoutFirst && command <= kLayoutLast) {
            // Layouts past the four-entry table change nothing.
            if (m_dlgMain)
                m_dlgMain->SetLayout(command - kLayoutFirst);
        } else if (ThemeOfCommand(command) >= 0 || StyleOfCommand(command) >= 0) {
            OnThemeCommand(command);
        } else if (command == kViewManager && m_services.viewManager) {
            // The view manager service comes before a dialog registered under the same command.
            // With no service the id drops to the branch below, which matches how UpdateCommandUI
            // enables the command.
            ShowViewManager(0);
        } else {
            // An id without a dialog is ignored there, so an unknown command does no harm.
            RunCommandDialog(command);
        }
        break;
    }
    // Exit, or an event loop inside a dialog, can bring the window down while the switch runs.
    // UpdateCommandUI reads panes and services, so it is skipped once m_destroyed is set.
    if (!m_destroyed)
        UpdateCommandUI();
}

void CZuqClientDlg::ToggleFullScreen()
{
    m_fullScreen = !m_fullScreen;
    if (m_fullScreen) {
        // Saved before the window goes full screen. Qt stores the full-screen state with the
        // geometry, so a later save would bring full screen back on restoring.
        m_placement = saveGeometry();
        menuBar()->hide();
        for (auto& [id, bar] : m_toolBars)
            bar->hide();
        statusBar()->hide();
        if (m_dlgMain)
            m_dlgMain->SetFullScreen(true);
        showFullScreen();
    } else {
        menuBar()->show();
        for (auto& [id, bar] : m_toolBars)
            bar->show();
        statusBar()->show();
        showNormal();
        // showNormal alone would lose a maximized state; restoring the saved geometry afterwards
        // brings back position, size and that state.
        restoreGeometry(m_placement);
        if (m_dlgMain)
            m_dlgMain->SetFullScreen(false);
        update();
    }
    // Done for both directions, after the bars and the window size have changed.
    PlaceLogoAndLight();
}

void CZuqClientDlg::ShowAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

// ---- Accessors ---------------------------------------------------------------------------

CDlgControl* CZuqClientDlg::GetDlgControl() const
{
    return m_dlgMain ? m_dlgMain->GetDlgControl() : nullptr;
}

CDlgPaneNav* CZuqClientDlg::GetPaneNav() const
{
    return m_dlgMain ? m_dlgMain->GetPaneNav() : nullptr;
}

namespace {
// A panel can have a frame widget with nothing in it. Null is returned for that, so callers need
// one test for both "no panel" and "empty panel".
QWidget* Live(QWidget* window, bool emptyFrame)
{
    return emptyFrame ? nullptr : window;
}
} // namespace

QWidget* CZuqClientDlg::GetPaneEvent() const
{
    // This service is used without a null test, as are the map, preview, alarm pane and voice
    // services below. They must be set before the accessors are called; only the broadcast pane
    // may be missing.
    return m_services.eventPane->Window();
}

QWidget* CZuqClientDlg::GetPaneMap() const
{
    return m_services.map->Window();
}

QWidget* CZuqClientDlg::GetPanePreview() const
{
    // Null here means there is no preview, which turns the pop-out commands off.
    return m_services.preview->Window();
}

QWidget* CZuqClientDlg::GetPaneAlarm() const
{
    return m_services.alarmPane->Window();
}

QWidget* CZuqClientDlg::GetPaneBcast() const
{
    return m_services.broadcastPane ? m_services.broadcastPane->Window() : nullptr;
}

QWidget* CZuqClientDlg::GetPaneTrack() const
{
    return Live(m_trackPanel.Get(), m_trackPanel.IsEmptyFrame());
}

QWidget* CZuqClientDlg::GetDlgStatistic() const
{
    return Live(m_statisticsPanel.Get(), m_statisticsPanel.IsEmptyFrame());
}

QWidget* CZuqClientDlg::GetPaneMonitor() const
{
    // The voice service's pane wins. Otherwise the control window's pane is used, and the result
    // is null if that window does not exist either.
    if (QWidget* pane = m_services.voice->MonitorPane())
        return pane;
    return GetDlgControl() ? GetDlgControl()->GetPaneMonitor() : nullptr;
}

int CZuqClientDlg::GetVolume() const
{
    // Keeps the low 16 bits, so the result lies between 0 and 65535: 0x12345 becomes 0x2345, and
    // -1 becomes 65535.
    return m_services.voice->Volume() & 0xFFFF;
}

// ---- Forwarders --------------------------------------------------------------------------

void CZuqClientDlg::ForEachCellPage(const std::function<void(IPreviewPage*)>& call)
{
    // Visits preview pages 0 to 15, then the alarm video's page, skipping those that do not exist.
    // The "AllCells" methods below go through here, so a further kind of page needs adding only in
    // this place.
    constexpr int kPreviewPages = 16;
    for (int i = 0; i < kPreviewPages; ++i) {
        if (IPreviewPage* page = m_services.preview->GetPage(i))
            call(page);
    }
    if (IPreviewPage* page = m_services.alarmVideo->GetPage())
        call(page);
}

IPreviewPage* CZuqClientDlg::SelectedCellPage()
{
    // In alarm video mode commands for the selected cell go to the alarm video's page instead of
    // the current preview page. Either may be null, so callers must test the result.
    if (m_alarmVideoMode)
        return m_services.alarmVideo->GetPage();
    return m_services.preview->GetCurrentPage();
}

void CZuqClientDlg::MuteAllCells()
{
    ForEachCellPage([](IPreviewPage* page) { page->MuteAll(); });
}

void CZuqClientDlg::SetVolumeAllCells(int volume)
{
    ForEachCellPage([volume](IPreviewPage* page) { page->SetVolumeAll(volume); });
}

void CZuqClientDlg::ApplyPlayModeToAllCells()
{
    ForEachCellPage([](IPreviewPage* page) { page->ApplyDisplayModeAll(); });
}

void CZuqClientDlg::ApplyAspectToAllCells()
{
    ForEachCellPage([](IPreviewPage* page) { page->ApplyDisplayRatioAll(); });
}

void CZuqClientDlg::ApplyDelayToAllCells()
{
    ForEachCellPage([](IPreviewPage* page) { page->ApplyDelayAll(); });
}

void CZuqClientDlg::SendPtzToSelectedCell(int action, int value, int speed)
{
    // With no page to take it, the command is dropped without notice.
    if (IPreviewPage* page = SelectedCellPage())
        page->SendPtzToSelected(action, value, speed);
}

void CZuqClientDlg::SetSelectedCellColor(int brightness, int contrast, int hue, int saturation)
{
    if (IPreviewPage* page = SelectedCellPage())
        page->SetSelectedCellColor(brightness, contrast, hue, saturation);
}

bool CZuqClientDlg::IsCameraPaneExpanded() const
{
    CDlgPaneNav* nav = GetPaneNav();
    // Without a navigation pane the answer is true, so callers see the camera pane as expanded
    // until a real one says otherwise.
    return !nav || nav->IsCamPaneExpanded();
}

void CZuqClientDlg::ToggleCameraPane()
{
    if (CDlgPaneNav* nav = GetPaneNav())
        nav->ToggleCamPane();
}

// ---- Voice and device-command forwarders ----------------------------------------------

namespace {
// Devices of this type get dialogs of their own in OpenParamConfig and OpenDevInfo; other types
// share the general ones.
constexpr int kJT808DeviceType = 0x6201;
} // namespace

bool CZuqClientDlg::IsPreviewVisible() const
{
    return m_dlgMain && m_dlgMain->IsPreviewVisible();
}

void CZuqClientDlg::ShowVoIP(VoiceKind kind)
{
    m_services.voice->ShowPane(kind);
}

void CZuqClientDlg::PrepareVoice(VoiceKind kind)
{
    m_services.voice->PrepareSwitch(kind);
}

int CZuqClientDlg::StopTalkAndMonitor()
{
    return m_services.voice->StopTalkAndMonitor() ? 1 : 0;
}

void CZuqClientDlg::StopVoice(VoiceKind kind)
{
    m_services.voice->StopVoice(kind);
}

void CZuqClientDlg::StartVoice(VoiceKind kind, int deviceId, int scope, bool add, int channel)
{
    // The flag picks which arguments count: a broadcast uses scope and device and ignores kind and
    // channel, while a single target uses kind, device and channel and ignores scope.
    if (add)
        m_services.voice->AddBroadcastTargets(scope, deviceId);
    else
        m_services.voice->AddTarget(kind, deviceId, channel);
}

void CZuqClientDlg::StopVoiceOfDevice(VoiceKind kind, int deviceId, int channel)
{
    m_services.voice->RemoveTarget(kind, deviceId, channel);
}

void CZuqClientDlg::OpenParamConfig(CVDvsDevice* device)
{
    if (!device)
        return;
    // This dialog is given the device's id, whereas the matching one in OpenDevInfo is given
    // GetIdno(). The two are not interchangeable.
    if (device->GetDevType() == kJT808DeviceType)
        m_services.deviceDialogs->RunJT808Param(device->GetId());
    else
        m_services.deviceDialogs->RunParamConf(device);
}

void CZuqClientDlg::OpenDevInfo(CVDvsDevice* device)
{
    if (!device)
        return;
    if (device->GetDevType() == kJT808DeviceType)
        m_services.deviceDialogs->RunDevInfo808(device->GetIdno());
    else
        m_services.deviceDialogs->ShowDevInfo(device);
}

void CZuqClientDlg::AddToEquipmentPromote(int kind, int id)
{
    m_services.deviceDialogs->AddToEquipmentPromote(kind, id);
}

int CZuqClientDlg::ShowEquipmentPromote()
{
    return m_services.deviceDialogs->ShowEquipmentPromote() ? 1 : 0;
}

void CZuqClientDlg::SendTextToDevice(CVDvsDevice* device, const std::string& data)
{
    m_services.deviceDialogs->SendText(device, data);
}

void CZuqClientDlg::SendSpeechToDevice(CVDvsDevice* device, const std::string& data)
{
    m_services.deviceDialogs->SendSpeech(device, data);
}

int CZuqClientDlg::ShowDevSendMessage()
{
    return m_services.deviceDialogs->ShowDevSendMessage() ? 1 : 0;
}

// ---- Modal dialogs of other windows --------------------------------------------------------

void CZuqClientDlg::ShowViewManager(int page)
{
    // The view manager has a flag of its own, apart from m_modalBusy, so it blocks only a second
    // copy of itself and not the user log or a snapshot.
    if (!m_services.viewManager || m_viewManagerRunning)
        return;
    m_viewManagerRunning = true;
    m_services.viewManager->Run(this, page);
    m_viewManagerRunning = false;
}

void CZuqClientDlg::ShowUserLog(int page)
{
    // The flag is shared with CaptureSnapshot: while one of the two runs, a request for either is
    // ignored, not queued.
    if (m_modalBusy)
        return;
    m_modalBusy = true;
    m_services.userLog->Run(this, page);
    // Cleared only after Run returns. A new early exit between the two assignments would have to
    // clear it too, or log and snapshots would stay blocked for the rest of the session.
    m_modalBusy = false;
}

void CZuqClientDlg::CaptureSnapshot(int deviceId, int channel)
{
    if (m_modalBusy)
        return;
    m_modalBusy = true;
    m_services.snapshots->Capture(this, deviceId, channel);
    m_modalBusy = false;
}
