// The login dialog and the session start against the simulator on loopback,
// offscreen.
#include "base/CPrivateProfile.h"
#include "base/TickClock.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/karvela/CClientSession.h"
#include "client/karvela/CDlgLogin.h"
#include "client/karvela/CDlgRelogin.h"
#include "client/karvela/CLoadStore.h"
#include "client/karvela/LoginMessages.h"
#include "platform/livrane/LivraneMedia.h"
#include "platform/miravel/MiravelViewer.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "recording/include/Ostrana.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "termparam/include/Sollenta.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The counts matter to the tests: three devices and two groups are what the full login must leave
// in the kept store. Bus 3 is offline yet still counts, because the list carries devices whether
// or not they are connected. The one account, admin with 123456, makes any other password a
// refused login.
constexpr char kFleet[] = R"({ "companies": [ { "name": "",
  "users": [ { "name": "admin", "password": "123456" } ],
  "groups": [ { "id": 1, "name": "Line 1", "parent": -1 }, { "id": 2, "name": "Night", "parent": 1 } ],
  "devices": [ { "id": 1001, "name": "Bus 1", "idNo": "10001", "group": 1, "channels": 4 },
               { "id": 1002, "name": "Bus 2", "idNo": "10002", "group": 2, "channels": 8 },
               { "id": 1003, "name": "Bus 3", "idNo": "10003", "group": 2, "channels": 1, "online": false } ] } ] })";

// The system's clocks on a machine that has been up for more than ten
// years, made at half the tick counter's round (far from its wrap).
class CLongUpClock : public IClock {
public:
    CLongUpClock()
    {
        // Worked through: tenYears is 315360000000 ms, which holds 73 whole rounds of 4294967296,
        // so 74 rounds plus half a round are taken. SteadyMs() therefore starts near 319975063552,
        // a little over ten years, and its low 32 bits start near 2147483648. About 24 days remain
        // before those bits wrap, far longer than a test runs. Subtracting the real reading makes
        // the start the same on any machine.
        const uint64_t round = uint64_t{1} << 32, tenYears = 10ull * 365 * 24 * 3600 * 1000;
        m_offsetMs = (tenYears / round + 1) * round + round / 2 - m_real.SteadyMs();
    }
    uint64_t SteadyMs() override { return m_real.SteadyMs() + m_offsetMs; }
    // Wall time passes through unshifted, so just the time since start looks long and dates stay
    // real.
    int64_t WallSeconds() override { return m_real.WallSeconds(); }
    int WallMillis() override { return m_real.WallMillis(); }

private:
    CSystemClock m_real;
    uint64_t m_offsetMs = 0;
};

// Records the loader's stages on their way to the dialog.
class StageSpy : public QObject {
public:
    std::vector<int> stages;
    // Returning false lets the event go on to the dialog, which still has to act on the stage for
    // the login to advance. The payload is read in place and stays with the event.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (const LoadProgress* progress = PostedPayloadOf<CDlgLogin, LoadProgress>(e))
            stages.push_back(progress->stage);
        return false;
    }
};

// Runs a nested event loop, so the dialog's timers and posted events are handled while the test
// waits. The condition is called repeatedly, about once every 5 ms, and must therefore be free of
// side effects. The result is false if the time runs out first, which callers turn into a test
// failure.
bool WaitFor(const std::function<bool()>& done, int ms = 60000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    // The loop is the receiver, so a wait that ends early leaves no timer behind that could call
    // into a destroyed loop.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // A condition that already holds returns without entering the loop, so no events are handled
    // in that case.
    if (!done())
        loop.exec();
    // Asked afresh rather than remembered, so a condition met just as the time ran out still
    // counts as met.
    return done();
}

// The local account list: hands out its account, or none.
class FakeAccountPicker : public IAccountPicker {
public:
    bool PickAccount(QWidget* parent, LoginAccount* out) override
    {
        // Counted before the account is looked at, so a call that hands out nothing shows in calls
        // and parents too. In that case *out is left as the caller had it.
        ++calls;
        parents.push_back(parent);
        if (!account)
            return false;
        *out = *account;
        return true;
    }
    std::optional<LoginAccount> account;
    int calls = 0;
    std::vector<QWidget*> parents;
};

// Keeps the re-login dialog's lines and counts its switches of user.
class FakeReloginHost : public IReloginHost {
public:
    // The host owns the lines it is handed: they come from the event pool and go back there here.
    // Tests may read them through lines until the host is destroyed.
    ~FakeReloginHost() override
    {
        for (_tagEventInfo* line : lines)
            EventInfoPool().PutObj(line);
    }
    void AddSystemEvent(_tagEventInfo* line) override { lines.push_back(line); }
    void BeforeSwitchUser() override { ++switches; }
    std::vector<_tagEventInfo*> lines;
    int switches = 0;
};

// Each test gets a fresh data folder, a simulator on its own port and English texts. The client
// library is left out of SetUp, because the session tests check how the session itself brings the
// libraries up, or does not; tests that drive a dialog against the server call StartLibrary()
// first.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests within one process share the name, hence the removal before the folder is made.
        m_root = fs::temp_directory_path() / ("karvela_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // Has to come before InitDataFolder() below, so that the client's files land under m_root,
        // where the tests look for them in ZUQClient, and not in the user's own data folder.
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        CSimFleet fleet;
        std::string error;
        ASSERT_TRUE(fleet.LoadJson(kFleet, &error)) << error;
        m_server = std::make_unique<CSimServer>(std::move(fleet));
        // A free port can be taken by another test between the probe and
        // the bind; try a few.
        bool started = false;
        for (int attempt = 0; attempt < 5 && !started; ++attempt)
            started = m_server->Start(0);
        ASSERT_TRUE(started);
        theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
        theApp.InitDataFolder();
        UseLanguage("english");
    }
    void StartLibrary()
    {
        _IDNInitParam param{};
        VADERID_Initialize2(&param);
        VADERID_MCStartWork();
    }
    // Runs after each test, including those that never called StartLibrary(). The library stops
    // before the server it talks to, and the folder goes last, once nothing here is still using
    // it.
    void TearDown() override
    {
        VADERID_MCStopWork();
        VADERID_UnInitialize();
        m_server->Stop();
        SetLoadStore(nullptr);
        fs::remove_all(m_root);
    }
    void UseLanguage(const std::string& name) { theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + name); }
    template <typename T>
    T* Child(QWidget* dialog, const char* id)
    {
        // Controls are found by object name, which is the control's number as text. A wrong number
        // or a wrong widget type gives a null pointer, and most callers use the result without
        // checking it.
        return dialog->findChild<T*>(QString::fromLatin1(id));
    }
    void Fill(CDlgLogin& dialog, const QString& user, const QString& password, const QString& server)
    {
        Child<QLineEdit>(&dialog, "1012")->setText(user);
        Child<QLineEdit>(&dialog, "1013")->setText(password);
        Child<QComboBox>(&dialog, "1096")->setEditText(server);
    }
    // The server was started with port 0, meaning any free one, so the number is known only after
    // SetUp and has to be asked for.
    QString Port() const { return QString::number(m_server->LoginPort()); }

    fs::path m_root;
    std::unique_ptr<CSimServer> m_server;
    FakeAccountPicker m_accounts;
};

} // namespace

TEST_F(LoginTest, LogsInLoadsEveryStageAndSavesServerAndPort)
{
    StartLibrary();
    CDlgLogin dialog(m_accounts);
    StageSpy spy;
    // Installed before OnLogin() so that the first stage is seen as well.
    dialog.installEventFilter(&spy);
    dialog.show();
    Fill(dialog, "admin", "123456", "127.0.0.1:" + Port());
    dialog.OnLogin();
    EXPECT_TRUE(dialog.IsLoggingIn());
    // The port is split off at once, before any answer arrives: the box now shows the host alone.
    EXPECT_EQ(Child<QComboBox>(&dialog, "1096")->currentText(), "127.0.0.1");
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Stage 1 marks the start of a download and comes before each of the three: 8 ends the device
    // list, 9 the shield list and 5 the map marks. The downloads run one after another, so the
    // order is fixed.
    EXPECT_EQ(spy.stages, (std::vector<int>{1, 8, 1, 9, 1, 5}));
    EXPECT_EQ(GetKeptLoadStore().DeviceCount(), 3u);
    EXPECT_EQ(GetKeptLoadStore().GroupCount(), 2u);

    // The server text host:port was saved as server and port: DirSvr0 and
    // DirPort of the data folder's file, which the next start reads.
    const std::string ini = (m_root / "ZUQClient" / "ZuqClient.ini").string();
    char server[64] = {};
    GetPrivateProfileStringA("CONFIG", "DirSvr0", "", server, sizeof(server), ini.c_str());
    EXPECT_STREQ(server, "127.0.0.1");
    // The simulator's port differs from run to run, so a match here shows that the typed port was
    // saved and not a default.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("CONFIG", "DirPort", 0, ini.c_str())), m_server->LoginPort());
    EXPECT_EQ(theApp.GetLastServer(), "127.0.0.1");
    EXPECT_EQ(theApp.GetLoginPort(), m_server->LoginPort());
    EXPECT_EQ(dialog.GetUserFolder(), theApp.GetUserDataPath());
    EXPECT_TRUE(fs::is_directory(m_root / "ZUQClient" / "admin_127.0.0.1"));
}

TEST_F(LoginTest, WrongPasswordShowsItsStatusAndEnablesTheInputs)
{
    StartLibrary();
    CDlgLogin dialog(m_accounts);
    dialog.show();
    Fill(dialog, "admin", "wrong", "127.0.0.1:" + Port());
    dialog.OnLogin();
    QLabel* status = Child<QLabel>(&dialog, "1002");
    // The dialog stays open after a refusal, so the wait is on the status text instead of on the
    // dialog closing.
    ASSERT_TRUE(WaitFor([&] { return status->text() == LangText(10119); }));
    EXPECT_FALSE(dialog.IsLoggingIn());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Child<QLineEdit>(&dialog, "1012")->isEnabled());
    EXPECT_EQ(Child<QPushButton>(&dialog, "1")->text(), LangText(10103));
}

TEST_F(LoginTest, BadPortIsRefusedWithAMessage)
{
    StartLibrary();
    CRecordingMessageBoxes boxes;
    // Sends message boxes to the recorder for the length of the test; a real modal box would wait
    // for a click that never comes.
    CScopedMessageBoxService scoped(&boxes);
    // One text for each way to fail: below the range, just above it, not a number, and a valid
    // port without a host. Each must give exactly one box, which makes the four counted below.
    for (const char* text : {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:x", ":8500"}) {
        CDlgLogin dialog(m_accounts);
        dialog.show();
        Fill(dialog, "admin", "123456", QString::fromLatin1(text));
        dialog.OnLogin();
        EXPECT_FALSE(dialog.IsLoggingIn()) << text;
        dialog.reject();
    }
    ASSERT_EQ(boxes.texts.size(), 4u);
    EXPECT_TRUE(boxes.texts[0].endsWith(QStringLiteral("1~65535")));
}

// A login whose device list cannot be loaded says which part failed and
// why, in the dialog's status line, and gives the inputs back.
TEST_F(LoginTest, AFailedDeviceListSaysWhyInBothLanguages)
{
    StartLibrary();
    // Each row fills one of the two text columns and leaves the other null; the expected text is
    // taken from whichever is set.
    const struct {
        const char* control;
        const char* language;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"downrefuse 17", "english", "Loading the device list failed: the server refused it (error 23).", nullptr},
        {"downoverstate on", "english",
         "Loading the device list failed: the server's reply could not be read (larger than the client accepts, "
         "or damaged).",
         nullptr},
        {"downrefuse 17", "chinese", nullptr, "加载设备列表失败：服务器拒绝了请求（错误 23）。"},
    };
    for (const auto& c : cases) {
        UseLanguage(c.language);
        // The simulator lives for the whole test and keeps its switches, so both are turned off
        // before the row's own is set. Otherwise the refusal of the first row would still be on in
        // the second.
        m_server->ExecuteControl("downrefuse off");
        m_server->ExecuteControl("downoverstate off");
        m_server->ExecuteControl(c.control);
        CDlgLogin dialog(m_accounts);
        dialog.show();
        Fill(dialog, "admin", "123456", "127.0.0.1:" + Port());
        dialog.OnLogin();
        QLabel* status = Child<QLabel>(&dialog, "1002");
        const QString expected = QString::fromUtf8(c.english ? c.english : c.chinese);
        EXPECT_TRUE(WaitFor([&] { return status->text() == expected; }))
            << c.control << ": " << status->text().toStdString();
        EXPECT_FALSE(dialog.IsLoggingIn()) << c.control;
        EXPECT_TRUE(dialog.isVisible()) << c.control;
        EXPECT_TRUE(Child<QLineEdit>(&dialog, "1012")->isEnabled()) << c.control;
        dialog.reject();
    }
    UseLanguage("english");
}

TEST_F(LoginTest, EscapeWhileLoggingInLogsOutAndEnds)
{
    StartLibrary();
    // With no answer from the server the login stays pending, so the cancel cannot race against a
    // result.
    m_server->ExecuteControl("silent on");
    CDlgLogin dialog(m_accounts);
    dialog.show();
    Fill(dialog, "admin", "123456", "127.0.0.1:" + Port());
    dialog.OnLogin();
    ASSERT_TRUE(dialog.IsLoggingIn());
    dialog.reject(); // the Escape key
    // Checked without waiting: the cancel takes effect inside reject() itself.
    EXPECT_FALSE(dialog.IsLoggingIn());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The second press of the login button while logging in cancels instead.
    CDlgLogin again(m_accounts);
    again.show();
    Fill(again, "admin", "123456", "127.0.0.1:" + Port());
    again.OnLogin();
    again.OnLogin();
    EXPECT_FALSE(again.IsLoggingIn());
    EXPECT_EQ(Child<QLabel>(&again, "1002")->text(), LangText(10116));
}

TEST_F(LoginTest, TheAccountButtonTakesOverThePickedAccount)
{
    // theUIConfig is shared by all tests in the process. The destructor puts the setting back even
    // when an ASSERT leaves the test early.
    struct Restore {
        int saved = theUIConfig.login_dialog_show_user_manager;
        ~Restore() { theUIConfig.login_dialog_show_user_manager = saved; }
    } restore;
    // Hidden by the settings: the account list is never asked.
    theUIConfig.login_dialog_show_user_manager = 0;
    {
        CDlgLogin hidden(m_accounts);
        hidden.show();
        ASSERT_TRUE(Child<QPushButton>(&hidden, "1711")->isHidden());
        // Called directly, since a user cannot click a hidden button: the handler itself has to
        // respect the setting.
        hidden.OnAccountManager();
        EXPECT_EQ(m_accounts.calls, 0);
    }
    theUIConfig.login_dialog_show_user_manager = 1;
    CDlgLogin dialog(m_accounts);
    dialog.show();
    Fill(dialog, "admin", "123456", "127.0.0.1");
    auto* button = Child<QPushButton>(&dialog, "1711");
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isHidden());
    // None picked: the fields stay.
    button->click();
    EXPECT_EQ(m_accounts.calls, 1);
    EXPECT_EQ(m_accounts.parents, (std::vector<QWidget*>{&dialog}));
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1012")->text(), "admin");
    // A picked account fills user, password and server.
    m_accounts.account = LoginAccount{"night", "10.0.0.9:6605", "secret", 0, 0};
    button->click();
    EXPECT_EQ(m_accounts.calls, 2);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1012")->text(), "night");
    EXPECT_EQ(Child<QLineEdit>(&dialog, "1013")->text(), "secret");
    EXPECT_TRUE(Child<QComboBox>(&dialog, "1096")->currentText().startsWith("10.0.0.9"));
}

TEST_F(LoginTest, ARefusedReloginSwitchesUserAndHandsItsHostTheOfflineLine)
{
    StartLibrary();
    theApp.SetLoginParams("127.0.0.1", m_server->LoginPort(), "", "admin", "wrong");
    // Declared before the dialog, which holds a reference to it, so that it is destroyed after the
    // dialog.
    FakeReloginHost host;
    CDlgRelogin dialog(host);
    dialog.show();
    // Nothing is clicked: the dialog logs in by itself with the parameters set above and closes
    // when they are refused. It closes as Accepted, so GetSwitchUser() is what tells this outcome
    // apart.
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.GetSwitchUser());
    EXPECT_EQ(host.switches, 1);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0]->kind, 101);
    EXPECT_EQ(QString::fromStdString(host.lines[0]->text), LangText(31055));
}

TEST_F(LoginTest, ScreenshotsInBothLanguages)
{
    QDir().mkpath(QStringLiteral(ZUQ_SCREENSHOT_DIR));
    for (const char* language : {"english", "chinese"}) {
        // Set before the dialog is built, which takes its texts from the language loaded at that
        // time.
        UseLanguage(language);
        CDlgLogin dialog(m_accounts);
        const QImage shot = dialog.Snapshot();
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(dialog.windowTitle(), LangText(10115));
        EXPECT_FALSE(dialog.windowTitle().isEmpty());
        const QString path = QStringLiteral(ZUQ_SCREENSHOT_DIR "/login_%1.png").arg(QString::fromLatin1(language));
        EXPECT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    }
}

// Records the login statuses delivered to a login dialog.
class StatusSpy : public QObject {
public:
    int delivered = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        delivered += PostedPayloadOf<CDlgLogin, LoginStatusReport>(e) != nullptr;
        return false;
    }
};

// The library's login thread takes the callback and its user value under
// its lock and calls it outside: a status can come after the dialog went.
// One queued while the dialog lives goes with it undelivered; one reported
// after it went finds no live target and posts nothing.
TEST_F(LoginTest, AStatusReportedAsTheDialogGoesIsNotPosted)
{
    StatusSpy spy;
    // Installed on the application, not on the dialog, so the spy outlives the dialog and would
    // see a delivery to whatever object it went to.
    qApp->installEventFilter(&spy);
    auto* dialog = new CDlgLogin(m_accounts);
    // Fetched while the dialog lives; the same value is then passed once before and once after the
    // delete.
    void* user = dialog->LiveUser();
    OnLoginMsg<CDlgLogin>(VADERID_LOGIN_NO_ANSWER, user);
    delete dialog;
    OnLoginMsg<CDlgLogin>(VADERID_LOGIN_NO_ANSWER, user);
    // Gives a wrongly kept event its chance to be delivered; without this the count would be zero
    // in any case.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&spy);
    EXPECT_EQ(spy.delivered, 0);
}

TEST_F(LoginTest, CancelledLoginStartsNoLibraryAndKeepsTemplates)
{
    // A settings file already in the data folder is never overwritten.
    fs::create_directories(m_root / "ZUQClient");
    // Replaces the file SetUp left there. The temporary stream closes at the end of the statement,
    // so the text is on disk before the session starts. Lang.ini is removed next to show the other
    // half: a missing template is put back.
    std::ofstream(m_root / "ZUQClient" / "ZuqClient.ini") << "[CONFIG]\nMARK=kept\n";
    fs::remove(m_root / "ZUQClient" / "Lang.ini");
    CClientSession session(m_accounts);
    // InitInstance() does not return while the login dialog is open, so the exit is queued and
    // runs once the dialog's event loop does.
    CClientSession::SetLoginDialogHook(
        [](CDlgLogin* login) { QTimer::singleShot(0, login, [login] { login->OnExit(); }); });
    EXPECT_FALSE(session.InitInstance());
    CClientSession::SetLoginDialogHook(nullptr);
    EXPECT_EQ(session.Steps().back(), "login cancelled");
    EXPECT_EQ(MAP_IsViewerStarted(), 0);
    EXPECT_EQ(LVR_HasMediaContext(), 0);
    EXPECT_EQ(IREC_UnInitialize(), 1); // never started
    std::ifstream kept(m_root / "ZUQClient" / "ZuqClient.ini");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("MARK=kept"), std::string::npos);
    EXPECT_TRUE(fs::exists(m_root / "ZUQClient" / "Lang.ini"));
    session.ExitInstance();
}

TEST_F(LoginTest, SessionLogsInStartsTheLibrariesAndEnds)
{
    // Nobody types or clicks after the login: the idle time counts from the
    // login, not from the machine's start ten years before.
    CLongUpClock longUp;
    CScopedClock scopedClock(&longUp);
    // Read after the clock is swapped, so all three tick values come from the same clock. An
    // activity tick left at 0 would give a difference of about 2147483648 against the few seconds
    // up to inWindow, and the comparison at the end would fail.
    const DWORD beforeLogin = GetTickCount();
    DWORD lastActivity = 0, inWindow = 0;
    CClientSession session(m_accounts);
    const QString port = Port();
    CClientSession::SetLoginDialogHook([port](CDlgLogin* login) {
        QTimer::singleShot(0, login, [login, port] {
            login->findChild<QLineEdit*>(QStringLiteral("1012"))->setText(QStringLiteral("admin"));
            login->findChild<QLineEdit*>(QStringLiteral("1013"))->setText(QStringLiteral("123456"));
            login->findChild<QComboBox*>(QStringLiteral("1096"))->setEditText(QStringLiteral("127.0.0.1:") + port);
            login->OnLogin();
        });
    });
    bool viewerRan = false;
    int split = 0;
    // The terminal parameter pages start without texts; the start sets
    // their language.
    JT808CFG_SetLanguage("no_such_language");
    QString pagesTitle;
    // Stands in for the main window. The libraries can be checked just here, while the session
    // runs: by the time InitInstance() returns, the viewer has stopped again.
    CClientSession::SetMainWindowRunner([&] {
        lastActivity = CClientSession::GetLastActivityTick();
        inWindow = GetTickCount();
        viewerRan = MAP_IsViewerStarted() == 1 && LVR_HasMediaContext() == 1;
        IREC_GetRecSplitTime(&split);
        QGroupBox host;
        const BYTE empty[1] = {0};
        if (auto* pages = static_cast<QWidget*>(JT808CFG_DisplayConfig(&host, empty, 1)))
            pagesTitle = pages->findChild<QTreeWidget*>()->topLevelItem(0)->text(0);
        // Released while host, the parent of the pages, is still alive; pagesTitle keeps its own
        // copy of the text.
        JT808CFG_ReleaseConfig();
    });
    session.InitInstance();
    CClientSession::SetLoginDialogHook(nullptr);
    CClientSession::SetMainWindowRunner(nullptr);
    EXPECT_TRUE(viewerRan);
    // Unsigned differences: right across the tick counter's wrap.
    EXPECT_LE(static_cast<DWORD>(lastActivity - beforeLogin), static_cast<DWORD>(inWindow - beforeLogin))
        << "the idle time counts from the login";
    EXPECT_EQ(split, 60);
    EXPECT_FALSE(pagesTitle.isEmpty());
    EXPECT_TRUE(fs::exists(m_root / "ZUQClient" / "admin_127.0.0.1" / "IRecCtrl" / "IRecCtrl.ini") ||
                fs::is_directory(m_root / "ZUQClient" / "admin_127.0.0.1" / "IRecCtrl"));
    EXPECT_EQ(MAP_IsViewerStarted(), 0);
    EXPECT_EQ(session.Steps().back(), "session ended");
    session.ExitInstance();
    EXPECT_EQ(LVR_HasMediaContext(), 0);
}
