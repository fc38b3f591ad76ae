/*
 * Routes a command id to the window view, the skin or a stored dialog, and computes the matching
 * check marks and enabled states. Run handles the fixed commands in its switch and sorts the rest
 * by range or lookup, ending at RunDialog. UiState changes nothing: it reads the view, the skin,
 * the services and the work area state passed in, and returns lists for the caller to apply. The
 * conditions in the two must agree, or an enabled command would do nothing when chosen.
 */
#include "client/mainwindow/CMainCommands.h"

#include "client/mainwindow/MainCommandTable.h"

using namespace cmd;

void CMainCommands::Run(int command)
{
    switch (command) {
    case kViewMapOnly:
    case kViewVideoOnly:
    case kViewMapVideo:
    case kViewVideoMap:
        m_view.ShowView(command);
        break;
    case kNavColumn:
    case kPanelTrack:
        // A panel already in front is not shown again, and one without a window is refused. The
        // test is needed here too, since Run can be called without going through a disabled
        // action.
        if (m_view.CurrentPanel() != Panel::TrackReplay && !m_view.IsPanelEmpty(Panel::TrackReplay))
            m_view.ShowPanel(Panel::TrackReplay);
        break;
    case kPanelRecSearch:
        if (m_view.CurrentPanel() != Panel::RecordSearch && !m_view.IsPanelEmpty(Panel::RecordSearch))
            m_view.ShowPanel(Panel::RecordSearch);
        break;
    case kPanelStatistics:
        if (m_view.CurrentPanel() != Panel::Statistics && !m_view.IsPanelEmpty(Panel::Statistics))
            m_view.ShowPanel(Panel::Statistics);
        break;
    case kPanelWorkArea:
        m_view.ShowPanel(Panel::WorkArea);
        break;
    case kEventPane:
        m_view.ToggleEventPane();
        break;
    case kPopOut:
    case kPopOutBar:
        // Without a preview pane there is nothing to pop out.
        if (m_view.CanPopOutPreview())
            m_view.TogglePreviewPopOut();
        break;
    case kFullScreen:
        m_view.ToggleFullScreen();
        break;
    case kExit:
        m_view.CloseWindow();
        break;
    case kAlarmAck:
    case kAlarmAckButton:
        // Both acknowledge commands run the dialog stored under kAlarmAck, so they share one
        // running guard. With no first alarm nothing opens.
        if (m_services.alarmList->GetFirstAlarm())
            RunDialog(kAlarmAck);
        break;
    case kAbout:
        m_view.OpenAbout();
        break;
    case kUserLog:
        m_view.OpenUserLog();
        break;
    case kPaneDevCounts:
    case kPaneDiskAlarm:
        if (m_view.CountsPanesOpenDialogs())
            RunDialog(command);
        break;
    case kVolume: // toolbar 150 does not exist: nothing to open under
    case kNoAction1:
    case kNoAction2:
        break;
    default:
        // Layout ids are consecutive, so the offset is the layout number: kLayoutFirst + 2 asks
        // for layout 2.
        if (command >= kLayoutFirst && command <= kLayoutLast) {
            // Layouts past the four-entry table change nothing.
            m_view.SetLayout(command - kLayoutFirst);
        } else if (ThemeOfCommand(command) >= 0 || StyleOfCommand(command) >= 0) {
            RunThemeCommand(command);
        } else if (command == kViewManager && m_services.viewManager) {
            // The view manager service takes precedence over a stored dialog. Without the service,
            // kViewManager falls through to RunDialog, which is why UiState enables it for either.
            m_view.OpenViewManager();
        } else {
            RunDialog(command);
        }
        break;
    }
}

// An entry holding a null dialog counts as none, the same test RunDialog makes before it calls
// Run.
bool CMainCommands::HasDialog(int command) const
{
    auto it = m_services.commandDialogs.find(command);
    return it != m_services.commandDialogs.end() && it->second;
}

void CMainCommands::RunDialog(int command)
{
    auto it = m_services.commandDialogs.find(command);
    if (it == m_services.commandDialogs.end() || !it->second || m_running.count(command))
        return;
    // The id is marked before Run and cleared after it returns, so a request arriving while the
    // dialog processes events is dropped. Other commands have their own ids and can still open.
    m_running.insert(command);
    it->second->Run(m_view.DialogParent());
    m_running.erase(command);
}

// Choosing the current theme or style again does nothing, so picking the current theme keeps the
// colour style in use.
void CMainCommands::RunThemeCommand(int command)
{
    const int theme = ThemeOfCommand(command);
    if (theme >= 0) {
        if (theme != m_skin.GetTheme()) {
            // Style numbers count within a theme, so the style goes back to 0 before the switch;
            // an old number would point at a different entry in the new theme's list.
            m_skin.SetStyle(0, true);
            m_skin.SetTheme(theme, 0);
        }
        return;
    }
    int styleTheme = -1;
    const int style = StyleOfCommand(command, &styleTheme);
    if (style >= 0 && style != m_skin.GetStyle())
        m_skin.SetStyle(style, false);
}

CommandUiState CMainCommands::UiState(const WorkAreaCommandState& area) const
{
    CommandUiState state;
    // Both helpers append in call order, and the lists are applied in that order, so a command
    // entered twice would end with its last value.
    auto check = [&state](int command, bool on) { state.checked.emplace_back(command, on); };
    auto enable = [&state](int command, bool on) { state.enabled.emplace_back(command, on); };
    const Panel panel = m_view.CurrentPanel();
    const bool workArea = area.hasWorkArea;
    // While the preview is popped out none of the four views is checked, whatever area.view holds.
    for (int command : {kViewMapOnly, kViewVideoOnly, kViewMapVideo, kViewVideoMap})
        check(command, workArea && !area.poppedOut && area.view == command);
    // Checked while the work area shows its navigation column (the
    // container's own value is never set).
    check(kNavColumn, workArea && panel == Panel::WorkArea && area.navShown);
    check(kPanelTrack, panel == Panel::TrackReplay);
    check(kPanelRecSearch, panel == Panel::RecordSearch);
    check(kPanelStatistics, panel == Panel::Statistics);
    check(kEventPane, workArea && area.eventPaneShown);
    for (int layout = kLayoutFirst; layout <= kLayoutLast; ++layout)
        check(layout, workArea && area.layout == layout - kLayoutFirst);
    check(kPopOut, workArea && area.poppedOut);
    auto superior = m_services.commandDialogs.find(kSuperiorMessages);
    // The mark follows whether the dialog is visible, not whether one exists; its enabled state
    // below asks only for existence.
    check(kSuperiorMessages,
          superior != m_services.commandDialogs.end() && superior->second && superior->second->IsVisible());
    for (int theme = 0; theme < 4; ++theme)
        check(kThemeCommands[theme], m_skin.GetTheme() == theme);
    for (int theme = 0; theme < 4; ++theme) {
        const std::vector<int> styles = StyleCommandsOfTheme(theme);
        // The comparison is by position alone, so style 1 checks the second entry of every theme's
        // list. Just the menu of colourTheme is shown, so one of these marks is seen.
        for (size_t s = 0; s < styles.size(); ++s)
            check(styles[s], m_skin.GetStyle() == static_cast<int>(s));
    }
    state.colourTheme = m_skin.GetTheme();
    // A command whose window is missing does nothing: its action is off.
    enable(kViewManager, HasDialog(kViewManager) || m_services.viewManager);
    for (int command : {kAlarmSetup, kRecordSettings, kSystemSettings, kAlarmShield, kPassword, kIconLegend,
                        kSuperiorMessages, kMapSearch, kKeyMonitoring})
        enable(command, HasDialog(command));
    // NullServices::UserLog() is the placeholder for an absent log, so a pointer equal to it
    // disables the command just as null does.
    enable(kUserLog, m_services.userLog && m_services.userLog != NullServices::UserLog());
    enable(kAlarmAck, HasDialog(kAlarmAck));
    enable(kAlarmAckButton, HasDialog(kAlarmAck));
    enable(kVolume, false); // the volume bar (toolbar 150) is never created
    // The same IsPanelEmpty test as in Run, so a panel without a window has its command switched
    // off.
    enable(kPanelTrack, !m_view.IsPanelEmpty(Panel::TrackReplay));
    enable(kPanelRecSearch, !m_view.IsPanelEmpty(Panel::RecordSearch));
    enable(kPanelStatistics, !m_view.IsPanelEmpty(Panel::Statistics));
    enable(kPopOut, area.hasPreview);
    enable(kPopOutBar, area.hasPreview);
    return state;
}
