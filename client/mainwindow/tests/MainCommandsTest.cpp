// The main window's command dispatch without a window: what each command
// does on the view, the dialogs kept by command id (never open twice, a
// missing one a disabled command), the check marks of the panels and the
// work area, and the theme commands on a skin of the test's own.
#include "client/core/CINIFile.h"
#include "client/mainwindow/CMainCommands.h"
#include "client/mainwindow/MainCommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace cmd;

namespace {

class CFakeView : public IMainCommandView {
public:
    Panel CurrentPanel() const override { return panel; }
    bool IsPanelEmpty(Panel p) const override { return std::count(empty.begin(), empty.end(), p) > 0; }
    void ShowPanel(Panel p) override
    {
        panel = p;
        calls.push_back("panel " + std::to_string(static_cast<int>(p)));
    }
    void ShowView(int command) override { calls.push_back("view " + std::to_string(command)); }
    void SetLayout(int layout) override { calls.push_back("layout " + std::to_string(layout)); }
    void ToggleEventPane() override { calls.push_back("event pane"); }
    bool CanPopOutPreview() const override { return canPopOut; }
    void TogglePreviewPopOut() override { calls.push_back("pop out"); }
    void ToggleFullScreen() override { calls.push_back("full screen"); }
    void CloseWindow() override { calls.push_back("close"); }
    void OpenAbout() override { calls.push_back("about"); }
    void OpenUserLog() override { calls.push_back("user log"); }
    void OpenViewManager() override { calls.push_back("view manager"); }
    bool CountsPanesOpenDialogs() const override { return countsPanes; }
    QWidget* DialogParent() override { return parent; }

    Panel panel = Panel::WorkArea;
    std::vector<Panel> empty;
    bool canPopOut = true;
    bool countsPanes = false;
    QWidget* parent = reinterpret_cast<QWidget*>(this);
    std::vector<std::string> calls;
};

class CFakeDialog : public ICommandDialog {
public:
    void Run(QWidget* parent) override
    {
        parents.push_back(parent);
        if (inside)
            inside();
    }
    bool IsVisible() override { return visible; }

    std::vector<QWidget*> parents;
    std::function<void()> inside;
    bool visible = false;
};

class MainCommandsTest : public ::testing::Test {
protected:
    CMainServices services = CMainServices().FillNullSlots();
    CFakeView view;
    // A skin without a settings file or a host: nothing is written or loaded.
    CINIFile skinIni;
    std::string programFolder;
    CClientSkin skin{skinIni, programFolder};
    CMainCommands commands{services, view, skin};
};

bool ValueOf(const std::vector<std::pair<int, bool>>& states, int command)
{
    auto it = std::find_if(states.begin(), states.end(), [command](const auto& s) { return s.first == command; });
    EXPECT_NE(it, states.end()) << command;
    return it != states.end() && it->second;
}

TEST_F(MainCommandsTest, EachCommandReachesItsPartOfTheWindow)
{
    const struct {
        int command;
        Panel before;
        std::vector<std::string> calls;
    } cases[] = {
        {kViewMapOnly, Panel::Statistics, {"view 32774"}},
        {kViewVideoMap, Panel::WorkArea, {"view 32828"}},
        {kPanelTrack, Panel::WorkArea, {"panel 1"}},
        {kNavColumn, Panel::WorkArea, {"panel 1"}},
        {kPanelTrack, Panel::TrackReplay, {}}, // already shown
        {kPanelRecSearch, Panel::WorkArea, {"panel 2"}},
        {kPanelStatistics, Panel::TrackReplay, {"panel 3"}},
        {kPanelWorkArea, Panel::Statistics, {"panel 0"}},
        {kEventPane, Panel::WorkArea, {"event pane"}},
        {kPopOut, Panel::WorkArea, {"pop out"}},
        {kPopOutBar, Panel::WorkArea, {"pop out"}},
        {kFullScreen, Panel::WorkArea, {"full screen"}},
        {kExit, Panel::WorkArea, {"close"}},
        {kAbout, Panel::WorkArea, {"about"}},
        {kUserLog, Panel::WorkArea, {"user log"}},
        {kLayoutFirst, Panel::WorkArea, {"layout 0"}},
        {kLayoutLast, Panel::WorkArea, {"layout 6"}},
        {kVolume, Panel::WorkArea, {}},
        {kNoAction1, Panel::WorkArea, {}},
        {kNoAction2, Panel::WorkArea, {}},
        // Without a view manager or a dialog the command does nothing.
        {kViewManager, Panel::WorkArea, {}},
        {kAlarmSetup, Panel::WorkArea, {}},
    };
    for (const auto& c : cases) {
        view.panel = c.before;
        view.calls.clear();
        commands.Run(c.command);
        EXPECT_EQ(view.calls, c.calls) << c.command;
    }
}

TEST_F(MainCommandsTest, APanelWithoutItsWindowAndAMissingPreviewAreNotShown)
{
    view.empty = {Panel::TrackReplay, Panel::Statistics};
    view.canPopOut = false;
    for (int command : {kPanelTrack, kNavColumn, kPanelStatistics, kPopOut, kPopOutBar})
        commands.Run(command);
    EXPECT_TRUE(view.calls.empty());
    const CommandUiState state = commands.UiState({});
    EXPECT_FALSE(ValueOf(state.enabled, kPanelTrack));
    EXPECT_TRUE(ValueOf(state.enabled, kPanelRecSearch));
    EXPECT_FALSE(ValueOf(state.enabled, kPanelStatistics));
    EXPECT_FALSE(ValueOf(state.enabled, kPopOut));
    EXPECT_FALSE(ValueOf(state.enabled, kPopOutBar));
}

TEST_F(MainCommandsTest, ADialogRunsOverTheWindowAndNeverTwiceAtOnce)
{
    CFakeDialog settings;
    services.commandDialogs[kSystemSettings] = &settings;
    int nested = 0;
    settings.inside = [&] {
        EXPECT_TRUE(commands.IsDialogRunning(kSystemSettings));
        if (nested++ == 0)
            commands.Run(kSystemSettings); // a second request while it runs
    };
    commands.Run(kSystemSettings);
    ASSERT_EQ(settings.parents.size(), 1u);
    EXPECT_EQ(settings.parents[0], view.parent);
    EXPECT_FALSE(commands.IsDialogRunning(kSystemSettings));
    commands.Run(kSystemSettings);
    EXPECT_EQ(settings.parents.size(), 2u);
    EXPECT_TRUE(view.calls.empty());

    // The view manager's dialog by command id opens too; its paged form
    // goes through the view.
    CFakeDialog viewManager;
    services.commandDialogs[kViewManager] = &viewManager;
    commands.Run(kViewManager);
    EXPECT_EQ(viewManager.parents.size(), 1u);
}

TEST_F(MainCommandsTest, ACommandWithoutItsDialogIsDisabled)
{
    CFakeDialog password, superior;
    services.commandDialogs[kPassword] = &password;
    services.commandDialogs[kSuperiorMessages] = &superior;
    services.commandDialogs[kMapSearch] = nullptr;
    CommandUiState state = commands.UiState({});
    EXPECT_TRUE(ValueOf(state.enabled, kPassword));
    EXPECT_TRUE(ValueOf(state.enabled, kSuperiorMessages));
    for (int command : {kAlarmSetup, kRecordSettings, kSystemSettings, kAlarmShield, kIconLegend, kMapSearch,
                        kKeyMonitoring, kAlarmAck, kAlarmAckButton, kViewManager, kUserLog, kVolume})
        EXPECT_FALSE(ValueOf(state.enabled, command)) << command;
    // The superior-platform messages window's check mark follows it.
    EXPECT_FALSE(ValueOf(state.checked, kSuperiorMessages));
    superior.visible = true;
    state = commands.UiState({});
    EXPECT_TRUE(ValueOf(state.checked, kSuperiorMessages));
}

TEST_F(MainCommandsTest, CheckMarksFollowThePanelAndTheWorkArea)
{
    WorkAreaCommandState area;
    area.hasWorkArea = true;
    area.view = kViewVideoOnly;
    area.navShown = true;
    area.eventPaneShown = true;
    area.layout = 2;
    area.hasPreview = true;
    CommandUiState state = commands.UiState(area);
    EXPECT_TRUE(ValueOf(state.checked, kViewVideoOnly));
    EXPECT_FALSE(ValueOf(state.checked, kViewMapOnly));
    EXPECT_TRUE(ValueOf(state.checked, kNavColumn));
    EXPECT_TRUE(ValueOf(state.checked, kEventPane));
    EXPECT_TRUE(ValueOf(state.checked, kLayoutFirst + 2));
    EXPECT_FALSE(ValueOf(state.checked, kLayoutFirst));
    EXPECT_FALSE(ValueOf(state.checked, kPanelTrack));
    EXPECT_TRUE(ValueOf(state.enabled, kPopOut));

    // A popped-out preview clears the view's mark; another panel clears
    // the navigation column's and marks its own.
    area.poppedOut = true;
    view.panel = Panel::RecordSearch;
    state = commands.UiState(area);
    EXPECT_FALSE(ValueOf(state.checked, kViewVideoOnly));
    EXPECT_TRUE(ValueOf(state.checked, kPopOut));
    EXPECT_FALSE(ValueOf(state.checked, kNavColumn));
    EXPECT_TRUE(ValueOf(state.checked, kPanelRecSearch));

    // Without a work area nothing of it is marked.
    state = commands.UiState(WorkAreaCommandState{});
    for (int command : {kViewMapOnly, kViewVideoOnly, kNavColumn, kEventPane, kPopOut, kLayoutFirst})
        EXPECT_FALSE(ValueOf(state.checked, command)) << command;
}

// The status bar's counts and disk-alarm panes open their dialogs only
// while the window shows the full counts.
TEST_F(MainCommandsTest, TheCountsPanesOpenTheirDialogsOnlyWhenTheWindowShowsTheFullCounts)
{
    CFakeDialog counts, disks;
    services.commandDialogs[kPaneDevCounts] = &counts;
    services.commandDialogs[kPaneDiskAlarm] = &disks;
    commands.Run(kPaneDevCounts);
    commands.Run(kPaneDiskAlarm);
    EXPECT_TRUE(counts.parents.empty());
    EXPECT_TRUE(disks.parents.empty());
    view.countsPanes = true;
    commands.Run(kPaneDevCounts);
    commands.Run(kPaneDiskAlarm);
    EXPECT_EQ(counts.parents.size(), 1u);
    EXPECT_EQ(disks.parents.size(), 1u);
}

// The theme and style commands act on the skin the commands are handed:
// the current theme changes nothing, another style of it is applied,
// another theme starts at its style 0; the check marks follow the skin.
TEST_F(MainCommandsTest, TheThemeCommandsActOnTheSkinTheyAreHanded)
{
    skin.SetTheme(2, 1);
    skin.SetStyle(1, true);
    commands.Run(kThemeCommands[2]);
    EXPECT_EQ(skin.GetTheme(), 2);
    EXPECT_EQ(skin.GetStyle(), 1);
    EXPECT_FALSE(skin.IsRestartRequested());
    commands.Run(StyleCommandsOfTheme(2)[2]);
    EXPECT_EQ(skin.GetStyle(), 2);
    EXPECT_TRUE(skin.IsRestartRequested()) << "a loaded skin is never changed in place";
    CommandUiState state = commands.UiState({});
    EXPECT_EQ(state.colourTheme, 2);
    EXPECT_TRUE(ValueOf(state.checked, kThemeCommands[2]));
    EXPECT_TRUE(ValueOf(state.checked, StyleCommandsOfTheme(2)[2]));
    EXPECT_FALSE(ValueOf(state.checked, StyleCommandsOfTheme(2)[1]));

    commands.Run(kThemeCommands[3]);
    EXPECT_EQ(skin.GetTheme(), 3);
    EXPECT_EQ(skin.GetStyle(), 0);
    state = commands.UiState({});
    EXPECT_EQ(state.colourTheme, 3);
    EXPECT_TRUE(ValueOf(state.checked, kThemeCommands[3]));
    EXPECT_FALSE(ValueOf(state.checked, kThemeCommands[2]));
}

} // namespace
