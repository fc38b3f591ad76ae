// Windows with loops of their own under the guard: the operator's input
// stays with the open window as under Qt's modality, while the main
// window's close and System > Exit still reach it and end every loop with
// its refusing answer. An executable of its own: the guard stays for the
// life of the process.
#include "platform/ui/widgets/WindowLoops.h"

#include "platform/ui/widgets/MessageBoxService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// The window system's close, as a window's close button sends it: a
// spontaneous close event, and the window hides when it is taken.
bool CloseButton(QWidget* window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window, &event); // as sent by the window system, spontaneous

    if (event.isAccepted())
        window->hide();
    return event.isAccepted();
}

// A main window as the client's: System > Exit and another command, a
// button, its close and Exit reachable during loops; closing it ends them.
class CMain : public QMainWindow {
public:
    CMain()
    {
        QMenu* system = menuBar()->addMenu("System");
        exit = system->addAction("Exit");
        other = system->addAction("Settings");
        connect(exit, &QAction::triggered, this, &QWidget::close);
        connect(other, &QAction::triggered, this, [this] { ++others; });
        button = new QPushButton("Play", this);
        setCentralWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++others; });
        LetCloseDuringWindowLoops(this);
        LetUseDuringWindowLoops(menuBar());
        LetUseDuringWindowLoops(exit);
        resize(600, 400);
    }
    QAction* exit;
    QAction* other;
    QPushButton* button;
    int others = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        EndWindowLoops(this);
        QMainWindow::closeEvent(event);
    }
};

class WindowLoopsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallWindowLoopGuard(); }
    void SetUp() override
    {
        m_main = std::make_unique<CMain>();
        m_main->show();
        m_main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
    }
    void TearDown() override { m_main.reset(); }

    std::unique_ptr<CMain> m_main;
};

// What the operator can ask; each returns its answer as text once its loop
// has ended.
struct Kind {
    const char* name;
    std::function<std::string(QWidget*)> ask;
    const char* refused;
};

std::vector<Kind> Kinds()
{
    const auto box = [](MessageButtons buttons) {
        return [buttons](QWidget* parent) { return std::to_string(UiMessageBox(parent, "Sure?", buttons)); };
    };
    return {
        {"notice", box(MessageButtons::Ok), "1"},
        {"OK or Cancel", box(MessageButtons::OkCancel), "2"},
        {"Yes or No", box(MessageButtons::YesNo), "7"},
        {"Yes, No or Cancel", box(MessageButtons::YesNoCancel), "2"},
        {"file to open",
         [](QWidget* parent) {
             return "[" + GetMessageBoxService().OpenFileName(parent, "Open", "/tmp", "*").toStdString() + "]";
         },
         "[]"},
        {"file to save",
         [](QWidget* parent) {
             return "[" + GetMessageBoxService().SaveFileName(parent, "Save", "/tmp/x.txt", "*").toStdString() + "]";
         },
         "[]"},
        {"folder",
         [](QWidget* parent) {
             return "[" + GetMessageBoxService().FolderName(parent, "Folder", "/tmp").toStdString() + "]";
         },
         "[]"},
        // A dialog run with exec() asking from within: its question, then
        // the dialog's own answer; nothing more is asked once the client
        // closes.
        {"question of a dialog",
         [](QWidget* parent) {
             QDialog dialog(parent);
             std::string answers;
             QTimer::singleShot(0, &dialog, [&] {
                 answers = std::to_string(UiMessageBox(&dialog, "Save the changes?", MessageButtons::YesNoCancel));
                 answers += "," + std::to_string(UiMessageBox(&dialog, "Really?", MessageButtons::OkCancel));
                 UiMessageBox(&dialog, "Saved.", MessageButtons::Ok);
             });
             const int result = dialog.exec();
             return answers + "," + std::to_string(result);
         },
         "2,2,0"},
    };
}

// The loop runs, yet neither Qt's modality blocks the main window nor
// does the operator's input reach it: only its close and System > Exit.
TEST_F(WindowLoopsTest, EachKindOfQuestionEndsWithItsRefusingAnswerWhicheverWayTheClientCloses)
{
    const std::pair<const char*, std::function<void(CMain*)>> ways[] = {
        // The window system's close, as its close button sends it.
        {"close button", [](CMain* main) { EXPECT_TRUE(CloseButton(main)); }},
        // The operator opens System and clicks Exit.
        {"System > Exit",
         [](CMain* main) {
             QMenu* system = main->exit->menu() ? nullptr : qobject_cast<QMenu*>(main->exit->parent());
             ASSERT_NE(nullptr, system);
             QTest::mouseClick(main->menuBar(), Qt::LeftButton, {},
                               main->menuBar()->actionGeometry(system->menuAction()).center());
             ASSERT_TRUE(PumpUntil([&] { return system->isVisible(); }));
             // Another command of the menu does nothing meanwhile.
             QTest::mouseClick(system, Qt::LeftButton, {}, system->actionGeometry(main->other).center());
             EXPECT_EQ(0, main->others);
             if (!system->isVisible()) {
                 QTest::mouseClick(main->menuBar(), Qt::LeftButton, {},
                                   main->menuBar()->actionGeometry(system->menuAction()).center());
                 ASSERT_TRUE(PumpUntil([&] { return system->isVisible(); }));
             }
             QTest::mouseClick(system, Qt::LeftButton, {}, system->actionGeometry(main->exit).center());
         }},
        // The login session ends: a posted close.
        {"session's end", [](CMain* main) { QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection); }},
    };
    for (const Kind& kind : Kinds()) {
        for (const auto& [way, close] : ways) {
            SCOPED_TRACE(std::string(kind.name) + " / " + way);
            m_main->show();
            m_main->others = 0;
            std::string answer = "none";
            bool checked = false;
            QElapsedTimer elapsed;
            QTimer::singleShot(0, m_main.get(), [&] {
                // Inside the loop of the innermost window.
                QTimer::singleShot(100, m_main.get(), [&] {
                    ASSERT_TRUE(PumpUntil([&] { return IsWindowLoopRunning(); }));
                    QWidget* open = InnermostWindowLoop();
                    ASSERT_NE(nullptr, open);
                    EXPECT_TRUE(open->isVisible());
                    EXPECT_EQ(nullptr, QGuiApplication::modalWindow());
                    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
                    // The operator's click on the main window does nothing.
                    QTest::mouseClick(m_main->button, Qt::LeftButton);
                    EXPECT_EQ(0, m_main->others);
                    checked = true;
                    elapsed.start();
                    close(m_main.get());
                });
                answer = kind.ask(m_main.get());
            });
            ASSERT_TRUE(PumpUntil([&] { return answer != "none"; }, 30000));
            EXPECT_TRUE(checked);
            EXPECT_LT(elapsed.elapsed(), 5000);
            EXPECT_EQ(kind.refused, answer);
            EXPECT_FALSE(m_main->isVisible());
            EXPECT_FALSE(IsWindowLoopRunning());
            EXPECT_EQ(0, m_main->others);
            for (QWidget* top : QApplication::topLevelWidgets())
                EXPECT_FALSE(top->isVisible() && top != m_main.get()) << top->metaObject()->className();
            // While the window stays closed nothing more is asked.
            EXPECT_EQ(IDCANCEL, UiMessageBox(nullptr, "Again?", MessageButtons::OkCancel));
        }
    }
}

// Without a close the open window keeps the input: other windows' close
// buttons and clicks do nothing, a click brings the open window back to the
// front; its own buttons answer. Once it is answered the main window works
// again and questions are shown again.
TEST_F(WindowLoopsTest, TheOpenWindowKeepsTheInputUntilItIsAnswered)
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    int answer = 0;
    QTimer::singleShot(0, m_main.get(), [&] {
        QTimer::singleShot(50, m_main.get(), [&] {
            auto* box = qobject_cast<QMessageBox*>(InnermostWindowLoop());
            ASSERT_NE(nullptr, box);
            EXPECT_FALSE(CloseButton(&other));
            EXPECT_TRUE(other.isVisible());
            QTest::mouseClick(m_main->button, Qt::LeftButton);
            EXPECT_EQ(0, m_main->others);
            QTest::keyClick(m_main->button, Qt::Key_Space);
            EXPECT_EQ(0, m_main->others);
            m_main->other->trigger(); // the program's own call still runs
            EXPECT_EQ(1, m_main->others);
            // A menu the open window makes without a parent takes clicks.
            QMenu loose;
            int picked = 0;
            QAction* pick = loose.addAction("Copy");
            QObject::connect(pick, &QAction::triggered, [&] { ++picked; });
            loose.popup(box->mapToGlobal(QPoint(5, 5)));
            ASSERT_TRUE(PumpUntil([&] { return loose.isVisible(); }));
            QTest::mouseClick(&loose, Qt::LeftButton, {}, loose.actionGeometry(pick).center());
            EXPECT_EQ(1, picked);
            EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == box; }));
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        answer = UiMessageBox(m_main.get(), "Delete?", MessageButtons::YesNo);
    });
    ASSERT_TRUE(PumpUntil([&] { return answer != 0; }));
    EXPECT_EQ(IDYES, answer);
    EXPECT_TRUE(m_main->isVisible());
    EXPECT_FALSE(IsWindowLoopRunning());
    QTest::mouseClick(m_main->button, Qt::LeftButton);
    EXPECT_EQ(2, m_main->others);
    EXPECT_TRUE(CloseButton(&other));
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(AreWindowLoopsRefused());
}

} // namespace
