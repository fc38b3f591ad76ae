/*
 * Turns the command tables into live menus and toolbars around one cache of actions. CommandAction
 * makes an action on first request and hands the same one to later menus and bars, so a state set
 * on it shows in both. Create comes first; inside it the menus precede the toolbars, so that the
 * menu texts are in place when a bar looks for an empty one, and the tooltips follow because they
 * attach to finished buttons. A trigger leaves through the run callback with its command id, and
 * Apply puts the resulting state back on the same actions.
 */
#include "client/mainwindow/CMainCommandBars.h"

#include "client/controls/CPPToolTip.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/mainwindow/CMainCommands.h"
#include "client/mainwindow/CommandIcons.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

using namespace cmd;

namespace {

// Id 0 means no text and gives an empty string without a lookup, so a spec's absent caption can be
// passed straight in.
QString T(int id)
{
    return id ? QString::fromStdString(GetLangText(id)) : QString();
}

// Theme and style names are picked by this flag, not by a text id. The match is exact: any other
// language name gives false.
bool IsChinese()
{
    return theApp.GetLanguageName() == "chinese";
}

// The toolbar that holds the full-screen command shows bigger icons and the
// command's caption.
constexpr int kFullScreenBar = 147;

} // namespace

CMainCommandBars::CMainCommandBars(QMainWindow& window, std::function<void(int)> run,
                                   std::function<void()> menuAboutToShow)
    : m_window(window), m_run(std::move(run)), m_menuAboutToShow(std::move(menuAboutToShow))
{
}

CMainCommandBars::~CMainCommandBars()
{
    DeleteToolTip();
}

// Deleting null does nothing and the pointer is cleared, so an early call followed by the
// destructor deletes the object once; ToolTip() gives null in between.
void CMainCommandBars::DeleteToolTip()
{
    delete m_toolTip;
    m_toolTip = nullptr;
}

// Returns the stored action or makes one owned by the window, with an icon but no text yet. Making
// a QAction elsewhere for the same command would leave it out of the map, and Apply would not
// reach it.
QAction* CMainCommandBars::CommandAction(int command)
{
    auto it = m_actions.find(command);
    if (it != m_actions.end())
        return it->second;
    auto* action = new QAction(MakeCommandIcon(command), QString(), &m_window);
    action->setObjectName(QString::number(command));
    // The id is captured by value, so each action reports its own command. The window is the
    // connection's context, which ends the connection with the window.
    QObject::connect(action, &QAction::triggered, &m_window, [this, command] { m_run(command); });
    m_actions[command] = action;
    return action;
}

// A plain lookup that adds nothing to the map, so Apply passes over commands without an action
// instead of creating them.
QAction* CMainCommandBars::Action(int command) const
{
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

QToolBar* CMainCommandBars::ToolBar(int id) const
{
    auto it = m_toolBars.find(id);
    return it == m_toolBars.end() ? nullptr : it->second;
}

void CMainCommandBars::BuildMenuPopup(QMenu* menu, int caption, const std::vector<MenuItemSpec>& items)
{
    menu->setTitle(T(caption));
    for (const MenuItemSpec& item : items) {
        // Command 0 marks a separator and is handled before CommandAction, which would otherwise
        // store an action under id 0.
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = CommandAction(item.command);
        // The menu's texts win over the toolbar's for a shared command (the
        // toolbars show captions only where their style asks for them).
        action->setText(T(item.caption));
        // Without a tooltip id the action is left alone, and Qt then derives the tooltip from the
        // action's text.
        if (item.tooltip)
            action->setToolTip(T(item.tooltip));
        action->setVisible(!IsHiddenBy(item.hide, theUIConfig));
        menu->addAction(action);
    }
}

// A second run would append another set of menus and bars and overwrite the pointers in m_toolBars
// and m_toolTip.
void CMainCommandBars::Create()
{
    QMenuBar* bar = m_window.menuBar();
    bar->setObjectName("128");
    bar->setWindowTitle(T(kMenuBarTitle));
    const std::vector<MenuPopupSpec>& popups = MainMenuPopups();
    // System, View, Settings, then Interface settings, then Help.
    for (size_t i = 0; i < popups.size(); ++i) {
        // The Interface settings menu is added just before the last table popup: with four popups
        // that is at i = 3, after three are in place. An empty table would leave m_interfaceMenu
        // null.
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
            for (int theme = 0; theme < 4; ++theme) {
                QMenu* colours = m_interfaceMenu->addMenu(T(kColourPopupCaption));
                colours->setObjectName(QString("colours%1").arg(theme));
                const std::vector<int> styles = StyleCommandsOfTheme(theme);
                // The position s is the style number that CClientSkin uses: UiState checks the
                // entry whose position equals GetStyle(), so the order of this list matters.
                for (size_t s = 0; s < styles.size(); ++s) {
                    QAction* action = CommandAction(styles[s]);
                    action->setText(QString::fromStdString(StyleName(theme, static_cast<int>(s), IsChinese())));
                    action->setCheckable(true);
                    colours->addAction(action);
                }
                // Pushed in theme order, so the index in m_colourMenus is the theme number. Apply
                // depends on that to choose the one to show.
                m_colourMenus.push_back(colours);
            }
            // Only the menu's entry in the bar is hidden; its submenus and actions still exist,
            // and Apply goes on updating them.
            m_interfaceMenu->menuAction()->setVisible(theUIConfig.UI_SHOWTHEMESTYLE_CHANGE != 0);
        }
        QMenu* menu = bar->addMenu(QString());
        menu->setObjectName(QString::number(popups[i].caption));
        BuildMenuPopup(menu, popups[i].caption, popups[i].items);
        QObject::connect(menu, &QMenu::aboutToShow, &m_window, [this] { m_menuAboutToShow(); });
    }

    for (const ToolbarSpec& spec : MainToolbars()) {
        QToolBar* toolBar = m_window.addToolBar(T(spec.title));
        toolBar->setObjectName(QString("toolbar%1").arg(spec.id));
        toolBar->setMovable(false);
        toolBar->setIconSize(spec.id == kFullScreenBar ? QSize(16, 16) : QSize(16, 15));
        m_toolBars[spec.id] = toolBar;
        for (size_t i = 0; i < spec.controls.size(); ++i) {
            const ToolbarControl& control = spec.controls[i];
            if (control.command == 0) {
                toolBar->addSeparator();
                continue;
            }
            QAction* action = CommandAction(control.command);
            // Text already set by a menu is kept. A command found on a bar alone takes its
            // caption, or its tooltip when the caption id is 0; with both 0 the text stays empty.
            if (action->text().isEmpty())
                action->setText(T(control.caption ? control.caption : control.tooltip));
            if (control.tooltip)
                action->setToolTip(T(control.tooltip));
            if (control.description)
                action->setStatusTip(T(control.description));
            // The menu and the bar hide a shared command under the same rule.
            action->setVisible(!IsHiddenBy(control.hide, theUIConfig));
            toolBar->addAction(action);
            // The toolbar makes the button when the action is added, so it can be fetched only
            // after addAction. Text and style set on the button stay off the menu entry of the
            // shared action.
            auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action));
            if (!button)
                continue;
            if (control.caption)
                button->setText(T(control.caption));
            ButtonStyle style = ToolbarButtonStyle(control.command);
            // The override needs both the bar and the command to match: other buttons of this bar,
            // and this command on another bar, keep the style ToolbarButtonStyle gives them.
            if (spec.id == kFullScreenBar && control.command == kFullScreen)
                style = ButtonStyle::IconAndCaption;
            button->setToolButtonStyle(style == ButtonStyle::CaptionOnly      ? Qt::ToolButtonTextOnly
                                       : style == ButtonStyle::IconAndCaption ? Qt::ToolButtonTextBesideIcon
                                                                              : Qt::ToolButtonIconOnly);
        }
    }
    CreateToolTips();
    // Commands the bars do not show but keyboard and status bar run.
    for (int command : {kNavColumn, kPanelWorkArea, kPopOut, kAlarmAckButton, kPaneDevCounts, kPaneDiskAlarm, kVolume,
                        kNoAction1, kNoAction2})
        CommandAction(command);
    for (int layout = kLayoutFirst; layout <= kLayoutLast; ++layout)
        CommandAction(layout);
    // Qt shows a check mark only on a checkable action, so a command that UiState puts in its
    // checked list has to be made checkable here or, for themes and styles, where its menu is
    // built.
    for (int command : {kViewMapOnly, kViewVideoOnly, kViewMapVideo, kViewVideoMap, kPanelTrack, kPanelRecSearch,
                        kPanelStatistics, kEventPane, kPopOut, kSuperiorMessages, kNavColumn})
        CommandAction(command)->setCheckable(true);
    for (int layout = kLayoutFirst; layout <= kLayoutLast; ++layout)
        CommandAction(layout)->setCheckable(true);
}

// The toolbar buttons show their caption and description in the HTML
// tooltip instead of the platform's.
void CMainCommandBars::CreateToolTips()
{
    m_toolTip = new CPPToolTip;
    m_toolTip->Create(&m_window, false);
    m_toolTip->SetDefaultDirection(0);
    m_toolTip->SetDefaultBehaviour(CPPToolTip::PPTOOLTIP_MULTIPLE_SHOW);
    for (const ToolbarSpec& spec : MainToolbars()) {
        // The bars must already be in the map: the subscript would insert a null entry for an
        // unknown id, and the next call goes through that pointer.
        QToolBar* toolBar = m_toolBars[spec.id];
        for (const ToolbarControl& control : spec.controls) {
            QWidget* button = control.command ? toolBar->widgetForAction(CommandAction(control.command)) : nullptr;
            if (!button || !control.tooltip)
                continue;
            // A description that only repeats the title is left out.
            const QString title = T(control.tooltip);
            const QString description = control.description ? T(control.description) : QString();
            // Texts are escaped because the tooltip reads them as HTML; an ampersand or angle
            // bracket in a caption would otherwise be taken as markup.
            QString html = "<b>" + title.toHtmlEscaped() + "</b>";
            if (!description.isEmpty() && description != title)
                html += "<br>" + description.toHtmlEscaped();
            m_toolTip->AddTool(button, html);
        }
    }
}

// Changes the bar widgets and leaves the actions alone, so commands hidden by the configuration
// are still hidden when the bars return.
void CMainCommandBars::SetShown(bool shown)
{
    m_window.menuBar()->setVisible(shown);
    for (auto& [id, bar] : m_toolBars)
        bar->setVisible(shown);
}

// Setting a check mark from code does not emit triggered, so bringing the state up to date runs no
// command.
void CMainCommandBars::Apply(const CommandUiState& state)
{
    for (const auto& [command, on] : state.checked)
        if (QAction* action = Action(command))
            action->setChecked(on);
    // At most one colour menu stays visible: colourTheme 2 shows the third and hides the others,
    // and a value outside the list hides them all.
    for (size_t theme = 0; theme < m_colourMenus.size(); ++theme)
        m_colourMenus[theme]->menuAction()->setVisible(static_cast<int>(theme) == state.colourTheme);
    for (const auto& [command, on] : state.enabled)
        if (QAction* action = Action(command))
            action->setEnabled(on);
}
