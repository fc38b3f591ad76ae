// The work area inside the main window without a server: CLIENT_LAYOUT read
// and saved, the views, layouts, pop-out and full screen through the
// commands, the command bars' texts in both languages, the commands against
// recording dialogs, the theme rules, the about box, and screenshots.
#include "base/TickClock.h"
#include "client/controls/CCxToolbar.h"
#include "client/controls/CPPToolTip.h"
#include "client/controls/CSplitterControl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/mainwindow/CAboutDlg.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CDlgPaneChannelGroup.h"
#include "client/mainwindow/CDlgPaneNav.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/MainCommandIds.h"
#include "client/tests/ServiceFakes.h"
#include "client/treepane/CDlgPaneDev.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The skin as the application object asks it: loads and closes, in order;
// the main window is not told.
class RecordingSkinHost : public ISkinHost {
public:
    // The list belongs to the caller and has to outlive this host.
    explicit RecordingSkinHost(std::vector<std::string>* calls) : m_calls(calls) {}
    bool LoadSkin(const std::string&, const std::string& file) override
    {
        // Only the file is recorded, and the load is reported as successful.
        m_calls->push_back("load " + file);
        return true;
    }
    void TellMainWindow(int) override {}
    void CloseMainWindow() override { m_calls->push_back("close"); }

private:
    std::vector<std::string>* m_calls;
};

// The label is a member, not a heap object, yet the main window makes it a child of its own while
// docked. It has to be without a parent again before the window is destroyed, or Qt would delete
// it as a child.
class MapWithWindow : public FakeMap {
public:
    QLabel label{"map"};
    QWidget* Window() override { return &label; }
};

class PreviewWithWindow : public FakePreview {
public:
    QLabel label{"video"};
    // Holds the modes in the order they came; the tests look at the last one.
    std::vector<int> stripModes;
    int relayouts = 0;
    QWidget* Window() override { return &label; }
    void SetStripModeAll(int strip) override { stripModes.push_back(strip); }
    void RelayoutPages() override { ++relayouts; }
};

class EventsWithWindow : public FakeEventPane {
public:
    QLabel label{"events"};
    // Null means that no alarm is waiting. Only the pointer itself counts, so a test may point it
    // at any object.
    const void* firstAlarm = nullptr;
    QWidget* Window() override { return &label; }
    const void* GetFirstAlarm() override { return firstAlarm; }
};

// Stands in for two kinds of dialog. For a modal one the tests count the runs; for a toggle window
// they use the visibility, which flips with each run, so two runs end where they began.
class RecordingDialog : public ICommandDialog {
public:
    int runs = 0;
    bool visible = false;
    std::function<void()> during; // runs inside the dialog (a nested request)
    void Run(QWidget*) override
    {
        // Counted before the nested request is made, so a second opening that got through would
        // show up in the count.
        ++runs;
        visible = !visible;
        if (during)
            during();
    }
    bool IsVisible() override { return visible; }
};

// The [CLIENT_LAYOUT] section of the per-login settings file, as bytes.
std::string LayoutSection()
{
    QFile file(QString::fromStdString(theApp.GetUserDataPath()) + "ZuqClient.ini");
    // The failures return marks of their own, so a failed comparison tells a missing file from a
    // missing section.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray all = file.readAll();
    const int start = all.indexOf("[CLIENT_LAYOUT]");
    if (start < 0)
        return "<no section>";
    // The section ends where the next line opens with a bracket. The 2 keeps the line end of its
    // last entry: with the section at 10 and the next line end at 60, 52 bytes are taken, up to
    // and including byte 61. A last section runs to the end of the file.
    const int end = all.indexOf("\r\n[", start);
    return all.mid(start, end < 0 ? -1 : end + 2 - start).toStdString();
}

// The tests share one data folder and the process-wide application object, so a saved layout or
// language outlives the test that set it. Tests that depend on either set it before Start. The
// window itself is made anew by Start and is destroyed in TearDown at the latest.
class WorkAreaWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // Has to be set before the data folder is initialised, so that the settings written by the
        // tests land in the temporary folder and not in the user's own.
        qputenv("XDG_DATA_HOME", s_dir->path().toUtf8());
        ASSERT_TRUE(theApp.InitDataFolder());
        theApp.SetLoginParams("127.0.0.1", 6605, "zuq", "admin", "123456");
        ASSERT_TRUE(theApp.EnterUserDataFolder("admin", "127.0.0.1"));
    }
    static void TearDownTestSuite()
    {
        CVMgrDevice::ReleaseInstance();
        theApp.ReleaseLanguage();
        theApp.SetSkinHost(nullptr);
        // Removes the folder from the disk too, so it comes last.
        delete s_dir;
    }
    void UseLanguage(const char* name)
    {
        // The name is saved first, because the folder asked for on the next line depends on it.
        theApp.SaveLanguageName(name);
        theApp.LoadLanguage(theApp.GetLanguageFolder());
    }
    // Services that a test has put in place beforehand are kept when the matching flag is false,
    // so a test can bring its own preview with Start(false). With the flag true they are
    // overwritten.
    void Start(bool withPanes = true, bool withDialogs = true)
    {
        if (withPanes) {
            m_services.map = &m_map;
            m_services.preview = &m_preview;
            m_services.eventPane = &m_events;
            m_services.alarmList = &m_events;
            m_services.monitorList = &m_events;
        }
        for (int command : {cmd::kAlarmSetup, cmd::kSystemSettings, cmd::kAlarmShield, cmd::kPassword, cmd::kIconLegend,
                            cmd::kAlarmAck, cmd::kSuperiorMessages, cmd::kPaneDevCounts}) {
            // The entries of a std::map do not move when others are added, so the addresses handed
            // out here stay valid through the loop and the test.
            if (withDialogs)
                m_services.commandDialogs[command] = &m_dialogs[command];
        }
        m_dlg.Make(CClientModel::Process(), m_services);
        m_dlg.Start();
        // A fixed size keeps the geometry and the screenshots alike from run to run.
        m_dlg->resize(1280, 960);
        m_dlg->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Closed here and not left to the destructor, so the settings below are put back only once
        // no window reads them.
        m_dlg.reset();
        theUIConfig.map_hide_all = 0;
        theUIConfig.UI_DispStatusBarDevCounts = 0;
    }
    CDlgMain* Main() const { return m_dlg->GetDlgMain(); }
    void Shot(const QString& name, QWidget* widget = nullptr)
    {
        const QString folder = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        // Lets pending layout and paint work finish, or the picture would show the state before
        // the last command.
        QApplication::processEvents();
        (widget ? widget : m_dlg.get())->grab().save(folder + "/workarea_" + name + ".png");
    }

    static QTemporaryDir* s_dir;
    CMainServices m_services;
    MapWithWindow m_map;
    PreviewWithWindow m_preview;
    EventsWithWindow m_events;
    std::map<int, RecordingDialog> m_dialogs;
    CMainWindowOwner m_dlg;
};

QTemporaryDir* WorkAreaWindow::s_dir = nullptr;

TEST_F(WorkAreaWindow, LayoutIsReadAtStartAndSavedAtTheEnd)
{
    UseLanguage("english");
    // The values stand in the order of the saved keys: Layout, MainMap, VIEWMODE, EXPANEPANECAM.
    // Here that is a layout out of range, the video as the main window and a collapsed camera
    // pane.
    theApp.SaveClientLayout(9, 0, 1, 0);
    Start();
    EXPECT_EQ(0, Main()->GetLayout()); // 9 reads as 0
    EXPECT_FALSE(Main()->IsMapMain());
    EXPECT_EQ(&m_preview.label, Main()->GetPreviewWindow());
    // The camera pane starts collapsed: a 26-px strip, no camera splitter.
    CDlgPaneNav* nav = m_dlg->GetPaneNav();
    ASSERT_NE(nullptr, nav);
    EXPECT_FALSE(nav->IsCamPaneExpanded());
    // The height to return to is remembered while the pane is collapsed; the height on the screen
    // is the 26 px checked next.
    EXPECT_EQ(CDlgPaneNav::kInitialCameraHeight, nav->GetCameraHeight());
    EXPECT_EQ(26, nav->GetCameraPane()->height());
    EXPECT_FALSE(nav->GetCamSplitter()->isVisible());
    // Expanding the pane is what makes EXPANEPANECAM 1 in the section checked at the end.
    nav->ToggleCamPane();
    EXPECT_TRUE(nav->GetCamSplitter()->isVisible());

    m_dlg->OnCommand(cmd::kLayoutFirst + 2); // layout 2
    EXPECT_EQ(2, Main()->GetLayout());
    m_dlg->OnCommand(cmd::kLayoutFirst + 4); // layout 4: past the table, nothing changes
    EXPECT_EQ(2, Main()->GetLayout());
    EXPECT_TRUE(m_dlg->GetCommandAction(cmd::kLayoutFirst + 2)->isChecked());
    m_dlg->OnCommand(cmd::kViewMapOnly); // map only keeps the navigation flag: layout 3
    EXPECT_EQ(3, Main()->GetLayout());
    // The section is read only after the window has shut down, as that is when the layout is
    // saved.
    m_dlg.ShutDown();
    // Each value differs from what was saved at the top: the view command gave layout 3, the map
    // as main window and view mode 3, and the toggle gave the expanded pane.
    EXPECT_EQ("[CLIENT_LAYOUT]\r\nLayout=3\r\nMainMap=1\r\nVIEWMODE=3\r\nEXPANEPANECAM=1\r\n", LayoutSection());
}

TEST_F(WorkAreaWindow, ViewsPopOutAndFullScreen)
{
    UseLanguage("english");
    // Layout 0 with the map as the main window, view mode 1 and the camera pane expanded.
    theApp.SaveClientLayout(0, 1, 1, 1);
    Start();
    CDlgMain* main = Main();
    // Kept for the event pane check further down, where the map has to take up this whole height.
    const QRect client = main->rect();
    // Map and video: the map in the centre, the video on the right.
    EXPECT_EQ(m_dlg->GetCommandAction(cmd::kViewMapVideo)->isChecked(), true);
    EXPECT_EQ(main, m_map.label.parentWidget());
    EXPECT_EQ(main->Geometry().centre.rect, m_map.label.geometry());
    EXPECT_EQ(main->Geometry().right.rect, m_preview.label.geometry());
    // The strip mode follows the place of the video: 1 in the right-hand window, 0 once it stands
    // in the centre.
    EXPECT_EQ(1, m_preview.stripModes.back());
    Shot("english_map_video");

    m_dlg->OnCommand(cmd::kViewVideoOnly); // video only
    EXPECT_TRUE(m_dlg->GetCommandAction(cmd::kViewVideoOnly)->isChecked());
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kViewMapVideo)->isChecked());
    EXPECT_EQ(main->Geometry().centre.rect, m_preview.label.geometry());
    EXPECT_FALSE(m_map.label.isVisible());
    EXPECT_EQ(0, m_preview.stripModes.back());
    Shot("english_video");
    m_dlg->OnCommand(cmd::kViewVideoMap); // video and map
    EXPECT_TRUE(m_map.label.isVisible());
    EXPECT_EQ(main->Geometry().right.rect, m_map.label.geometry());
    Shot("english_video_map");
    m_dlg->OnCommand(cmd::kViewMapOnly);
    Shot("english_map");

    // Pop-out: map only, the preview in its own window; docking back gives
    // map and video.
    m_dlg->OnCommand(cmd::kPopOutBar);
    EXPECT_TRUE(main->IsPreviewPoppedOut());
    EXPECT_TRUE(m_dlg->GetCommandAction(cmd::kPopOut)->isChecked());
    EXPECT_EQ(main->GetViewPop(), m_preview.label.parentWidget());
    EXPECT_TRUE(main->GetViewPop()->isVisible());
    EXPECT_EQ(QString::fromStdString(GetLangText(10007)), main->GetViewPop()->windowTitle());
    // Both sides are below the minimum, so both are raised: 500 to 640 and 300 to 480.
    main->GetViewPop()->resize(500, 300);
    EXPECT_EQ(QSize(640, 480), main->GetViewPop()->size()) << "the pop-out window's least size";
    EXPECT_EQ(cmd::kViewMapOnly, main->GetCurrentView());
    // Going through the four views asked for no new page layout; the pop-out asked for one.
    EXPECT_EQ(1, m_preview.relayouts);
    // The key goes to the pop-out window, not to the main window, where Escape ends full screen
    // instead.
    QTest::keyClick(main->GetViewPop(), Qt::Key_Escape);
    EXPECT_FALSE(main->IsPreviewPoppedOut());
    EXPECT_EQ(main, m_preview.label.parentWidget());
    EXPECT_EQ(cmd::kViewMapVideo, main->GetCurrentView());
    EXPECT_TRUE(m_preview.label.isVisible());
    // While logging out the pop-out window keeps the preview when closed,
    // and stays in sight; Escape still takes the preview back.
    m_dlg->OnCommand(cmd::kPopOut);
    // Set directly, to test the closing alone without going through a logout.
    main->m_bLogout = 1;
    main->GetViewPop()->close();
    EXPECT_TRUE(main->IsPreviewPoppedOut());
    EXPECT_TRUE(main->GetViewPop()->isVisible());
    QTest::keyClick(main->GetViewPop(), Qt::Key_Escape);
    EXPECT_FALSE(main->IsPreviewPoppedOut());
    main->m_bLogout = 0;
    // The flag is cleared by now, so closing does what Escape does. Popping out again first is
    // needed, as Escape has just docked the preview.
    m_dlg->OnCommand(cmd::kPopOut);
    main->GetViewPop()->close();
    EXPECT_FALSE(main->IsPreviewPoppedOut()) << "closed, the window gives the preview back";

    // The event pane flag.
    m_dlg->OnCommand(cmd::kEventPane);
    EXPECT_FALSE(main->IsEventPaneShown());
    EXPECT_FALSE(m_events.label.isVisible());
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kEventPane)->isChecked());
    // With the event pane gone the map takes the full height of the work area.
    EXPECT_EQ(client.height(), m_map.label.height());
    m_dlg->OnCommand(cmd::kEventPane);
    EXPECT_TRUE(m_events.label.isVisible());

    // Full screen: no bars, the centre fills the work area, no splitter.
    m_dlg->OnCommand(cmd::kFullScreen);
    // The change of window state brings resize and show events with it; they have to be handled
    // before the geometry is compared.
    QApplication::processEvents();
    EXPECT_TRUE(m_dlg->IsFullScreenMode());
    EXPECT_FALSE(m_dlg->menuBar()->isVisible());
    // Toolbar 224 is the one that carries the view buttons.
    EXPECT_FALSE(m_dlg->GetToolBarById(224)->isVisible());
    // Docking back left the view at map and video, so the window in the centre is the map.
    EXPECT_EQ(main->rect(), m_map.label.geometry());
    // A splitter left visible would lie over the centre window and could still be dragged.
    for (auto which : {WorkAreaSplitter::Nav, WorkAreaSplitter::Right, WorkAreaSplitter::Bottom})
        EXPECT_FALSE(main->GetSplitter(which)->isVisible());
    EXPECT_FALSE(m_dlg->GetDlgControl()->isVisible());
    Shot("english_full_screen");
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(m_dlg->IsFullScreenMode());
    EXPECT_TRUE(m_dlg->GetToolBarById(224)->isVisible());
    EXPECT_TRUE(m_dlg->GetDlgControl()->isVisible());
}

TEST_F(WorkAreaWindow, ClosingWhilePoppedOutHandsThePreviewBack)
{
    UseLanguage("english");
    Start();
    m_dlg->OnCommand(cmd::kPopOut);
    ASSERT_TRUE(Main()->IsPreviewPoppedOut());
    // The pop-out window is still open here, so the shutdown has to take the preview out of it
    // first.
    m_dlg.ShutDown();
    // The three labels are members of the fixture. One still parented to a destroyed window would
    // have been deleted by Qt, and then destroyed a second time with the fixture.
    EXPECT_EQ(nullptr, m_preview.label.parentWidget());
    EXPECT_EQ(nullptr, m_map.label.parentWidget());
    EXPECT_EQ(nullptr, m_events.label.parentWidget());
}

TEST_F(WorkAreaWindow, SplitterDragMovesTheWindows)
{
    UseLanguage("english");
    theApp.SaveClientLayout(0, 1, 1, 1);
    Start();
    CDlgMain* main = Main();
    CSplitterControl* bottom = main->GetSplitter(WorkAreaSplitter::Bottom);
    const QRect centre = m_map.label.geometry();
    const QRect events = m_events.label.geometry();
    // The drag goes from y 2 to y -40 in the splitter's own coordinates, which is 42 px upwards
    // and gives the 42 in the checks below.
    QTest::mousePress(bottom, Qt::LeftButton, {}, QPoint(10, 2));
    // Built by hand, because the splitter has to see the left button held during the move. In a Qt
    // move event the changed button is NoButton, and the held ones are passed separately.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, -40), bottom->mapToGlobal(QPointF(10, -40)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(bottom, &move);
    QTest::mouseRelease(bottom, Qt::LeftButton, {}, QPoint(10, -40));
    EXPECT_EQ(centre.height() - 42, m_map.label.height());
    EXPECT_EQ(events.height() + 42, m_events.label.height());
    // The pane grows upwards only; its lower edge stays where it was.
    EXPECT_EQ(events.bottom(), m_events.label.geometry().bottom());
    // The navigation splitter moves the edge and the windows right of it.
    CSplitterControl* navSplitter = main->GetSplitter(WorkAreaSplitter::Nav);
    // From x 2 to x 32 makes 30 px to the right. The point within the splitter where it was
    // gripped does not count towards the movement.
    QTest::mousePress(navSplitter, Qt::LeftButton, {}, QPoint(2, 10));
    QMouseEvent move2(QEvent::MouseMove, QPointF(32, 10), navSplitter->mapToGlobal(QPointF(32, 10)), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(navSplitter, &move2);
    QTest::mouseRelease(navSplitter, Qt::LeftButton, {}, QPoint(32, 10));
    EXPECT_EQ(CDlgMain::kInitialNavEdge + 30, main->GetNavEdge());
    EXPECT_EQ(CDlgMain::kInitialNavEdge + 30, m_dlg->GetDlgControl()->width());
}

TEST_F(WorkAreaWindow, MissingPanesKeepTheirPlaceAndTheirCommandsAreOff)
{
    UseLanguage("english");
    // Neither panes nor dialogs are supplied, so the window has to stand on placeholders alone.
    Start(false, false);
    // The work area marks its placeholders with this property. The map window is thus never null
    // here, while the getters for the panes themselves return null.
    EXPECT_TRUE(Main()->GetMapWindow()->property("emptyPane").toBool());
    EXPECT_EQ(Main()->Geometry().centre.rect, Main()->GetMapWindow()->geometry());
    EXPECT_EQ(nullptr, m_dlg->GetPaneMap());
    EXPECT_EQ(nullptr, m_dlg->GetPaneTrack());
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kPanelStatistics)->isEnabled());
    // Sent directly, past the greyed-out menu item, so the command handler has to refuse it as
    // well.
    m_dlg->OnCommand(cmd::kPanelStatistics);
    EXPECT_EQ(Panel::WorkArea, m_dlg->GetCurrentPanel());
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kViewManager)->isEnabled());
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kSystemSettings)->isEnabled());
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kPopOutBar)->isEnabled());
    // The navigation pages: the device tree, and empty frames for the rest.
    CDlgPaneNav* nav = m_dlg->GetPaneNav();
    // The cast brings both sides to the same pointer type for the comparison.
    EXPECT_EQ(static_cast<QWidget*>(m_dlg->GetPaneDev()), nav->GetPage(0));
    for (int tab = 1; tab < 4; ++tab)
        EXPECT_TRUE(nav->GetPage(tab)->property("emptyPane").toBool());
    EXPECT_FALSE(nav->GetKitFrame()->isVisible());
    nav->GetTabAction(1)->trigger();
    EXPECT_EQ(1, nav->GetCurrentTab());
    EXPECT_FALSE(nav->GetTabAction(0)->isChecked());
    EXPECT_TRUE(nav->GetPage(1)->isVisible());
    EXPECT_FALSE(nav->GetPage(0)->isVisible());
    // There are pages 0 to 3 only. An index past them is ignored, and the current tab stays as it
    // was.
    nav->SelectTab(7);
    EXPECT_EQ(1, nav->GetCurrentTab());
}

TEST_F(WorkAreaWindow, CommandsRunTheirDialogs)
{
    UseLanguage("english");
    Start();
    // The two zeros are commands held back by a condition: no alarm is waiting yet, and the counts
    // setting is still 0.
    const struct {
        int command;
        int expectedRuns;
    } cases[] = {{cmd::kAlarmSetup, 1}, {cmd::kSystemSettings, 1}, {cmd::kAlarmShield, 1},  {cmd::kPassword, 1},
                 {cmd::kIconLegend, 1}, {cmd::kAlarmAck, 0},       {cmd::kPaneDevCounts, 0}};
    for (const auto& c : cases) {
        m_dlg->OnCommand(c.command);
        EXPECT_EQ(c.expectedRuns, m_dialogs[c.command].runs) << c.command;
    }
    // Acknowledgement only with a pending alarm; the device pane only with
    // the counts setting 1.
    int alarm = 0;
    // The address of a local variable is enough for an alarm, as the window only needs it to be
    // other than null.
    m_events.firstAlarm = &alarm;
    // The button has an id of its own but opens the dialog registered for the menu command.
    m_dlg->OnCommand(cmd::kAlarmAckButton);
    EXPECT_EQ(1, m_dialogs[cmd::kAlarmAck].runs);
    theUIConfig.UI_DispStatusBarDevCounts = 2;
    m_dlg->OnCommand(cmd::kPaneDevCounts);
    EXPECT_EQ(0, m_dialogs[cmd::kPaneDevCounts].runs);
    theUIConfig.UI_DispStatusBarDevCounts = 1;
    m_dlg->OnCommand(cmd::kPaneDevCounts);
    EXPECT_EQ(1, m_dialogs[cmd::kPaneDevCounts].runs);
    // A toggle window's check mark follows its visibility.
    m_dlg->OnCommand(cmd::kSuperiorMessages);
    EXPECT_TRUE(m_dlg->GetCommandAction(cmd::kSuperiorMessages)->isChecked());
    m_dlg->OnCommand(cmd::kSuperiorMessages);
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kSuperiorMessages)->isChecked());
    m_dlg->OnCommand(cmd::kVolume); // no volume bar: nothing
    // A dialog already running is not opened again.
    m_dialogs[cmd::kSystemSettings].during = [this] { m_dlg->OnCommand(cmd::kSystemSettings); };
    m_dlg->OnCommand(cmd::kSystemSettings);
    // One run from the table above and one from here; the nested request adds none.
    EXPECT_EQ(2, m_dialogs[cmd::kSystemSettings].runs);
}

TEST_F(WorkAreaWindow, ThemeCommandsFollowTheRules)
{
    UseLanguage("english");
    // Set before Start, as the interface menu is looked at right after it.
    theUIConfig.UI_SHOWTHEMESTYLE_CHANGE = 1;
    std::vector<std::string> calls;
    RecordingSkinHost skin(&calls);
    theApp.SetSkinHost(&skin);
    theApp.SetTheme(2, 1);
    theApp.SetStyle(1, true);
    // Setting the theme and the style above may already have called the host. The list is emptied
    // so that it holds only what the window's commands cause.
    calls.clear();
    Start();
    EXPECT_TRUE(m_dlg->GetInterfaceMenu()->menuAction()->isVisible());
    EXPECT_TRUE(m_dlg->GetCommandAction(cmd::kThemeVista)->isChecked());
    EXPECT_TRUE(m_dlg->GetCommandAction(cmd::kStyleVistaFirst + 1)->isChecked());
    // Choosing the current theme again must not reset the style, which is why the style is still 1
    // afterwards.
    m_dlg->OnCommand(cmd::kThemeVista); // the current theme: nothing
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(1, theApp.GetStyle());
    m_dlg->OnCommand(cmd::kStyleVistaFirst + 2); // another style of the theme
    EXPECT_EQ(2, theApp.GetStyle());
    m_dlg->OnCommand(cmd::kThemeOffice); // another theme: style back to 0
    EXPECT_EQ(3, theApp.GetTheme());
    EXPECT_EQ(0, theApp.GetStyle());
    // One close comes from the change of style and one from the change of theme. No load is
    // recorded for either, as the list would then hold a "load" entry.
    EXPECT_EQ(std::vector<std::string>({"close", "close"}), calls); // a loaded skin asks for a restart
    // The visibility of the colour menus is brought up to date here, so it has to run before they
    // are counted.
    m_dlg->UpdateCommandUI();
    int shown = 0;
    // Adds 1 for each visible submenu of colours. After the change of theme just one of them may
    // be on show.
    for (QAction* action : m_dlg->GetInterfaceMenu()->actions())
        shown += action->menu() && action->menu()->objectName().startsWith("colours") && action->isVisible();
    EXPECT_EQ(1, shown);
    theUIConfig.UI_SHOWTHEMESTYLE_CHANGE = 0;
    // The host is a local object, so the application must let go of it before the test returns.
    theApp.SetSkinHost(nullptr);
}

TEST_F(WorkAreaWindow, MapHideAllStartsWithVideo)
{
    UseLanguage("english");
    // The saved layout asks for map and video, but this setting wins and the window opens with the
    // video alone. It has to be set before Start to have that effect; TearDown clears it.
    theUIConfig.map_hide_all = 1;
    theApp.SaveClientLayout(0, 1, 1, 1);
    Start();
    EXPECT_EQ(cmd::kViewVideoOnly, Main()->GetCurrentView());
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kViewMapOnly)->isVisible());
    EXPECT_FALSE(m_dlg->GetCommandAction(cmd::kPopOutBar)->isVisible());
    EXPECT_TRUE(m_dlg->GetCommandAction(cmd::kViewVideoOnly)->isVisible());
    // Hiding the map also takes away one tab of the navigation column, not only the view commands.
    EXPECT_FALSE(m_dlg->GetPaneNav()->GetTabAction(2)->isVisible());
}

TEST_F(WorkAreaWindow, TextsInBothLanguages)
{
    // The expected texts are written out rather than looked up, so a wrong entry in a language
    // file is noticed too.
    const struct {
        const char* language;
        const char* map;
        const char* menu;
        const char* title;
        const char* about;
        const char* ok;
    } cases[] = {
        {"english", "Map", "&View", "ZUQ Vehicle Surveillance Client ---- admin[127.0.0.1]",
         "About the ZUQ Vehicle Surveillance Client", "OK"},
        {"chinese", "地图", "视图(&V)", "ZUQ车辆视频监控客户端 ---- admin[127.0.0.1]", "关于ZUQ车辆视频监控客户端",
         "确定"},
    };
    for (const auto& c : cases) {
        UseLanguage(c.language);
        // The window is made anew for each language and destroyed at the end of the round, so its
        // texts are those it was created with.
        Start();
        EXPECT_EQ(QString::fromUtf8(c.map), m_dlg->GetCommandAction(cmd::kViewMapOnly)->text());
        EXPECT_EQ(QString::fromUtf8(c.map), m_dlg->GetCommandAction(cmd::kViewMapOnly)->toolTip());
        EXPECT_EQ(QString::fromUtf8(c.title), m_dlg->windowTitle());
        QStringList menus;
        for (QAction* action : m_dlg->menuBar()->actions())
            menus << action->text();
        EXPECT_TRUE(menus.contains(QString::fromUtf8(c.menu))) << menus.join('|').toStdString();
        {
            // The dialog is on the stack with the window as its parent. The block ends its life
            // before the window is reset; otherwise the window would delete an object it did not
            // allocate.
            CAboutDlg about(m_dlg.get());
            EXPECT_EQ(QString::fromUtf8(c.about), about.windowTitle());
            // The text is the product's name, one space and the version. Taking off the version's
            // length plus 1 therefore leaves the bare name, which the check below compares with
            // the start of the window title.
            EXPECT_TRUE(about.NameText().endsWith(" " + CAboutDlg::ProgramVersion()));
            // The product named as the main window's title names it.
            EXPECT_TRUE(
                m_dlg->windowTitle().startsWith(about.NameText().chopped(CAboutDlg::ProgramVersion().size() + 1)))
                << about.NameText().toStdString();
            EXPECT_EQ(QString::fromUtf8(c.ok), about.OkText());
            about.resize(360, 90);
            about.show();
            Shot(QString(c.language) + "_about", &about);
        }
        Shot(QString(c.language) + "_main");
        // Full screen comes last on purpose: the other views are then taken with the bars in
        // place.
        const std::pair<int, const char*> views[] = {{cmd::kViewMapOnly, "map"},
                                                     {cmd::kViewVideoOnly, "video"},
                                                     {cmd::kViewMapVideo, "map_video"},
                                                     {cmd::kViewVideoMap, "video_map"},
                                                     {cmd::kFullScreen, "full_screen"}};
        for (const auto& [command, name] : views) {
            m_dlg->OnCommand(command);
            Shot(QString(c.language) + "_view_" + name);
        }
        // The same command again leaves full screen, which the loop above entered last.
        m_dlg->OnCommand(cmd::kFullScreen);
        m_dlg.reset();
    }
    // A language without a title file: the default texts.
    UseLanguage("english");
    // Only the name is changed; the English texts stay loaded. The title then has no file to come
    // from, and the dialog has to fall back on texts 39681 and 10005.
    theApp.SaveLanguageName("klingon");
    // The folder is not used; the call is made for its effect after the name has changed.
    theApp.GetLanguageFolder();
    CAboutDlg about;
    EXPECT_EQ(QString::fromStdString(GetLangText(39681)), about.windowTitle());
    EXPECT_TRUE(about.NameText().startsWith(QString::fromStdString(GetLangText(10005)) + " "));
    // The saved name outlives this test, so it is set back to a language that exists.
    theApp.SaveLanguageName("english");
    theApp.GetLanguageFolder();
}

} // namespace

namespace {

TEST_F(WorkAreaWindow, ToolbarButtonsShowHtmlTooltips)
{
    for (const char* language : {"english", "chinese"}) {
        UseLanguage(language);
        // The clock is local to the round. The window has to be reset at the end of the loop body,
        // before the clock goes out of scope.
        CFakeClock clock(50000);
        CScopedClock scoped(&clock);
        Start();
        CPPToolTip* tip = m_dlg->GetToolTip();
        ASSERT_NE(nullptr, tip);
        QWidget* button = m_dlg->GetToolBarById(224)->widgetForAction(m_dlg->GetCommandAction(cmd::kViewMapOnly));
        ASSERT_NE(nullptr, button);
        // The button is registered once; a second registration would raise this count.
        EXPECT_EQ(1, tip->GetToolCount(button));
        QPoint cursor = button->mapToGlobal(QPoint(5, 5));
        // The cursor is captured by reference, so the tooltip must not ask for it after this
        // round. Resetting the window below sees to that.
        tip->SetCursorSource([&cursor] { return cursor; });
        // A rectangle far larger than any real screen, so the position of the tooltip does not
        // depend on the machine running the test.
        tip->SetScreenRect(QRect(-10000, -10000, 20000, 20000));
        // Starts the wait. The tooltip shows only after the clock has moved on and its timers have
        // been pumped, and here both are done by hand.
        tip->RelayMouseMove(cursor);
        clock.Advance(500);
        tip->PumpTimers();
        EXPECT_TRUE(tip->IsShown()) << language;
        const QString folder = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
        tip->Compose(0).save(folder + "/workarea_" + language + "_tooltip.png");
        tip->HideNow();
        m_dlg.reset();
    }
}

} // namespace

namespace {

// Several pages write to one list, each under its own name, so a test can check the order of calls
// between pages as well as within one. The list belongs to the test and has to outlive the pages.
class CallPage : public FakePage {
public:
    std::vector<std::string>* log;
    std::string name;
    CallPage(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void MuteAll() override { log->push_back(name + " mute"); }
    void SetVolumeAll(int v) override { log->push_back(name + " volume " + std::to_string(v)); }
    void SendPtzToSelected(int a, int v, int s) override
    {
        log->push_back(name + " ptz " + std::to_string(a) + "," + std::to_string(v) + "," + std::to_string(s));
    }
};

class PagedPreview : public PreviewWithWindow {
public:
    std::vector<std::unique_ptr<CallPage>> callPages;
    IPreviewPage* GetPage(int index) override
    {
        // An index outside the list gives null, so the number of pages can be found by asking
        // until none comes back.
        return index >= 0 && index < static_cast<int>(callPages.size()) ? callPages[index].get() : nullptr;
    }
    // The second page is the current one, to tell it from a default of page 0. A test that
    // supplies pages has to supply at least two.
    IPreviewPage* GetCurrentPage() override { return callPages.empty() ? nullptr : callPages[1].get(); }
};

class PagedAlarmVideo : public FakeAlarmVideo {
public:
    CallPage* page = nullptr;
    IPreviewPage* GetPage() override { return page; }
};

TEST_F(WorkAreaWindow, ForwardersReachEveryCellOrTheSelectedOne)
{
    UseLanguage("english");
    std::vector<std::string> log;
    PagedPreview preview;
    for (const char* name : {"p0", "p1"})
        preview.callPages.push_back(std::make_unique<CallPage>(&log, name));
    CallPage alarmPage(&log, "alarm");
    PagedAlarmVideo video;
    video.page = &alarmPage;
    m_services.alarmVideo = &video;
    // Set before Start(false), which leaves the preview alone; a plain Start would replace it with
    // the fixture's own.
    m_services.preview = &preview;
    Start(false);
    // Calls meant for all cells go to the preview pages in order and then to the alarm video's
    // page, whatever mode is on.
    m_dlg->Calls().MuteAllCells();
    m_dlg->Calls().SetVolumeAllCells(40);
    // A camera movement goes to one page only: the current preview page, p1, and after the alarm
    // video mode is switched on, the alarm page instead. Page p0 gets neither.
    m_dlg->SendPtzToSelectedCell(1, 2, 3);
    m_dlg->Calls().SetAlarmVideoMode(true);
    m_dlg->SendPtzToSelectedCell(4, 5, 6);
    EXPECT_EQ((std::vector<std::string>{"p0 mute", "p1 mute", "alarm mute", "p0 volume 40", "p1 volume 40",
                                        "alarm volume 40", "p1 ptz 1,2,3", "alarm ptz 4,5,6"}),
              log);
    // The preview, the pages and the alarm video are locals and are gone before TearDown runs, so
    // the window has to be destroyed here.
    m_dlg.reset();
}

} // namespace

namespace {

// The entries for terminals begin with "jt808" and the others do not, so the list shows which of
// the two ways a request took.
class RecordingDeviceDialogs : public FakeDeviceDialogs {
public:
    std::vector<std::string> calls;
    bool promoteShown = false;
    void RunJT808Param(int id) override { calls.push_back("jt808 param " + std::to_string(id)); }
    void RunDevInfo808(const std::string& idno) override { calls.push_back("jt808 info " + idno); }
    void RunParamConf(CVDvsDevice* d) override { calls.push_back("param " + std::to_string(d->GetId())); }
    void ShowDevInfo(CVDvsDevice* d) override { calls.push_back("info " + std::to_string(d->GetId())); }
    void AddToEquipmentPromote(int kind, int id) override
    {
        calls.push_back("promote " + std::to_string(kind) + " " + std::to_string(id));
    }
    bool ShowEquipmentPromote() override
    {
        // Reports whether the window was shown before the call, not after it: false the first time
        // and true from then on.
        const bool was = promoteShown;
        promoteShown = true;
        return was;
    }
};

class RecordingVoice : public IVoiceDialog {
public:
    std::vector<std::string> calls;
    // True plays a conversation that the operator does not want to end: stopping then reports
    // failure.
    bool keepTalking = false;
    void ShowPane(VoiceKind kind) override { calls.push_back("show " + std::to_string(static_cast<int>(kind))); }
    void PrepareSwitch(VoiceKind kind) override
    {
        calls.push_back("prepare " + std::to_string(static_cast<int>(kind)));
    }
    bool StopTalkAndMonitor() override { return !keepTalking; }
    void StopVoice(VoiceKind kind) override { calls.push_back("stop " + std::to_string(static_cast<int>(kind))); }
    void AddTarget(VoiceKind kind, int id, int channel) override
    {
        calls.push_back("add " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(id) + " " +
                        std::to_string(channel));
    }
    void AddBroadcastTargets(int scope, int id) override
    {
        calls.push_back("broadcast " + std::to_string(scope) + " " + std::to_string(id));
    }
    void RemoveTarget(VoiceKind kind, int id, int channel) override
    {
        calls.push_back("remove " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(id) + " " +
                        std::to_string(channel));
    }
};

// The idNo follows from the id, 5 giving "70005", so a call that passes the idNo can be told from
// one that passes the id.
CVDvsDevice MakeDevice(int id, int type)
{
    _tagDeviceInfo info{};
    info.deviceId = id;
    info.deviceType = type;
    std::snprintf(info.idNo, sizeof(info.idNo), "%d", 70000 + id);
    return CVDvsDevice(info);
}

TEST_F(WorkAreaWindow, VoiceAndDeviceCommandForwarders)
{
    UseLanguage("english");
    RecordingDeviceDialogs devices;
    RecordingVoice voice;
    m_services.deviceDialogs = &devices;
    m_services.voice = &voice;
    Start(false);
    // The type decides the dialog: 0x6201 leads to the JT808 calls, 0x1 to the general ones.
    CVDvsDevice terminal = MakeDevice(5, 0x6201);
    CVDvsDevice recorder = MakeDevice(6, 0x1);
    m_dlg->OpenParamConfig(&terminal);
    m_dlg->OpenParamConfig(&recorder);
    // The parameter dialog is given the id of a terminal, 5, but the information dialog its idNo,
    // "70005".
    m_dlg->OpenDevInfo(&terminal);
    m_dlg->OpenDevInfo(&recorder);
    // A null device is passed over: the list below has no entry for it.
    m_dlg->OpenDevInfo(nullptr);
    m_dlg->AddToEquipmentPromote(3, 6);
    // The result is the earlier state as a number: 0 when the window had to be brought up, 1 when
    // it was already there.
    EXPECT_EQ(0, m_dlg->Calls().ShowEquipmentPromote()); // had to be shown
    EXPECT_EQ(1, m_dlg->Calls().ShowEquipmentPromote());
    EXPECT_EQ((std::vector<std::string>{"jt808 param 5", "param 6", "jt808 info 70005", "info 6", "promote 3 6"}),
              devices.calls);

    m_dlg->ShowVoIP(VoiceKind::Talkback);
    m_dlg->Calls().PrepareVoice(VoiceKind::Broadcast);
    // For talkback the entry reads "add 2 6 1": the kind, the device and the last argument as the
    // channel. The 0 in the middle is not passed on.
    m_dlg->StartVoice(VoiceKind::Talkback, 6, 0, false, 1);
    // For a broadcast the entry reads "broadcast 2 9": the scope comes before the id, the other
    // way round from the call, and the channel is dropped.
    m_dlg->StartVoice(VoiceKind::Broadcast, 9, 2, true, 0);
    m_dlg->StopVoiceOfDevice(VoiceKind::Talkback, 6, 1);
    m_dlg->StopVoice(VoiceKind::Monitor);
    // 1 means that talk and monitoring have stopped. It turns to 0 below when the voice dialog
    // refuses.
    EXPECT_EQ(1, m_dlg->Calls().StopTalkAndMonitor());
    voice.keepTalking = true;
    EXPECT_EQ(0, m_dlg->Calls().StopTalkAndMonitor());
    EXPECT_EQ((std::vector<std::string>{"show 2", "prepare 1", "add 2 6 1", "broadcast 2 9", "remove 2 6 1", "stop 3"}),
              voice.calls);
    // The recording objects are locals, so the window that points to them is destroyed first.
    m_dlg.reset();
}

} // namespace

namespace {

// One class serves as a paged dialog and as the snapshot service, so that either can make a
// request to the other while it is running.
class NestingDialog : public IPagedDialog, public ISnapshotService {
public:
    std::vector<std::string> calls;
    std::function<void()> during;
    // The call is recorded before the nested request, so the list would show both if a second
    // dialog opened.
    void Run(QWidget*, int page) override
    {
        calls.push_back("page " + std::to_string(page));
        if (during)
            during();
    }
    void Capture(QWidget*, int id, int channel) override
    {
        calls.push_back("snapshot " + std::to_string(id) + " " + std::to_string(channel));
        if (during)
            during();
    }
};

TEST_F(WorkAreaWindow, ModalDialogsOfOtherWindowsNeverOpenTwice)
{
    UseLanguage("english");
    NestingDialog views, logs, shots;
    m_services.viewManager = &views;
    m_services.userLog = &logs;
    m_services.snapshots = &shots;
    Start(false, false);
    m_dlg->OnCommand(cmd::kViewManager); // the Settings menu item
    // Set only after the menu command above, so that one runs without a nested request and opens
    // page 0.
    views.during = [this] { m_dlg->ShowViewManager(3); };
    m_dlg->ShowViewManager(5);
    // Page 3 is missing because it was asked for while page 5 was still open.
    EXPECT_EQ((std::vector<std::string>{"page 0", "page 5"}), views.calls);
    // The snapshot and the user log share the modal-busy flag.
    logs.during = [this] { m_dlg->CaptureSnapshot(1, 2); };
    m_dlg->ShowUserLog(1);
    shots.during = [this] { m_dlg->ShowUserLog(2); };
    m_dlg->CaptureSnapshot(7, 0);
    EXPECT_EQ((std::vector<std::string>{"page 1"}), logs.calls);
    EXPECT_EQ((std::vector<std::string>{"snapshot 7 0"}), shots.calls);
    // The three dialogs are locals, so the window must not outlive this function.
    m_dlg.reset();
}

} // namespace

namespace {

// The small texts of the main window an operator reads whole, in both
// languages: the channel-group hint in the navigation column, the
// toolbar tooltips and the title of the message boxes.
TEST_F(WorkAreaWindow, TheChannelGroupHintIsShownWhole)
{
    for (const char* language : {"english", "chinese"}) {
        UseLanguage(language);
        CDlgPaneChannelGroup pane(CClientModel::Process(), nullptr);
        // The hint and the tree are found by their object names; renaming either in the pane makes
        // the assertion below fail.
        auto* hint = pane.findChild<QLabel*>("ctl1252");
        auto* tree = pane.findChild<QWidget*>("ctl1001");
        ASSERT_TRUE(hint && tree);
        // Shown before it is measured, as Qt does not lay out the children of a hidden window.
        pane.show();
        // From the normal width of the column down to one so narrow that the hint has to wrap onto
        // more lines.
        for (const int width : {CDlgMain::kInitialNavEdge, 160, 120}) {
            pane.resize(width, 300);
            QApplication::processEvents();
            const QRect room = hint->contentsRect();
            // The text is measured with the label's own alignment and wrapping. Without the wrap
            // flag it would be measured as a single line and seem too wide.
            const int flags = static_cast<int>(hint->alignment()) | (hint->wordWrap() ? Qt::TextWordWrap : 0);
            // The rectangle returned may be larger than the room given to it, and that is how text
            // that would be cut off is found.
            const QRect needed = hint->fontMetrics().boundingRect(room, flags, hint->text());
            EXPECT_LE(needed.width(), room.width()) << language << " " << width;
            EXPECT_LE(needed.height(), room.height()) << language << " " << width;
            EXPECT_GT(tree->y(), hint->geometry().bottom()) << "the tree starts below the hint";
        }
    }
}

TEST_F(WorkAreaWindow, ToolbarTooltipsNeverRepeatTheirTitle)
{
    for (const char* language : {"english", "chinese"}) {
        UseLanguage(language);
        Start();
        CPPToolTip* tip = m_dlg->GetToolTip();
        // Counts the buttons really checked, so the test cannot pass by finding no tooltips at
        // all.
        int tools = 0;
        for (QToolBar* bar : m_dlg->findChildren<QToolBar*>()) {
            for (QAction* action : bar->actions()) {
                QWidget* button = bar->widgetForAction(action);
                // Separators and buttons without a tooltip have nothing to compare.
                if (!button || tip->GetToolCount(button) == 0)
                    continue;
                ++tools;
                // The title is set in bold and the lines are parted by breaks. With the bold marks
                // removed, a repeated title matches its plain copy: "<b>Map</b><br>Map" gives two
                // equal lines, of which one is left after the duplicates are removed, and the
                // check fails.
                QStringList lines = tip->GetToolText(button).remove("<b>").remove("</b>").split("<br>");
                const qsizetype shown = lines.size();
                lines.removeDuplicates();
                EXPECT_EQ(shown, lines.size()) << language << ": " << lines.join(" | ").toStdString();
            }
        }
        EXPECT_GT(tools, 5);
        // The alarm configuration's second line says what it is for.
        QWidget* alarmSetup = m_dlg->GetToolBarById(151)->widgetForAction(m_dlg->GetCommandAction(cmd::kAlarmSetup));
        const QStringList lines = tip->GetToolText(alarmSetup).split("<br>");
        ASSERT_EQ(2, lines.size()) << language;
        // The tooltip is HTML, so the plain text has to be escaped before it can be compared.
        EXPECT_EQ(LangText(91600).toHtmlEscaped(), lines[1]);
        m_dlg.reset();
    }
}

TEST_F(WorkAreaWindow, MessageBoxesAreTitledWithTheProgramsNameInTheLanguage)
{
    // From here on the message boxes take their title from the current language. That holds for
    // the whole process and is undone at the end of the test.
    InstallLangBoxTitle();
    const std::pair<const char*, const char*> cases[] = {{"english", "ZUQ Vehicle Surveillance Client"},
                                                         {"chinese", "ZUQ车辆视频监控客户端"}};
    QWidget parent;
    for (const auto& [language, title] : cases) {
        UseLanguage(language);
        for (MessageButtons buttons : {MessageButtons::YesNo, MessageButtons::OkCancel, MessageButtons::Ok}) {
            // Returns at once and leaves the box open as a child of the parent, where the next
            // line finds it.
            UiMessageBoxAsync(&parent, "q", buttons, nullptr);
            const QList<QMessageBox*> boxes = parent.findChildren<QMessageBox*>();
            ASSERT_EQ(1, boxes.size());
            EXPECT_EQ(QString::fromUtf8(title), boxes[0]->windowTitle()) << language;
            boxes[0]->reject();
            // Deleted at once, so the next round finds a single box again and not the old one as
            // well.
            delete boxes[0];
        }
    }
    // A language without a title file: the program's name among its texts.
    theApp.SaveLanguageName("klingon");
    // Called for its effect after the change of name. The texts loaded last are still the Chinese
    // ones, and the title has to come from text 10005 among them.
    theApp.GetLanguageFolder();
    UiMessageBoxAsync(&parent, "q", MessageButtons::YesNo, nullptr);
    const QList<QMessageBox*> boxes = parent.findChildren<QMessageBox*>();
    ASSERT_EQ(1, boxes.size());
    EXPECT_EQ(QString::fromStdString(GetLangText(10005)), boxes[0]->windowTitle());
    EXPECT_NE(QCoreApplication::applicationName(), boxes[0]->windowTitle());
    // This box is deleted without being answered, and the check that follows shows that it still
    // no longer counts as open.
    delete boxes[0];
    EXPECT_FALSE(IsMessageBoxOpen());
    // Takes the title source off again, so that later tests get the boxes as they were.
    SetMessageBoxTitle(nullptr);
    UseLanguage("english");
}

} // namespace
