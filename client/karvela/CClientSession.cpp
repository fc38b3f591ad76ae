/*
 * Carries one client run from process start through a modal login to the end of the session.
 * InitInstance drives it: it prepares log, settings, skin, language and server client library,
 * runs the dialog, takes over the login left running, then calls StartLoggedInSession,
 * RunMainWindow and EndSession in that order. The started libraries are held in members whose
 * Reset or Undo ends them, and EndSession relies on the order of those calls. Meanwhile
 * eventFilter watches the application's events, records the operator's activity and offers keys
 * and clicks to two page libraries.
 */
#include "client/karvela/CClientSession.h"

#include "base/CodePage.h"
#include "base/TickClock.h"
#include "base/WinMsg.h"
#include "client/core/CStyleSheetSkinHost.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/karvela/CDlgLogin.h"
#include "client/karvela/CLoadStore.h"
#include "client/karvela/CQuitSignals.h"
#include "client/karvela/CSingleInstance.h"
#include "client/karvela/LoginMessages.h"
#include "client/karvela/LoginParams.h"
#include "platform/dexalon/Dexalon.h"
#include "platform/kestral/Kestral.h"
#include "platform/livrane/LivraneMedia.h"
#include "platform/miravel/Miravel.h"
#include "platform/miravel/MiravelViewer.h"
#include "platform/miravel/web/CWebGeocoder.h"
#include "platform/ui/widgets/QtTranslations.h"
#include "recording/include/Ostrana.h"
#include "serverclient/include/VaderId.h"
#include "termparam/include/Sollenta.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

std::function<void(CDlgLogin*)> g_loginHook;
std::function<void()> g_mainRunner;
// Atomic, so a reader on another thread gets a whole value. It stays 0 until the first key or
// button release or the first login.
std::atomic<DWORD> g_lastActivity{0};

// The last part of a path, with slashes at the end ignored: "/data/user7/" is first cut to
// "/data/user7" and gives "user7". A text without a slash comes back whole, and "/" gives an empty
// name.
std::string FolderNameOf(const std::string& folder)
{
    std::string path = folder;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CClientSession::CClientSession(IAccountPicker& accounts) : m_accounts(accounts) {}

CClientSession::~CClientSession() = default;

void CClientSession::SetLoginDialogHook(std::function<void(CDlgLogin*)> hook)
{
    g_loginHook = std::move(hook);
}

void CClientSession::SetMainWindowRunner(std::function<void()> runner)
{
    g_mainRunner = std::move(runner);
}

DWORD CClientSession::GetLastActivityTick()
{
    return g_lastActivity.load();
}

void CClientSession::Step(const std::string& text)
{
    m_steps.push_back(text);
    theApp.WriteDebugLog(3, text.c_str());
}

std::string CClientSession::LoadedSummary()
{
    const CKeptLoadStore& kept = GetKeptLoadStore();
    char line[200];
    // The fixed text takes 64 characters; four 20-digit counts and an 11-character int add 91, so
    // even the largest values fit into the 200.
    snprintf(line, sizeof(line), "Loaded %zu devices (%d online) in %zu groups, %zu alarm shields, %zu map marks",
             kept.DeviceCount(), kept.OnlineCount(), kept.GroupCount(), kept.ShieldCount(), kept.MarkCount());
    return line;
}

bool CClientSession::InitInstance()
{
    theApp.StartDebugLog();
    Step("debug log");
    theApp.LoadLanguage(std::string()); // creates the language interface
    theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
    theApp.InitDataFolder();
    Step("data folder " + theApp.GetAppDataPath());
    m_skin = std::make_unique<CStyleSheetSkinHost>();
    theApp.ApplyStartupSkin(theUIConfig);
    theApp.LoadLanguage(theApp.GetLanguageFolder());
    // Qt's own dialogs (standard buttons, file and print dialogs) speak the
    // same language where Qt has its texts; the file dialog's types of
    // files and folders, which Qt's catalogue lacks, come from ours.
    SetQtOwnTexts([](const char* context, const char* source) {
        static const struct {
            const char* source;
            int id;
        } kFileTypes[] = {{"Folder", 10600}, {"File", 10601}, {"%1 File", 10602}, {"Drive", 10603}};
        // An empty QString means there is no text of ours, both for another context and for a
        // source that is not in the table.
        if (std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        for (const auto& type : kFileTypes)
            if (std::strcmp(source, type.source) == 0)
                return LangText(type.id);
        return QString();
    });
    InstallQtTranslations(theApp.GetLanguageName());
    Step("language " + theApp.GetLanguageName());
    StartBrevant();
    // The server client library already runs here, so a refused start has to end it again;
    // GuardSingleInstance does that before it returns false.
    if (theUIConfig.UI_RunOnlyOneProgram && !GuardSingleInstance())
        return false;
    // Installed before the dialog, so keys and clicks in the login window pass through eventFilter
    // too. Both ways out below remove it again.
    qApp->installEventFilter(this);

    CDlgLogin login(m_accounts);
    if (g_loginHook)
        g_loginHook(&login);
    Step("login dialog");
    CQuitSignals::SetTarget(&login);
    // A cancelled login has not reached StartLoggedInSession, so only the library and the event
    // filter are undone here, not the per-login libraries.
    if (login.exec() != QDialog::Accepted) {
        Step("login cancelled");
        m_library.Reset();
        qApp->removeEventFilter(this);
        return false;
    }
    // The login the window made runs on into the session, which logs it out.
    m_login = CDirLogin::TakeRunning();
    StartLoggedInSession();
    ReturnFreedMemory();
    RunMainWindow();
    EndSession();
    // The session has already run and ended by now, so the result is false on this path too.
    return false;
}

void CClientSession::StartBrevant()
{
    _IDNInitParam param;
    FillInitParam(theUIConfig.GetProtocolVersion(), &param);
    m_library = CVaderLibrary::Start(&param);
    Step("server client library started");
}

bool CClientSession::GuardSingleInstance()
{
    m_instance = std::make_unique<CSingleInstance>(GetAppName());
    // Only First lets the start go on. RaisedOther ends it without a message, as the operator now
    // sees the other window; OtherNoAnswer has to tell the operator why nothing opens.
    switch (m_instance->Acquire()) {
    case CSingleInstance::Result::First:
        connect(m_instance.get(), &CSingleInstance::FrontRequested, this, [] {
            printf("Karvela: another start was brought to this instance\n");
            fflush(stdout);
        });
        Step("single instance");
        return true;
    case CSingleInstance::Result::RaisedOther:
        Step("another instance brought to the front");
        break;
    case CSingleInstance::Result::OtherNoAnswer:
        ShowLangMessage(80119);
        break;
    }
    m_instance.reset();
    m_library.Reset();
    return false;
}

void CClientSession::StartLoggedInSession()
{
    // The operator's idle time counts from the login until the first key
    // or click.
    g_lastActivity = GetTickCount();
    Step("logged in to " + theApp.GetLoginServer() + " as " + theApp.GetLoginUser());
    Step("per-login folder " + theApp.GetUserDataPath());
    m_viewer.Register([] { MAP_StartViewer(); },
                      [] {
                          // The viewer's call threads end with the session
                          // (they start again with the next session's first
                          // look-up).
                          MAP_EndProviderCalls();
                          MAP_StopViewer();
                      });
    // Address sources 1 and 3 ask the reverse-geocoding endpoints the
    // settings name.
    if (!theUIConfig.UI_ParseAddress_WebUrl1.empty() || !theUIConfig.UI_ParseAddress_WebUrl3.empty()) {
        // One address is enough to create the geocoder; the other setting is then passed on empty.
        CWebGeocoder::Settings web;
        web.googleUrl = theUIConfig.UI_ParseAddress_WebUrl1;
        web.baiduUrl = theUIConfig.UI_ParseAddress_WebUrl3;
        m_geocoder = std::make_shared<CWebGeocoder>(web);
        MAP_SetGeoProvider(m_geocoder);
    }
    m_mediaContext = LVR_GetMediaContext(0);
    const std::string hostFolder = MakeRecordHostFolder(FolderNameOf(theApp.GetUserDataPath()));
    // The start function refers to the local hostFolder, so it is valid only while this method
    // runs. The undo function captures nothing and can be called later by EndSession.
    m_recordings.Register([&] { IREC_Initialize(m_mediaContext, hostFolder.c_str()); }, [] { IREC_UnInitialize(); });
    const std::string language = theApp.GetLanguageName();
    // Two of the libraries take the language name in the ANSI code page, the recording library and
    // the map viewer take it as UTF-8, so both forms are kept.
    const std::string ansiLanguage = Utf8ToAnsi(language, MAX_PATH - 1);
    IREC_SetLanguage(language.c_str());
    MDVR_SetLanguage(ansiLanguage.c_str());
    JT808CFG_SetLanguage(ansiLanguage.c_str());
    MAP_SetViewerLanguage(language.c_str());
    const ViewerOptionBlock options = theUIConfig.BuildViewerOptions();
    MAP_SetViewerOptions(options.data());
    theApp.ReadSettings(theUIConfig);
    // A copy of the pointer, so the hook does not depend on this object. The hook serves later
    // mode changes; the call after it applies the present mode.
    void* context = m_mediaContext;
    theApp.SetRenderModeHook([context](int rgb16, int d3d9) { DXL_SetDisplayMode(context, rgb16, d3d9); });
    DXL_SetDisplayMode(m_mediaContext, theApp.GetDDrawRGB16(), theApp.GetD3D9());
    Step("libraries started");
}

// The login's downloads leave their buffers and the loader's copy of the
// device list (13 MB at 10,000 devices) freed in the download threads'
// heaps, where the allocator keeps them resident: the pages are handed back
// before the main window is built.
void CClientSession::ReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void CClientSession::RunMainWindow()
{
    // An installed runner replaces everything below, including the summary.
    if (g_mainRunner) {
        g_mainRunner();
        return;
    }
    const std::string summary = LoadedSummary();
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        // No display: the session reports what it loaded and ends.
        printf("Karvela: logged in to %s:%u as %s\n%s\n", theApp.GetLoginServer().c_str(), theApp.GetLoginPort(),
               theApp.GetLoginUser().c_str(), summary.c_str());
        fflush(stdout);
        return;
    }
    // The session window until the main dialog is built: what was loaded,
    // and the way out.
    QWidget window;
    // Paired with the call at the end of this method, which has to come while the window still
    // exists.
    MarkAppWindow(&window, true);
    window.setWindowTitle(LangText(10115));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QString::fromStdString(theApp.GetLoginUser() + "@" + theApp.GetLoginServer())));
    layout->addWidget(new QLabel(QString::fromStdString(summary)));
    auto* exit = new QPushButton(LangText(10002));
    layout->addWidget(exit);
    // The exit button and the closing of the last window both end this loop; without the second,
    // closing the window by its frame would leave the loop running with nothing on screen.
    QEventLoop loop;
    QObject::connect(exit, &QPushButton::clicked, &loop, &QEventLoop::quit);
    // The window lives on the stack, so Qt must not delete it on close.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.installEventFilter(this);
    window.show();
    CQuitSignals::SetTarget(&window);
    QObject::connect(qApp, &QApplication::lastWindowClosed, &loop, &QEventLoop::quit);
    loop.exec();
    MarkAppWindow(&window, false);
}

void CClientSession::EndSession()
{
    // The logout needs the server client library, which is therefore ended further down.
    m_login.Reset();
    m_recordings.Undo();
    if (m_geocoder) {
        // A look-up still waiting answers "not found" at once.
        MAP_SetGeoProvider(nullptr);
        // By now the viewer has no provider, so it hands no new look-up to the geocoder being shut
        // down. The viewer itself stops after that.
        m_geocoder->Shutdown();
        m_geocoder.reset();
    }
    m_viewer.Undo();
    // The command channel stops before the library ends.
    m_library.Reset();
    // The hook holds the media context, so it is removed before ExitInstance shuts the media
    // library down.
    theApp.SetRenderModeHook(nullptr);
    m_instance.reset();
    qApp->removeEventFilter(this);
    Step("session ended");
}

int CClientSession::ExitInstance()
{
    theApp.RestartIfRequested();
    LVR_Shutdown();
    theApp.ReleaseLanguage();
    // Stopped last, so the steps before it can still write to the log.
    theApp.StopDebugLog();
    return 0;
}

// Rebuilds a Windows message from the Qt event for the two page libraries. Only key releases and
// left or right button releases move the activity tick; a key press is passed on without counting.
bool CClientSession::eventFilter(QObject* watched, QEvent* event)
{
    MSG message{watched, 0, 0, 0, GetTickCount()};
    switch (event->type()) {
    case QEvent::KeyRelease:
        g_lastActivity = GetTickCount();
        message.message = WM_KEYUP;
        message.wParam = static_cast<uintptr_t>(static_cast<QKeyEvent*>(event)->nativeVirtualKey());
        break;
    case QEvent::KeyPress:
        message.message = WM_KEYDOWN;
        // Tab is recognised by its Qt key and sent as VK_TAB, because the native key code differs
        // between platforms.
        message.wParam = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab
                             ? VK_TAB
                             : static_cast<uintptr_t>(static_cast<QKeyEvent*>(event)->nativeVirtualKey());
        break;
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        // Other buttons are neither activity nor offered to the libraries.
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return QObject::eventFilter(watched, event);
        g_lastActivity = GetTickCount();
        message.message = button == Qt::LeftButton ? WM_LBUTTONUP : WM_RBUTTONUP;
        break;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
    // The first library that takes the message ends the search, and returning true keeps the event
    // from its widget.
    if (MDVR_DllPreTranslateMessage(&message) || JT808CFG_DllPreTranslateMessage(&message))
        return true;
    return QObject::eventFilter(watched, event);
}
