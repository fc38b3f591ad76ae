// The work area's layout as a pure function, its splitter moves and ranges,
// the views and pop-out as a state table, the command-bar tables, the
// window title and the hosts writer.
#include "client/core/CUIConfig.h"
#include "client/mainwindow/CWorkAreaLayout.h"
#include "client/mainwindow/HostEntries.h"
#include "client/mainwindow/MainCommandTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

namespace {

// A client rectangle at the origin with the given layout; the other fields keep their defaults.
// The tests below rely on those defaults: event pane on, panel 0, not full screen and the
// navigation edge at 232.
WorkAreaInput Input(int width, int height, int layout = 0)
{
    WorkAreaInput in;
    in.client = QRect(0, 0, width, height);
    in.layout = layout;
    return in;
}

TEST(WorkAreaLayout, ColumnsEventPaneAndSplitters)
{
    // The expected numbers follow from one another: 1000 - 284 - 5 puts the right splitter at 711,
    // and 711 - 237 leaves 474 for the centre.
    const WorkAreaGeometry g = ComputeWorkAreaLayout(Input(1000, 872));
    // Navigation column to the edge 232, its splitter at 232, centre from 237.
    EXPECT_EQ(QRect(0, 0, 232, 872), g.nav.rect);
    EXPECT_EQ(QRect(232, 0, 5, 872), g.navSplitter.rect);
    // Right column max(284, (1000 - 237) / 4) = 284.
    EXPECT_EQ(QRect(716, 0, 284, 872), g.right.rect);
    EXPECT_EQ(QRect(711, 0, 5, 872), g.rightSplitter.rect);
    // Height 872: event pane 200, its splitter 5 above it.
    EXPECT_EQ(200, WorkAreaEventPaneHeight(872));
    // The event pane and its splitter span only the centre column, while the navigation and right
    // columns run the full height. From the bottom up: 872 - 200 = 672 is the pane's top, 667 the
    // splitter's, and the centre gets the 667 px above.
    EXPECT_EQ(QRect(237, 672, 474, 200), g.event.rect);
    EXPECT_EQ(QRect(237, 667, 474, 5), g.bottomSplitter.rect);
    EXPECT_EQ(QRect(237, 0, 474, 667), g.centre.rect);
    for (const WorkAreaItem* item :
         {&g.nav, &g.navSplitter, &g.centre, &g.right, &g.rightSplitter, &g.event, &g.bottomSplitter})
        EXPECT_TRUE(item->visible);
    // A wide client: a quarter of the rest.
    EXPECT_EQ((2000 - 237) / 4, ComputeWorkAreaLayout(Input(2000, 872)).right.rect.width());
}

TEST(WorkAreaLayout, LayoutsFullScreenAndTheEventFlag)
{
    // Layout 3: only the centre above the event pane, only the bottom splitter.
    WorkAreaGeometry g = ComputeWorkAreaLayout(Input(1000, 872, 3));
    EXPECT_FALSE(g.nav.visible);
    EXPECT_FALSE(g.navSplitter.visible);
    EXPECT_FALSE(g.right.visible);
    EXPECT_FALSE(g.rightSplitter.visible);
    EXPECT_TRUE(g.bottomSplitter.visible);
    // With both columns gone the centre starts at 0 and takes the whole width, but still gives up
    // 205 px of height to the event pane and its splitter.
    EXPECT_EQ(QRect(0, 0, 1000, 667), g.centre.rect);
    // Layout 2: right column only.
    g = ComputeWorkAreaLayout(Input(1000, 872, 2));
    EXPECT_FALSE(g.nav.visible);
    // 1000 - 284 - 5 = 711 px wide, starting at 0 because no navigation column stands before it.
    EXPECT_EQ(QRect(0, 0, 711, 667), g.centre.rect);
    // Full screen: the centre fills everything, no splitter.
    WorkAreaInput in = Input(1000, 872);
    in.fullScreen = true;
    g = ComputeWorkAreaLayout(in);
    EXPECT_EQ(QRect(0, 0, 1000, 872), g.centre.rect);
    for (const WorkAreaItem* item : {&g.nav, &g.navSplitter, &g.right, &g.rightSplitter, &g.event, &g.bottomSplitter})
        EXPECT_FALSE(item->visible);
    // Event flag off on panel 0: the centre reaches the bottom.
    in = Input(1000, 872, 1);
    in.eventPane = false;
    g = ComputeWorkAreaLayout(in);
    EXPECT_FALSE(g.event.visible);
    EXPECT_EQ(872, g.centre.rect.height());
    // Another panel holds the event pane: it stays where it is, the centre
    // still leaves its room.
    in.eventPane = true;
    in.panelZero = false;
    g = ComputeWorkAreaLayout(in);
    // placed is apart from visible: here the layout gives the pane no position of its own, yet 872
    // - 200 - 5 = 667 is still what remains for the centre.
    EXPECT_FALSE(g.event.placed);
    EXPECT_EQ(667, g.centre.rect.height());
    // A tiny client never gives negative sizes.
    g = ComputeWorkAreaLayout(Input(10, 10));
    // The navigation edge and the right column's minimum are each far wider than 10 px, so plain
    // subtraction would go below zero.
    for (const WorkAreaItem* item : {&g.nav, &g.centre, &g.right, &g.event}) {
        EXPECT_GE(item->rect.width(), 0);
        EXPECT_GE(item->rect.height(), 0);
    }
    EXPECT_EQ(0, WorkAreaEventPaneHeight(20));
}

TEST(WorkAreaLayout, StoredLayoutsOutsideTheTableReadAsZero)
{
    // Layouts 0 to 3 exist, so 4 is the first value past the end; a negative one falls back to 0
    // as well.
    const struct {
        int stored, expected;
    } cases[] = {{0, 0}, {3, 3}, {4, 0}, {9, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, SanitizeWorkAreaLayout(c.stored)) << c.stored;
    // The lookup guards itself too: an index of 9 gives the row of layout 0, which has both
    // columns, so a caller need not sanitize first.
    EXPECT_TRUE(WorkAreaLayoutAt(9).nav);
    EXPECT_TRUE(WorkAreaLayoutAt(9).right);
}

TEST(WorkAreaLayout, SplitterMovesAndRanges)
{
    WorkAreaGeometry g = ComputeWorkAreaLayout(Input(1000, 872));
    // For each splitter, before is how far it may go left or up and after how far right or down.
    // The navigation column and the event pane keep at least 20 px, the centre and the right
    // column 200.
    WorkAreaRanges r = ComputeSplitterRanges(g);
    EXPECT_EQ(212, r.nav.before);    // container 232 - 20
    EXPECT_EQ(274, r.nav.after);     // centre 474 - 200
    EXPECT_EQ(467, r.bottom.before); // centre 667 - 200
    EXPECT_EQ(180, r.bottom.after);  // event 200 - 20
    EXPECT_EQ(274, r.right.before);
    EXPECT_EQ(84, r.right.after); // right 284 - 200

    int navEdge = 232;
    // The moves below build on one another in the same geometry, so their order matters. A move of
    // -100 lifts the splitter from 667 to 567, and the event pane grows from 200 to 300 with its
    // top at 572.
    ApplySplitterMove(&g, &navEdge, WorkAreaSplitter::Bottom, -100);
    EXPECT_EQ(567, g.centre.rect.height());
    EXPECT_EQ(QRect(237, 572, 474, 300), g.event.rect);
    // The centre and the event pane share a column, so both widen from 474 to 524 while the right
    // column shrinks from 284 to 234.
    ApplySplitterMove(&g, &navEdge, WorkAreaSplitter::Right, 50);
    EXPECT_EQ(524, g.centre.rect.width());
    EXPECT_EQ(524, g.event.rect.width());
    EXPECT_EQ(QRect(766, 0, 234, 872), g.right.rect);
    // The edge is passed by pointer because the move changes it along with the geometry: 232 + 40
    // = 272. The centre starts 5 px further on and loses 40 px of width, but keeps the height of
    // 567 from the bottom move.
    ApplySplitterMove(&g, &navEdge, WorkAreaSplitter::Nav, 40);
    EXPECT_EQ(272, navEdge);
    EXPECT_EQ(272, g.nav.rect.width());
    EXPECT_EQ(QRect(277, 0, 484, 567), g.centre.rect);
    EXPECT_EQ(277, g.event.rect.left());
    // Left plus width is used because QRect::right() is one less than that sum. 277 + 484 = 761 is
    // where the right splitter now starts, so that edge did not move.
    EXPECT_EQ(761, g.event.rect.left() + g.event.rect.width());
    // A move past a window's size leaves it empty, never negative.
    ApplySplitterMove(&g, &navEdge, WorkAreaSplitter::Right, -5000);
    // The move itself does not hold to the ranges: those would have stopped the centre at 200 px,
    // while here it goes down to 0. Keeping a drag within them is up to the caller.
    EXPECT_EQ(0, g.centre.rect.width());
    r = ComputeSplitterRanges(g);
    // 0 - 200 is cut to 0, so a centre already below its minimum allows no further move that way.
    EXPECT_EQ(0, r.right.before);
}

TEST(NavPaneLayout, ExpandedAndCollapsedCamera)
{
    // The pages get 870 - 250 - 78 - 30 = 512 px and end at 542. The camera pane takes 320 px, 70
    // more than the height passed in, and starts at 550, so 8 px lie between them with the
    // splitter inside.
    NavPaneGeometry g = ComputeNavPaneLayout(QRect(0, 0, 230, 870), 30, true, 250);
    EXPECT_EQ(QRect(0, 30, 230, 870 - 250 - 78 - 30), g.pages);
    EXPECT_EQ(870 - 250 - 77, g.splitter.top());
    EXPECT_TRUE(g.splitterVisible);
    EXPECT_EQ(QRect(0, 870 - 320, 230, 320), g.camera);
    EXPECT_EQ(g.pages.height(), g.range.before);
    EXPECT_EQ(320, g.range.after);
    // Collapsed, the camera pane is a bar of 26 px at the bottom, whatever height is passed. The
    // pages end at 836, which leaves the same 8 px above the bar at 844.
    g = ComputeNavPaneLayout(QRect(0, 0, 230, 870), 30, false, 250);
    EXPECT_FALSE(g.splitterVisible);
    EXPECT_EQ(QRect(0, 844, 230, 26), g.camera);
    EXPECT_EQ(870 - 30 - 34, g.pages.height());
    // 100 - 250 - 78 - 30 is negative, so the height of the pages is cut to 0.
    g = ComputeNavPaneLayout(QRect(0, 0, 100, 100), 30, true, 250);
    EXPECT_EQ(0, g.pages.height());
}

// The host's calls as letters: L lay out, P pop out, D dock back, M map.
class RecordingWorkAreaHost : public IWorkAreaHost {
public:
    // Keeps only the pointer, so the string must outlive the host. Letters are appended, which
    // records the order of the calls as well as their number.
    explicit RecordingWorkAreaHost(std::string* calls) : m_calls(calls) {}
    void RecalcLayout() override { *m_calls += "L"; }
    void PopOutPreview() override { *m_calls += "P"; }
    void DockPreviewBack() override { *m_calls += "D"; }
    void ShowMapPane() override { *m_calls += "M"; }

private:
    std::string* m_calls;
};

// The views and pop-out as a state table: each step's state and the host
// calls it made.
TEST(WorkAreaState, ViewsAndPopOut)
{
    CWorkAreaState state;
    std::string calls;
    RecordingWorkAreaHost host(&calls);
    state.SetHost(&host);
    // Each row starts from the state the row before left, so a row added or moved changes what the
    // later ones expect. SetLayout returns the layout held before, as 0 when 3 is set; for 4,
    // outside the table, it returns 4 and changes nothing. Popping out from layout 0 moves to
    // layout 1 with the map as main, and docking back restores 0.
    const struct {
        const char* step;
        std::function<void()> run;
        int layout;
        bool mapIsMain;
        bool poppedOut;
        int view;
        const char* calls;
    } steps[] = {
        {"start", [] {}, 0, true, false, CWorkAreaState::kViewMapVideo, ""},
        {"map only", [&] { state.ShowMapOnly(); }, 1, true, false, CWorkAreaState::kViewMapOnly, "MLL"},
        {"video only", [&] { state.ShowVideoOnly(); }, 1, false, false, CWorkAreaState::kViewVideoOnly, "L"},
        {"video and map", [&] { state.ShowVideoMap(); }, 0, false, false, CWorkAreaState::kViewVideoMap, "L"},
        {"map and video", [&] { state.ShowMapVideo(); }, 0, true, false, CWorkAreaState::kViewMapVideo, "L"},
        {"pop out", [&] { state.TogglePreviewPopOut(); }, 1, true, true, CWorkAreaState::kViewMapOnly, "MLLP"},
        {"dock back", [&] { state.TogglePreviewPopOut(); }, 0, true, false, CWorkAreaState::kViewMapVideo, "DL"},
        {"layout 4", [&] { EXPECT_EQ(4, state.SetLayout(4)); }, 0, true, false, CWorkAreaState::kViewMapVideo, ""},
        {"layout 3", [&] { EXPECT_EQ(0, state.SetLayout(3)); }, 3, true, false, CWorkAreaState::kViewMapOnly, "L"},
        {"layout 3 again", [&] { EXPECT_EQ(3, state.SetLayout(3)); }, 3, true, false, CWorkAreaState::kViewMapOnly, ""},
        {"video only, no nav", [&] { state.ShowVideoOnly(); }, 3, false, false, CWorkAreaState::kViewVideoOnly, "L"},
        {"pop out from video", [&] { state.TogglePreviewPopOut(); }, 3, true, true, CWorkAreaState::kViewMapOnly, "LP"},
        {"video only docks", [&] { state.ShowVideoOnly(); }, 3, false, false, CWorkAreaState::kViewVideoOnly, "DL"},
    };
    for (const auto& s : steps) {
        // Emptied before the step, so the letters compared below are that step's alone.
        calls.clear();
        s.run();
        EXPECT_EQ(s.layout, state.m_layout) << s.step;
        EXPECT_EQ(s.mapIsMain, state.m_mapIsMain) << s.step;
        EXPECT_EQ(s.poppedOut, state.m_poppedOut) << s.step;
        EXPECT_EQ(s.view, state.CurrentView()) << s.step;
        EXPECT_EQ(s.calls, calls) << s.step;
    }
    // The last row left the video as the main view, so the preview shows even though layout 3 has
    // no right column. Map only then hides it and does not bring the navigation column back.
    EXPECT_TRUE(state.IsPreviewVisible());
    state.ShowMapOnly();
    EXPECT_FALSE(state.IsPreviewVisible());
    EXPECT_FALSE(state.IsNavShown());
}

TEST(CommandTables, VisibilityOverTheSwitches)
{
    CUIConfig config;
    // Lists the hidden commands of one bar in table order, skipping controls without a command.
    // The configuration is captured by reference, so a switch changed later counts in the next
    // call.
    auto hiddenCommands = [&](int bar) {
        std::vector<int> hidden;
        for (const ToolbarSpec& spec : MainToolbars()) {
            if (spec.id != bar)
                continue;
            for (const ToolbarControl& c : spec.controls) {
                if (c.command && IsHiddenBy(c.hide, config))
                    hidden.push_back(c.command);
            }
        }
        return hidden;
    };
    EXPECT_EQ(std::vector<int>(), hiddenCommands(224));
    EXPECT_EQ((std::vector<int>{cmd::kAlarmBell, cmd::kAlarmAck, cmd::kViewManager}), hiddenCommands(151));
    config.map_hide_all = 1;
    EXPECT_EQ((std::vector<int>{cmd::kViewMapOnly, cmd::kViewMapVideo, cmd::kViewVideoMap, cmd::kPanelTrack}),
              hiddenCommands(224));
    EXPECT_EQ((std::vector<int>{cmd::kPopOutBar}), hiddenCommands(147));

    // Popups are taken by position, so the caption check catches a reordered table before the
    // items are looked at.
    const MenuPopupSpec& view = MainMenuPopups()[1];
    EXPECT_EQ(33003, view.caption);
    auto viewHidden = [&](int command) {
        for (const MenuItemSpec& item : view.items) {
            if (item.command == command)
                return IsHiddenBy(item.hide, config);
        }
        // A command missing from the menu fails the test here; the false returned alone would
        // satisfy the checks that expect a visible item.
        ADD_FAILURE() << command;
        return false;
    };
    EXPECT_TRUE(viewHidden(cmd::kSuperiorMessages));
    EXPECT_TRUE(viewHidden(cmd::kKeyMonitoring));
    EXPECT_TRUE(viewHidden(cmd::kMapSearch));
    config.UI_JT809 = 1;
    config.position_focus_support = 1;
    config.map_search_vehicle_support = 1;
    EXPECT_FALSE(viewHidden(cmd::kSuperiorMessages));
    EXPECT_FALSE(viewHidden(cmd::kKeyMonitoring));
    EXPECT_FALSE(viewHidden(cmd::kMapSearch));
    // map_hide_all is still 1 from above and hides the view command in the menu as it does on the
    // bar.
    EXPECT_TRUE(viewHidden(cmd::kViewMapOnly));

    // The view manager's only way in is the Settings menu.
    const MenuPopupSpec& settings = MainMenuPopups()[2];
    EXPECT_EQ(33008, settings.caption);
    EXPECT_EQ(cmd::kViewManager, settings.items[0].command);
    EXPECT_FALSE(IsHiddenBy(settings.items[0].hide, config));
}

TEST(CommandTables, StylesThemesAndTitle)
{
    EXPECT_EQ(ButtonStyle::CaptionOnly, ToolbarButtonStyle(cmd::kThemeDefault));
    EXPECT_EQ(ButtonStyle::IconAndCaption, ToolbarButtonStyle(cmd::kEventPane));
    EXPECT_EQ(ButtonStyle::Default, ToolbarButtonStyle(cmd::kSystemSettings));
    EXPECT_EQ(2, ThemeOfCommand(cmd::kThemeVista));
    EXPECT_EQ(-1, ThemeOfCommand(cmd::kStyleVistaFirst));
    // StyleOfCommand returns the style's index within its theme and writes the theme through the
    // pointer: the Office command at offset 3 is style 3 of theme 3. The pointer may be left out,
    // as below for a command that is no style.
    int theme = -1;
    EXPECT_EQ(3, StyleOfCommand(cmd::kStyleOfficeFirst + 3, &theme));
    EXPECT_EQ(3, theme);
    EXPECT_EQ(0, StyleOfCommand(cmd::kStyleXP, &theme));
    EXPECT_EQ(1, theme);
    EXPECT_EQ(-1, StyleOfCommand(cmd::kViewMapOnly));
    EXPECT_EQ(4u, StyleCommandsOfTheme(2).size());
    EXPECT_FALSE(StyleName(3, 3, true).empty());
    // The second argument stands in only when the first is empty, as the next line shows.
    EXPECT_EQ("Karvela ---- admin[10.0.0.1]", MakeWindowTitle("Karvela", "T10005", "admin", "10.0.0.1"));
    EXPECT_EQ("T10005 ---- admin[srv]", MakeWindowTitle("", "T10005", "admin", "srv"));
}

std::string ReadAll(const QString& path)
{
    QFile file(path);
    // A marker instead of an empty string, so that a missing file cannot pass for an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

void WriteAll(const QString& path, const std::string& text)
{
    QFile file(path);
    // ASSERT needs a function returning void, and a failure leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

TEST(HostEntries, AppendsMissingNamesOnceAndKeepsABackup)
{
    // The directory and all in it are deleted at the end of the test; the path is passed in, so
    // the system's own hosts file stays out of it.
    QTemporaryDir dir;
    const QString hosts = dir.path() + "/hosts";
    const std::string original = "127.0.0.1\tlocalhost\n";
    WriteAll(hosts, original);
    EXPECT_EQ(HostEntriesResult::Appended, WriteHostEntries(hosts.toStdString()));
    // Each entry is written with a line break before and after it, hence the blank lines after
    // text that already ends in one.
    EXPECT_EQ(original + "\n192.0.2.10\tmaps.example.com\n\n192.0.2.11\t\tmaps-static.example.com\n", ReadAll(hosts));
    EXPECT_EQ(original, ReadAll(hosts + ".bak"));
    // Both names present: unchanged, the backup still made.
    const std::string full = ReadAll(hosts);
    EXPECT_EQ(HostEntriesResult::Unchanged, WriteHostEntries(hosts.toStdString()));
    EXPECT_EQ(full, ReadAll(hosts));
    // The backup is written anew on each run: it now holds the full text, no longer the original.
    EXPECT_EQ(full, ReadAll(hosts + ".bak"));
    // One present: only the other appended.
    WriteAll(hosts, "192.0.2.10 maps.example.com");
    EXPECT_EQ(HostEntriesResult::Appended, WriteHostEntries(hosts.toStdString()));
    // The text written above has no line break at its end, so the one before the entry keeps it
    // off the last line. The name after a blank instead of a tab still counts as present.
    EXPECT_EQ("192.0.2.10 maps.example.com\n192.0.2.11\t\tmaps-static.example.com\n", ReadAll(hosts));
    // Read-only or missing: untouched.
    WriteAll(hosts, original);
    // Must come after WriteAll, which needs to write the file. The test has to run as an ordinary
    // user, since root may write despite mode 0444.
    ASSERT_EQ(0, chmod(hosts.toLocal8Bit().constData(), 0444));
    EXPECT_EQ(HostEntriesResult::NotOpened, WriteHostEntries(hosts.toStdString()));
    EXPECT_EQ(original, ReadAll(hosts));
    EXPECT_EQ(HostEntriesResult::NotOpened, WriteHostEntries((dir.path() + "/none").toStdString()));
    EXPECT_FALSE(QFile::exists(dir.path() + "/none.bak"));
}

} // namespace
