#include "client/mainwindow/CZuqClientDlg.h"

#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/controls/CPPToolTip.h"
#include "client/controls/CPopupToast.h"
#include "client/core/AllocatorSizes.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/DialogHelpers.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/mainwindow/CAboutDlg.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CDlgPaneNav.h"
#include "client/mainwindow/HostEntries.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "client/treepane/CDlgPaneDev.h"
#include "platform/ui/CBeatTimer.h"
#include "platform/ui/LiveTargets.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/PostClose.h"
#include "platform/ui/widgets/WindowLoops.h"
#include "platform/ui/widgets/WmCloseWatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <utility>

namespace {

// The window's timers run every 600 ms or slower: polled ten times a second.
constexpr int kPumpMs = 100;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

CZuqClientDlg::CZuqClientDlg(CLoginSession& session, const CMainServices& services,
                             std::function<CSessionSettings()> readSettings, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_readSettings(std::move(readSettings)), m_model(m_session.Model()),
      m_services(CMainServices(services).FillNullSlots()), m_timers([this](UINT id) { OnTimer(id); }),
      m_commands(m_services, *this, theApp.Skin()),
      m_bars(
          *this, [this](int command) { OnCommand(command); }, [this] { UpdateCommandUI(); }),
      m_calls(m_services), m_statusBar(statusBar()), m_pump(new CBeatTimer(this)), m_startTick(GetTickCount()),
      m_activityTick(GetTickCount())
{
    setObjectName("CZuqClientDlg");
    connect(m_pump, &QTimer::timeout, this, [this] { m_timers.Poll(); });
    // The session's roads feed the windows this window is handed, and ask
    // this window for notices and the re-login's steps.
    m_session.SetServices(m_services);
    // The window's commands and panes act on the lists the login's roads feed.
    m_services.alarmList = &m_session.AlarmList();
    m_services.monitorList = &m_session.MonitorList();
    m_session.SetHost(this);
}

CZuqClientDlg::~CZuqClientDlg()
{
    OnDestroy();
}

void CZuqClientDlg::Trace(const char* step)
{
    if (m_trace)
        m_trace(step);
}

// ---- Start ----------------------------------------------------------------------

void CZuqClientDlg::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    setProperty("ZuqClient", 1); // the single-instance search looks for it

    BuildFolders();
    if (theApp.GetGoogleHostCheck()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WriteHostEntries(kSystemHostsFile);
        QApplication::restoreOverrideCursor();
    }
    CreateBars();
    CreateChildren();

    m_light.Create(this, m_commonThemePath, theUIConfig.UI_StatisticControl_AckAlarm != 0);

    m_title = MakeWindowTitle(theApp.ReadTitleText("TITLE_NAME"), GetLangText(10005), theApp.GetLoginUser(),
                              theApp.GetLoginServer());
    setWindowTitle(Q(m_title));

    m_services.armActions->Load();
    m_model.userInfo.Load(theApp.GetUserDataPath());

    m_services.preview->UpdateSplitButtonsAll();

    m_timers.SetTimer(kTimerAlarmLight, 600);
    m_timers.SetTimer(kTimerIdleClose, 10000);
    m_timers.SetTimer(kTimerOnlineTime, 1000);
    m_timers.SetTimer(kTimerDeviceCounts, 3000);
    if (theUIConfig.UI_JiaXiao_Open)
        m_timers.SetTimer(kTimerTitle, 1000);
    m_pump->StartOnBeat(kPumpMs);

    qApp->installEventFilter(this);
    PlaceLogoAndLight();
}

void CZuqClientDlg::BuildFolders()
{
    const std::string program = theApp.GetProgramFolder();
    m_commonThemePath = program + "Theme/Common/";
    m_alarmWavPath = program + "AlarmWav/";
    const std::string user = theApp.GetUserDataPath();
    if (user.empty())
        return;
    for (const char* folder : {"VideoPollGroup", "Preview", "DevUserInfo", "AlarmAction"})
        QDir().mkpath(Q(user + folder));
}

void CZuqClientDlg::CreateBars()
{
    m_statusBar.Create();
    m_bars.Create();
    // While a window runs a loop of its own (a question, a dialog) the
    // operator can still close the client: by the close button and by
    // System > Exit.
    LetCloseDuringWindowLoops(this);
    LetUseDuringWindowLoops(menuBar());
    LetUseDuringWindowLoops(m_bars.Action(cmd::kExit));
}

void CZuqClientDlg::CreateChildren()
{
    // Panel 0 is the work area; panels 1 to 3 belong to their subsystems
    // (an empty frame keeps the place of a missing one).
    m_workArea = new QStackedWidget(this);
    m_workArea->setObjectName("panels");
    m_dlgMain = new CDlgMain(this, m_model, &m_services, m_workArea);
    m_dlgMain->SetCurrentPanelQuery([this] { return m_panel; });
    m_workArea->addWidget(m_dlgMain);
    m_workArea->addWidget(m_trackPanel.Fill(m_services.trackReplay ? m_services.trackReplay->Window() : nullptr,
                                            m_workArea, "CDlgPaneTrackNew"));
    m_workArea->addWidget(m_searchPanel.Fill(m_services.recordSearch ? m_services.recordSearch->Window() : nullptr,
                                             m_workArea, "CDlgRecSearch"));
    m_workArea->addWidget(m_statisticsPanel.Fill(m_services.statistics->Window(), m_workArea, "CDlgStatistic"));
    setCentralWidget(m_workArea);
    m_dlgMain->OnInitDialog();
    m_paneDev = m_dlgMain->GetPaneDev();
    m_paneDev->Init();
    m_session.StatusRouter().AddObserver(m_paneDev);
    UpdateCommandUI();
}

int CZuqClientDlg::DoModal()
{
    OnInitDialog();
    ShowMaximised();
    // The window manager's close always reaches the window, whatever
    // window Qt still counts as modal.
    const CWmCloseWatch closeWatch(this);
    QEventLoop loop;
    QPointer<CZuqClientDlg> self(this);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    m_pump->callOnTimeout(&loop, [&] {
        if (!self || !self->isVisible())
            loop.quit();
    });
    loop.exec();
    return 1;
}

void CZuqClientDlg::ShowMaximised()
{
    // A window system without a window manager ignores the request to
    // maximise: the window then still fills the screen's available area
    // instead of opening at its least size in a corner.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
}

// ---- Input activity, keys, layout ----------------------------------------------------

void CZuqClientDlg::NoteActivity()
{
    m_activityTick = GetTickCount();
}

bool CZuqClientDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)
        NoteActivity();
    // The HTML tooltip sees the window's mouse and keys; the platform's own
    // tooltip stays off where it has a tool.
    CPPToolTip* toolTip = m_bars.ToolTip();
    if (toolTip && watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched))) {
        if (event->type() == QEvent::ToolTip && toolTip->GetToolCount(static_cast<QWidget*>(watched)) > 0)
            return true;
        toolTip->RelayMessage(watched, event);
    }
    // Clicks on the device-count panes of the status bar, and on the alarm
    // light, which opens the acknowledgement of the pending alarms.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int pane : {kPaneCounts, kPaneAlarming}) {
            if (QLabel* label = m_statusBar.Pane(pane); label && watched == label)
                OnCommand(pane);
        }
        if (m_light.Light() && watched == m_light.Light() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            OnCommand(cmd::kAlarmAckButton);
    }
    return QMainWindow::eventFilter(watched, event);
}

void CZuqClientDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter never close the main window; in full screen they
    // restore it.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_fullScreen)
            ToggleFullScreen();
        else if (isFullScreen())
            showNormal();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CZuqClientDlg::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    PlaceLogoAndLight();
}

void CZuqClientDlg::PlaceLogoAndLight()
{
    m_light.Place(width(), menuBar()->isVisible() ? menuBar()->height() : 0);
}

// ---- Timers --------------------------------------------------------------------------

void CZuqClientDlg::OnTimer(UINT id)
{
    switch (id) {
    case kTimerAlarmLight:
        OnAlarmLightTimer();
        break;
    case kTimerIdleClose:
        OnIdleCloseTimer();
        break;
    case kTimerOnlineTime:
        OnOnlineTimeTimer();
        break;
    case kTimerDeviceCounts:
        OnDeviceCountsTimer();
        break;
    case kTimerTitle:
        OnTitleTimer();
        break;
    default:
        break;
    }
}

void CZuqClientDlg::OnAlarmLightTimer()
{
    m_light.Blink(m_services.alarmList->HasPendingAlarms());
}

void CZuqClientDlg::OnIdleCloseTimer()
{
    m_calls.CloseCellsWhenIdle(m_activityTick, theApp.GetVideoAutoCloseNoOperate());
}

void CZuqClientDlg::OnOnlineTimeTimer()
{
    m_statusBar.ShowOnlineTime((GetTickCount() - m_startTick) / 1000);
}

void CZuqClientDlg::OnDeviceCountsTimer()
{
    m_timers.KillTimer(kTimerDeviceCounts);
    m_timers.SetTimer(kTimerDeviceCounts, 10000);
    m_statusBar.ShowDeviceCounts(m_model.devices);
}

void CZuqClientDlg::OnTitleTimer()
{
    const std::string cell = m_services.preview->GetSelectedCellTitle();
    setWindowTitle(Q(m_title + "        " + cell));
}

// ---- Shut-down ------------------------------------------------------------------------

void CZuqClientDlg::closeEvent(QCloseEvent* event)
{
    // The window closes the client: the questions and notices shown without
    // waiting close first (a question as if cancelled), none stays behind.
    CloseMessageBoxes();
    // So do the windows that run a loop of their own, each with its
    // refusing answer; none opens any more once the window has gone.
    EndWindowLoops(this);
    QMainWindow::closeEvent(event);
}

void CZuqClientDlg::OnDestroy()
{
    EndInteraction();
    ReleaseChildren();
    EndSoundAndTimers();
}

void CZuqClientDlg::EndInteraction()
{
    if (m_interactionEnded || !m_initialised)
        return;
    m_interactionEnded = true;
    qApp->removeEventFilter(this);
    m_pump->stop();

    std::string longitude, latitude, zoom;
    if (m_services.map->GetMapCenter(&longitude, &latitude) && m_services.map->GetMapZoom(&zoom))
        theApp.SaveMapCenter(longitude, latitude, zoom);
    Trace("map centre");

    m_model.addresses.SetNotify({});
    m_model.addresses.StopWorker();
    Trace("address lookup");

    CloseMessageBoxes();
    CloseProcessDialogs(this);
    Trace("modal dialogs");
}

void CZuqClientDlg::ReleaseChildren()
{
    if (m_childrenReleased || !m_initialised)
        return;
    EndInteraction();
    m_childrenReleased = true;
    // The work area saves its layout and takes the device tree pane with it;
    // the other subsystems' windows are handed back to them.
    m_session.StatusRouter().RemoveObserver(m_paneDev);
    m_paneDev = nullptr;
    if (m_dlgMain)
        m_dlgMain->OnDestroy();
    delete m_dlgMain;
    m_dlgMain = nullptr;
    m_trackPanel.Release();
    m_searchPanel.Release();
    m_statisticsPanel.Release();
    Trace("child windows");
}

void CZuqClientDlg::EndSoundAndTimers()
{
    if (m_destroyed || !m_initialised)
        return;
    ReleaseChildren();
    m_destroyed = true;
    m_services.sound->Stop();
    m_services.sound->CloseDevice();
    Trace("alarm sound");
    m_timers.KillAll();
    m_bars.DeleteToolTip();
    setProperty("ZuqClient", QVariant());
    Trace("timers");
}

// ---- Lost link (the session's road; the window's steps) --------------------------------

bool CZuqClientDlg::IsQuestionOpen()
{
    return IsMessageBoxLoopRunning();
}

void CZuqClientDlg::RunAfterQuestion(std::function<void()> work)
{
    RunWhenNoMessageBoxLoop(this, std::move(work));
}

void CZuqClientDlg::OnLinkLost()
{
    FixAllocatorSizes();
}

void CZuqClientDlg::OnLeavingLogin()
{
    // Cancelling or switching user: the pop-out window keeps the preview.
    if (m_dlgMain)
        m_dlgMain->m_bLogout = 1;
}

void CZuqClientDlg::OnLoggedInAgain()
{
    if (m_paneDev)
        m_paneDev->RefreshAfterLoad();
    // The memory of the new device list built on the loader's thread is
    // given back by the thread that frees the list (the tree pane's).
}

void CZuqClientDlg::CloseClient()
{
    PostClose(this);
}

// ---- Event lines and notices -----------------------------------------------------------------

void CZuqClientDlg::SetSubscribedDevices(const char* idnos, int count)
{
    m_session.SetSubscribedDevices(idnos, count);
}

// Shown without waiting, as it comes from an alarm's linkage.
void CZuqClientDlg::ShowNoticeAsync(const std::string& text)
{
    UiMessageBoxAsync(this, QString::fromStdString(text), MessageButtons::Ok, nullptr);
}

void CZuqClientDlg::ShowPopupMessage(const std::string& text, const std::string& title)
{
    auto* toast = new CPopupToast(QString::fromStdString(text), QString::fromStdString(title));
    toast->setObjectName("popupNotice");
    toast->ShowNotice();
}

// ---- Command results -----------------------------------------------------------------------------

void CZuqClientDlg::OnAlarmAckReplied()
{
    if (m_ackDialog)
        m_ackDialog->LoadCurrentAlarm();
}

// ---- Panels and commands ----------------------------------------------------------------

void CZuqClientDlg::ShowPanel(Panel panel)
{
    const int index = static_cast<int>(panel);
    if (index < 0 || index >= kPanelCount || !m_workArea)
        return;
    m_panel = panel;
    m_workArea->setCurrentIndex(index);
    if (panel == Panel::WorkArea && m_dlgMain)
        m_dlgMain->RecalcLayout();
    else if (panel == Panel::TrackReplay && m_services.trackReplay)
        m_services.trackReplay->RecalcLayout();
    else if (panel == Panel::RecordSearch && m_services.recordSearch)
        m_services.recordSearch->RecalcLayout();
    UpdateCommandUI();
}

void CZuqClientDlg::OnCommand(int command)
{
    m_commands.Run(command);
    if (!m_destroyed)
        UpdateCommandUI();
}

void CZuqClientDlg::UpdateCommandUI()
{
    WorkAreaCommandState area;
    area.hasWorkArea = m_dlgMain != nullptr;
    if (m_dlgMain) {
        area.view = m_panel == Panel::WorkArea ? m_dlgMain->GetCurrentView() : 0;
        area.poppedOut = m_dlgMain->IsPreviewPoppedOut();
        area.navShown = m_dlgMain->IsNavShown();
        area.eventPaneShown = m_dlgMain->IsEventPaneShown();
        area.layout = m_dlgMain->GetLayout();
    }
    area.hasPreview = GetPanePreview() != nullptr;
    m_bars.Apply(m_commands.UiState(area));
}

bool CZuqClientDlg::IsPanelEmpty(Panel panel) const
{
    switch (panel) {
    case Panel::TrackReplay:
        return m_trackPanel.IsEmptyFrame();
    case Panel::RecordSearch:
        return m_searchPanel.IsEmptyFrame();
    case Panel::Statistics:
        return m_statisticsPanel.IsEmptyFrame();
    case Panel::WorkArea:
        break;
    }
    return false;
}

void CZuqClientDlg::ShowView(int command)
{
    ShowPanel(Panel::WorkArea);
    if (command == cmd::kViewMapOnly)
        m_dlgMain->ShowMapOnly();
    else if (command == cmd::kViewVideoOnly)
        m_dlgMain->ShowVideoOnly();
    else if (command == cmd::kViewMapVideo)
        m_dlgMain->ShowMapVideo();
    else
        m_dlgMain->ShowVideoMap();
}

void CZuqClientDlg::SetLayout(int layout)
{
    if (m_dlgMain)
        m_dlgMain->SetLayout(layout);
}

bool CZuqClientDlg::CanPopOutPreview() const
{
    return m_dlgMain && GetPanePreview();
}

bool CZuqClientDlg::CountsPanesOpenDialogs() const
{
    return theUIConfig.UI_DispStatusBarDevCounts == 1;
}

void CZuqClientDlg::TogglePreviewPopOut()
{
    m_dlgMain->TogglePreviewPopOut();
}

void CZuqClientDlg::ToggleEventPane()
{
    if (!m_dlgMain)
        return;
    const bool shown = !m_dlgMain->IsEventPaneShown();
    m_dlgMain->SetEventPaneShown(shown);
    QWidget* event = m_dlgMain->GetEventWindow();
    // The event pane lives in the current panel (not in the statistics one).
    if (event && m_panel == Panel::RecordSearch && m_searchPanel.Get()) {
        event->setParent(m_searchPanel.Get());
        event->setVisible(shown);
        if (m_services.recordSearch)
            m_services.recordSearch->RecalcLayout();
    }
    if (m_panel == Panel::Statistics)
        m_services.statistics->OnEventPaneShown(shown);
}

void CZuqClientDlg::ToggleFullScreen()
{
    m_fullScreen = !m_fullScreen;
    if (m_fullScreen) {
        m_placement = saveGeometry();
        m_bars.SetShown(false);
        statusBar()->hide();
        if (m_dlgMain)
            m_dlgMain->SetFullScreen(true);
        showFullScreen();
    } else {
        m_bars.SetShown(true);
        statusBar()->show();
        showNormal();
        restoreGeometry(m_placement);
        if (m_dlgMain)
            m_dlgMain->SetFullScreen(false);
        update();
    }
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

bool CZuqClientDlg::IsCameraPaneExpanded() const
{
    CDlgPaneNav* nav = GetPaneNav();
    return !nav || nav->IsCamPaneExpanded();
}

void CZuqClientDlg::ToggleCameraPane()
{
    if (CDlgPaneNav* nav = GetPaneNav())
        nav->ToggleCamPane();
}

bool CZuqClientDlg::IsPreviewVisible() const
{
    return m_dlgMain && m_dlgMain->IsPreviewVisible();
}
