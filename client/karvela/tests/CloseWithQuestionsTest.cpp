// The whole client's main window, offscreen, logged in to the simulator on
// loopback, closes with any question open: each kind of question the
// client shows (the talk-back's and the voice's questions, the remote
// playback window, the download folder picker, the parameter pages, the
// map-limit question shown without waiting) is opened in the client's own
// windows, and the client is closed three ways (the close button, System >
// Exit, the session's end). Each way ends the client within 5 s and the
// question with its refusing answer. An executable of its own: the guard
// of windows with loops of their own stays for the life of the process.
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/karvela/CLocalAccountPicker.h"
#include "client/karvela/CMainDialogRunner.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/recsearch/CDlgRecSearch.h"
#include "client/services/MainCommandIds.h"
#include "client/session/CEventModels.h"
#include "client/session/CLoginSession.h"
#include "client/treepane/CDlgPaneDev.h"
#include "client/voice/widgets/CDlgVoIP.h"
#include "platform/ui/widgets/MessageBoxService.h"
#include "platform/ui/widgets/PostClose.h"
#include "platform/ui/widgets/WindowLoops.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"
#include "testsupport/SimLoginSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

SimCompany Fleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups = {{1, "Line 1", -1}};
    for (int d = 0; d < 3; ++d) {
        SimDevice device;
        device.id = 1001 + d;
        device.name = "Bus " + std::to_string(d + 1);
        device.idNo = std::to_string(10001 + d);
        device.group = 1;
        device.channels = 4;
        device.online = true;
        device.route = {{113.2 + d * 0.05, 23.1}, {113.21 + d * 0.05, 23.11}};
        company.devices.push_back(device);
    }
    return company;
}

// The Qt boxes and pickers as the client shows them, each answer noted.
class CAnswerWatch : public IMessageBoxService {
public:
    explicit CAnswerWatch(IMessageBoxService& shown) : m_shown(shown) {}
    struct Answer {
        QString text; // the question's text, or the picker's caption
        std::string answer;
    };
    std::vector<Answer> answers;

    int MessageBox(QWidget* parent, const QString& text, MessageButtons buttons) override
    {
        const int answer = m_shown.MessageBox(parent, text, buttons);
        answers.push_back({text, std::to_string(answer)});
        return answer;
    }
    void OpenMessageBox(QWidget* parent, const QString& text, MessageButtons buttons,
                        std::function<void(int)> done) override
    {
        m_shown.OpenMessageBox(parent, text, buttons, [this, text, done](int answer) {
            answers.push_back({text, std::to_string(answer)});
            if (done)
                done(answer);
        });
    }
    void CloseOpenBoxes() override { m_shown.CloseOpenBoxes(); }
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override
    {
        return Note(caption, m_shown.OpenFileName(parent, caption, folder, filter));
    }
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter) override
    {
        return Note(caption, m_shown.SaveFileName(parent, caption, path, filter));
    }
    QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override
    {
        return Note(caption, m_shown.FolderName(parent, caption, folder));
    }

private:
    QString Note(const QString& caption, const QString& picked)
    {
        answers.push_back({caption, "[" + picked.toStdString() + "]"});
        return picked;
    }
    IMessageBoxService& m_shown;
};

template <class T>
T* FindWindow(QWidget* root)
{
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(widget))
            return found;
    return nullptr;
}

CVDvsDevice* Bus(int id)
{
    return CVMgrDevice::GetInstance()->FindDevice(id);
}

// Bus 1 talked with, as the device tree's menu starts it.
void StartTalkback(CZuqClientDlg& window)
{
    window.ShowVoIP(VoiceKind::Talkback);
    window.StartVoice(VoiceKind::Talkback, 1001, 3, false, 0);
}

// A question the client shows: how the operator opens it (returns once
// it is answered, or at once for one shown without waiting), the text or
// caption it shows (empty: a window of its own, answered by its result)
// and its refusing answer.
struct Kind {
    const char* name;
    std::function<void(CZuqClientDlg&)> open;
    int textId;
    std::string refused;
};

std::vector<Kind> Kinds()
{
    return {
        {"talk-back: the voice window closed while talking",
         [](CZuqClientDlg& window) {
             StartTalkback(window);
             CDlgVoIP* voice = FindWindow<CDlgVoIP>(&window);
             ASSERT_NE(nullptr, voice);
             voice->reject();
         },
         25025, "2"},
        {"voice: the talk-back stopped for a channel's sound",
         [](CZuqClientDlg& window) {
             StartTalkback(window);
             EXPECT_EQ(0, window.Calls().StopTalkAndMonitor());
         },
         25027, "2"},
        {"playback window",
         [](CZuqClientDlg& window) {
             CDlgRecSearch* search = FindWindow<CDlgRecSearch>(&window);
             ASSERT_NE(nullptr, search);
             search->OnPlayRecord();
         },
         0, "0"},
        {"download folder",
         [](CZuqClientDlg& window) {
             CDlgRecSearch* search = FindWindow<CDlgRecSearch>(&window);
             ASSERT_NE(nullptr, search);
             const std::string before = theApp.GetDownloadPath();
             search->OnSetDownloadFolder();
             EXPECT_EQ(before, theApp.GetDownloadPath());
         },
         10013, "[]"},
        {"parameter pages",
         [](CZuqClientDlg& window) {
             ASSERT_NE(nullptr, Bus(1002));
             window.OpenParamConfig(Bus(1002));
         },
         0, "0"},
        // Shown without waiting: a vehicle more than the map takes. The
        // map emptied, the first takes its one place (once the map has
        // it), the next asks (once no notice is open beside the window).
        {"map limit",
         [](CZuqClientDlg& window) {
             theApp.SetVehiCount(1);
             window.SettingsChanged();
             CEventModels* events = &window.Session().EventModels();
             while (events->GetMonitorRowCount() > 0)
                 events->RemoveMonitorRow(0);
             ASSERT_TRUE(PumpUntil(
                 [&] {
                     events->AddMonitorVehicle(Bus(1001), true, false);
                     return events->CountVehiclesOnMap() >= 1;
                 },
                 10000));
             ASSERT_TRUE(PumpUntil(
                 [&] {
                     if (!window.isVisible() || IsMessageBoxOpen())
                         return true;
                     events->AddMonitorVehicle(Bus(1002), true, false);
                     return false;
                 },
                 10000));
         },
         0, "2"},
    };
}

// The window system's close, as a window's close button sends it.
void CloseButton(QWidget* window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window, &event);
    if (event.isAccepted())
        window->hide();
}

// The operator opens System and clicks Exit.
void SystemExit(CZuqClientDlg& window)
{
    QAction* exit = window.GetCommandAction(cmd::kExit);
    ASSERT_NE(nullptr, exit);
    QMenu* system = nullptr;
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(exit))
            system = top->menu();
    ASSERT_NE(nullptr, system);
    QTest::mouseClick(window.menuBar(), Qt::LeftButton, {},
                      window.menuBar()->actionGeometry(system->menuAction()).center());
    ASSERT_TRUE(PumpUntil([&] { return system->isVisible(); }, 5000));
    QTest::mouseClick(system, Qt::LeftButton, {}, system->actionGeometry(exit).center());
}

struct Way {
    const char* name;
    std::function<void(CZuqClientDlg&)> close;
};

const Way kWays[] = {
    {"close button", [](CZuqClientDlg& window) { CloseButton(&window); }},
    {"System > Exit", SystemExit},
    // The login session ends (the re-login refused, a new theme): a posted
    // close.
    {"session's end", [](CZuqClientDlg& window) { PostClose(&window); }},
};

class CloseWithQuestionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallWindowLoopGuard();
        s_dir = new QTemporaryDir;
        qputenv("XDG_DATA_HOME", s_dir->path().toUtf8());
        theApp.LoadLanguage(QDir(QCoreApplication::applicationDirPath()).filePath("Language/english").toStdString());
        CSimFleet fleet;
        fleet.AddCompany(Fleet());
        s_sim = new CSimServer(std::move(fleet));
        ASSERT_TRUE(s_sim->Start());
        VADERID_Initialize2(nullptr);
        VADERID_MCStartWork();
    }
    static void TearDownTestSuite()
    {
        VADERID_UnInitialize();
        delete s_sim;
        s_sim = nullptr;
        CVMgrDevice::ReleaseInstance();
        theApp.ReleaseLanguage();
        delete s_dir;
        s_dir = nullptr;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline CSimServer* s_sim = nullptr;
};

} // namespace

TEST_F(CloseWithQuestionsTest, EachKindOfQuestionEndsWithItsRefusingAnswerWhicheverWayTheClientCloses)
{
    IMessageBoxService& shown = GetMessageBoxService(); // the Qt boxes
    CLocalAccountPicker accounts;
    for (const Kind& kind : Kinds()) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(std::string(kind.name) + " / " + way.name);
            theUIConfig = CUIConfig();
            theApp.SetVehiCount(10);
            theApp.SetDevOnlineAddGps(0); // no vehicle joins the map by itself
            CVMgrDevice::GetInstance()->ClearAll();
            // The session's end releases the process's managers it made:
            // each session takes them anew, as the client's start does.
            const CClientModel model = CClientModel::Process();
            ASSERT_TRUE(LoginToSimulator(s_sim->LoginPort(), "zuq"));
            CAnswerWatch watch(shown);
            CScopedMessageBoxService scoped(&watch);
            QElapsedTimer elapsed;
            bool opened = false;      // the question was open when the client was closed
            std::string dialogResult; // the result of a window of its own
            bool driven = false;
            RunMainDialog(model, accounts, [&](CZuqClientDlg& window) {
                driven = true;
                window.GetPaneDev()->StartReload();
                ASSERT_TRUE(PumpUntil([&] { return Bus(1003) != nullptr; }, 30000));
                // Once the question is open: the client is closed.
                auto* poll = new QTimer(&window);
                poll->setInterval(50);
                QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
                    if (!IsWindowLoopRunning() && !IsMessageBoxOpen())
                        return;
                    poll->stop();
                    opened = true;
                    auto* dialog = qobject_cast<QDialog*>(InnermostWindowLoop());
                    if (dialog && !qobject_cast<QMessageBox*>(dialog))
                        QObject::connect(dialog, &QDialog::finished,
                                         [&](int result) { dialogResult = std::to_string(result); });
                    elapsed.start();
                    // A client that does not end fails here instead of
                    // hanging: its loops are ended for the next case.
                    QTimer::singleShot(15000, &window, [&window] {
                        ADD_FAILURE() << "the client did not end";
                        EndWindowLoops(&window);
                        window.hide();
                    });
                    way.close(window);
                });
                poll->start();
                kind.open(window);
                // A question that did not open fails, and the client ends.
                if (!PumpUntil([&] { return opened; }, 10000)) {
                    ADD_FAILURE() << "the question did not open";
                    window.close();
                }
            });
            // The client has ended.
            EXPECT_TRUE(driven);
            EXPECT_TRUE(opened);
            EXPECT_TRUE(elapsed.isValid());
            if (elapsed.isValid()) {
                EXPECT_LT(elapsed.elapsed(), 5000);
            }
            EXPECT_FALSE(IsWindowLoopRunning());
            for (QWidget* top : QApplication::topLevelWidgets())
                EXPECT_FALSE(top->isVisible()) << top->metaObject()->className();
            if (kind.textId == 0 && kind.refused == "0") {
                EXPECT_EQ(kind.refused, dialogResult);
            } else {
                ASSERT_FALSE(watch.answers.empty());
                EXPECT_EQ(kind.refused, watch.answers.back().answer);
                if (kind.textId != 0) {
                    EXPECT_EQ(QString::fromStdString(GetLangText(kind.textId)), watch.answers.back().text);
                }
            }
        }
    }
}
