#include "client/mainwindow/CZuqClientDlg.h"

#include "base/TickClock.h"
#include "client/controls/CPPToolTip.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/DialogHelpers.h"
#include "client/core/LangTexts.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CDlgPaneDev.h"
#include "client/mainwindow/HostEntries.h"
#include "client/model/CDevUserInfo.h"
#include "client/model/CMgrParseAddress.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/MainDlgRecords.h"
#include "platform/ui/widgets/MessageBoxService.h"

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
#include <QToolBar>

namespace {

const QColor kPaneTextColor(54, 95, 145);
constexpr int kLightWidth = 25;
constexpr int kLightHeight = 32;
constexpr int kLightTop = 10;
constexpr int kLightGap = 35;
// The window's timers run every 600 ms or slower: polled ten times a second.
constexpr int kPumpMs = 100;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

CZuqClientDlg::CZuqClientDlg(const CClientModel& model, const CMainServices& services, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_services(CMainServices(services).FillNullSlots()),
      m_timers([this](UINT id) { OnTimer(id); }), m_statusRouter(m_model, *m_services.eventPane, *m_services.alarmPane),
      m_router(m_model,
               {m_services.eventPane, m_services.alarmPane, m_services.alarmVideo, m_services.sound,
                m_services.armActions, m_services.deviceDialogs, m_services.preview},
               m_statusRouter, *this, m_timers, kTimerLinkedRecord),
      m_pump(new QTimer(this)), m_startTick(GetTickCount()), m_activityTick(GetTickCount())
{
    setObjectName("CZuqClientDlg");
    connect(m_pump, &QTimer::timeout, this, [this] { m_timers.Poll(); });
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
    SetCallbackTarget(true);

    CLoginChannels::Callbacks callbacks;
    callbacks.alarmUser = this;
    callbacks.alarm = &CZuqClientDlg::OnAlarmInfoCB;
    callbacks.statusUser = &m_statusRouter;
    callbacks.status = &CStatusRouter::OnVehiStatusCB;
    if (theUIConfig.UI_DevTreeControl_GetDamageNetflowMaintain)
        callbacks.service = &CStatusRouter::OnServiceStatusCB;
    callbacks.messageUser = this;
    callbacks.message = &CZuqClientDlg::OnServerMsgCB;
    m_channels = std::make_unique<CLoginChannels>(callbacks);

    BuildFolders();
    if (theApp.GetGoogleHostCheck()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WriteHostEntries(kSystemHostsFile);
        QApplication::restoreOverrideCursor();
    }
    CreateBars();
    CreateChildren();

    m_logo = new QLabel(this);
    m_logo->setObjectName("logo");
    QPixmap logo(Q(m_commonThemePath + "logo.png"));
    if (!logo.isNull()) {
        m_logo->setPixmap(logo);
        m_logo->resize(logo.size());
    } else {
        m_logo->hide();
    }
    m_light = new QLabel(this);
    m_light->setObjectName("alarmLight");
    m_light->resize(kLightWidth, kLightHeight);
    m_light->setScaledContents(true);
    SetAlarmLight(false);
    m_light->setVisible(theUIConfig.UI_StatisticControl_AckAlarm != 0);

    m_title = MakeWindowTitle(theApp.ReadTitleText("TITLE_NAME"), GetLangText(10005), theApp.GetLoginUser(),
                              theApp.GetLoginServer());
    setWindowTitle(Q(m_title));

    m_loggedIn = true;
    AddSessionEventLine(true);
    RegisterLoginCallbacks();

    m_services.armActions->Load();
    m_model.userInfo.Load(theApp.GetUserDataPath());

    m_services.preview->UpdateSplitButtonsAll();

    m_timers.SetTimer(kTimerAlarmLight, 600);
    m_timers.SetTimer(kTimerIdleClose, 10000);
    m_timers.SetTimer(kTimerOnlineTime, 1000);
    m_timers.SetTimer(kTimerDeviceCounts, 3000);
    if (theUIConfig.UI_JiaXiao_Open)
        m_timers.SetTimer(kTimerTitle, 1000);
    m_pump->start(kPumpMs);

    qApp->installEventFilter(this);
    PlaceLogoAndLight();
}

void CZuqClientDlg::BuildFolders()
{
    const std::string program = theApp.GetProgramFolder();
    m_commonThemePath = program + "Theme/Common/";
    m_alarmWavPath = program + "AlarmWav/";
    m_router.SetSoundFolder(m_alarmWavPath);
    const std::string user = theApp.GetUserDataPath();
    if (user.empty())
        return;
    for (const char* folder : {"VideoPollGroup", "Preview", "DevUserInfo", "AlarmAction"})
        QDir().mkpath(Q(user + folder));
}

void CZuqClientDlg::CreateBars()
{
    statusBar()->setObjectName("59393");
    statusBar()->showMessage(Q(GetLangText(10022)));
    const struct {
        int id;
        int width;
        Qt::Alignment align;
    } panes[] = {
        {kPaneEmpty, 150, Qt::AlignLeft},
        {kPaneOnlineTime, 150, Qt::AlignCenter},
        {kPaneAlarming, 150, Qt::AlignCenter},
        {kPaneCounts, 550, Qt::AlignRight},
    };
    for (const auto& pane : panes) {
        auto* label = new QLabel(statusBar());
        label->setObjectName(QString::number(pane.id));
        // The width is the least a pane takes; a longer text widens it.
        label->setMinimumWidth(pane.width);
        label->setAlignment(pane.align | Qt::AlignVCenter);
        statusBar()->addPermanentWidget(label);
        m_panes[pane.id] = label;
        SetPaneText(pane.id, QString(), kPaneTextColor);
    }
    if (theUIConfig.UI_DispStatusBarDevCounts == 0 && !theUIConfig.UI_StatusBarDevOnlineRatio.empty())
        SetPaneText(kPaneCounts, Q(GetLangText(80108) + ":" + theUIConfig.UI_StatusBarDevOnlineRatio));
    CreateCommandBars();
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
    m_statusRouter.AddObserver(m_paneDev);
    UpdateCommandUI();
}

int CZuqClientDlg::DoModal()
{
    OnInitDialog();
    ShowMaximised();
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

void CZuqClientDlg::RegisterLoginCallbacks()
{
    VADERID_RegLoginMsg(this, &CZuqClientDlg::OnLoginMsgCB);
    VADERID_RegLoginData(this, &CZuqClientDlg::OnLoginDataCB);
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
    if (m_toolTip && watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched))) {
        if (event->type() == QEvent::ToolTip && m_toolTip->GetToolCount(static_cast<QWidget*>(watched)) > 0)
            return true;
        m_toolTip->RelayMessage(watched, event);
    }
    // Clicks on the device-count panes of the status bar, and on the alarm
    // light, which opens the acknowledgement of the pending alarms.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int pane : {kPaneCounts, kPaneAlarming}) {
            auto it = m_panes.find(pane);
            if (it != m_panes.end() && watched == it->second)
                OnCommand(pane);
        }
        if (m_light && watched == m_light && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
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
    if (!m_light)
        return;
    const int top = menuBar()->isVisible() ? menuBar()->height() : 0;
    int lightRight = width() - kLightGap;
    if (m_logo && m_logo->pixmap().isNull() == false) {
        m_logo->move(width() - m_logo->width(), top);
        m_logo->show();
        lightRight = m_logo->x() - kLightGap;
    }
    m_light->move(lightRight - kLightWidth, top + kLightTop);
    m_light->raise();
}

// ---- Status bar ----------------------------------------------------------------------

void CZuqClientDlg::SetPaneText(int paneId, const QString& text, QColor color)
{
    auto it = m_panes.find(paneId);
    if (it == m_panes.end())
        return;
    it->second->setText(text);
    if (color.isValid()) {
        QPalette pal = it->second->palette();
        pal.setColor(QPalette::WindowText, color);
        it->second->setPalette(pal);
    }
}

QString CZuqClientDlg::PaneText(int paneId) const
{
    auto it = m_panes.find(paneId);
    return it == m_panes.end() ? QString() : it->second->text();
}

QColor CZuqClientDlg::PaneColor(int paneId) const
{
    auto it = m_panes.find(paneId);
    return it == m_panes.end() ? QColor() : it->second->palette().color(QPalette::WindowText);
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
    case kTimerLinkedRecord:
        m_router.OnLinkedRecordTimer();
        break;
    default:
        break;
    }
}

void CZuqClientDlg::SetAlarmLight(bool on)
{
    m_lightOn = on;
    if (!m_light)
        return;
    m_light->setPixmap(QPixmap(Q(m_commonThemePath + (on ? "lightAlert_On.jpg" : "lightAlert_Off.jpg"))));
    m_light->setProperty("picture", on ? "lightAlert_On.jpg" : "lightAlert_Off.jpg");
}

void CZuqClientDlg::OnAlarmLightTimer()
{
    const bool pending = m_services.eventPane->HasPendingAlarms();
    if (pending)
        SetAlarmLight(!m_lightOn);
    else if (m_lightOn)
        SetAlarmLight(false);
}

void CZuqClientDlg::OnIdleCloseTimer()
{
    const int seconds = theApp.GetVideoAutoCloseNoOperate();
    if (seconds <= 0)
        return;
    // Unsigned difference: the idle time is right across the counter's wrap.
    const DWORD last = m_services.lastActivityTick ? m_services.lastActivityTick() : m_activityTick;
    const DWORD idle = GetTickCount() - last;
    if (static_cast<uint64_t>(idle) < static_cast<uint64_t>(seconds) * 1000u)
        return;
    for (int i = 0; i < 4; ++i) {
        IPreviewPage* page = m_services.preview->GetPage(i);
        if (!page)
            continue;
        page->CloseAllCells();
        if (page->IsTreePolling())
            page->StopTreePolling();
    }
}

void CZuqClientDlg::OnOnlineTimeTimer()
{
    const DWORD seconds = (GetTickCount() - m_startTick) / 1000;
    SetPaneText(kPaneOnlineTime, Q(GetLangText(80096) + ": " + FormatOnlineTime(seconds)));
}

void CZuqClientDlg::OnDeviceCountsTimer()
{
    m_timers.KillTimer(kTimerDeviceCounts);
    m_timers.SetTimer(kTimerDeviceCounts, 10000);
    CVMgrDevice* model = &m_model.devices;
    const int mode = theUIConfig.UI_DispStatusBarDevCounts;
    if (mode != 1 && mode != 2)
        return;
    const int a = model->CountOnlineInService();
    const int b = model->CountOfflineDamaged();
    const int c = model->CountInMaintenance();
    const int t = static_cast<int>(model->GetDeviceCount());
    const DeviceRates rates = ComputeDeviceRates(b, c, t);
    char text[512];
    if (mode == 1) {
        std::snprintf(text, sizeof(text), "%s:%d / %s:%d / %s:%d / %s:%d     %s:%.2f%% / %s:%.2f%%",
                      GetLangText(80105).c_str(), a, GetLangText(80106).c_str(), b, GetLangText(80133).c_str(), c,
                      GetLangText(80107).c_str(), t, GetLangText(80108).c_str(), rates.intact,
                      GetLangText(80109).c_str(), rates.damage);
        SetPaneText(kPaneCounts, QString::fromUtf8(text));
        const int alarming = model->CountAlarming();
        std::snprintf(text, sizeof(text), "%s:%d", GetLangText(80137).c_str(), alarming);
        SetPaneText(kPaneAlarming, QString::fromUtf8(text), alarming ? QColor(255, 0, 0) : kPaneTextColor);
    } else {
        std::snprintf(text, sizeof(text), "%s:%.2f%%", GetLangText(80108).c_str(), rates.intact);
        SetPaneText(kPaneCounts, QString::fromUtf8(text));
    }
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
    QMainWindow::closeEvent(event);
}

void CZuqClientDlg::OnDestroy()
{
    if (m_destroyed || !m_initialised)
        return;
    m_destroyed = true;
    // From here no callback posts to the window, even one already running.
    SetCallbackTarget(false);
    qApp->removeEventFilter(this);
    m_pump->stop();

    std::string longitude, latitude, zoom;
    if (m_services.map->GetMapCenter(&longitude, &latitude) && m_services.map->GetMapZoom(&zoom))
        theApp.SaveMapCenter(longitude, latitude, zoom);
    Trace("map centre");

    m_model.addresses.SetNotify(nullptr, 0);
    m_model.addresses.StopWorker();
    Trace("address lookup");

    CloseMessageBoxes();
    CloseProcessDialogs(this);
    Trace("modal dialogs");

    // No status batch, alarm or server message comes once the channels are
    // closed (each close joins its thread).
    m_channels.reset();
    Trace("server channels");

    // The work area saves its layout and takes the device tree pane with it;
    // the other subsystems' windows are handed back to them.
    m_statusRouter.RemoveObserver(m_paneDev);
    m_paneDev = nullptr;
    if (m_dlgMain)
        m_dlgMain->OnDestroy();
    delete m_dlgMain;
    m_dlgMain = nullptr;
    m_trackPanel.Release();
    m_searchPanel.Release();
    m_statisticsPanel.Release();
    Trace("child windows");

    VADERID_LogoutDirSvr();
    Trace("logout");
    VADERID_RegLoginMsg(nullptr, nullptr);
    VADERID_RegLoginData(nullptr, nullptr);

    m_services.sound->Stop();
    m_services.sound->CloseDevice();
    Trace("alarm sound");
    m_timers.KillAll();
    delete m_toolTip;
    m_toolTip = nullptr;
    setProperty("ZuqClient", QVariant());
    Trace("timers");
}
