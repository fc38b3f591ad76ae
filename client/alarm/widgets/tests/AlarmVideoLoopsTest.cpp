// The alarm video window beside a dialog that runs a loop of its own, under
// the client's guard of such loops, offscreen: its close box and its own
// buttons work while the dialog is open, a click on it leaves the dialog on
// top, it is transient for the main window and never stays on top of every
// program, and it comes up without covering another program. An executable
// of its own: the guard stays for the life of the process.
#include "client/alarm/widgets/CDlgAlarmVideo.h"
#include "platform/ui/widgets/WindowLoops.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

// A page of four cells with a button of its own, as a cell's toolbar has.
class CButtonPage : public IAlarmVideoPage {
public:
    CButtonPage() : button(new QPushButton("Snapshot", &widget))
    {
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    QWidget* Window() override { return &widget; }
    int FindCell(int deviceId, int channel, int) override
    {
        for (int i = 0; i < 4; ++i)
            if (cells[i] == deviceId * 100 + channel)
                return i;
        return -1;
    }
    void PlayInNextCell(int deviceId, int channel, int) override
    {
        for (int& cell : cells)
            if (cell < 0) {
                cell = deviceId * 100 + channel;
                return;
            }
    }
    int CountBusyFirstCells() override
    {
        int busy = 0;
        for (int cell : cells)
            busy += cell >= 0;
        return busy;
    }
    void ToggleMaximize() override {}
    void Maximize() override {}
    void SetSplitMode(int) override {}
    void CloseTimedOutCells(int) override {}
    void CloseAllCells() override
    {
        for (int& cell : cells)
            cell = -1;
    }

    int cells[4] = {-1, -1, -1, -1};
    QWidget widget;
    QPushButton* button;
    int clicks = 0;
};

class CNullHost : public IAlarmVideoHost {
public:
    void SetAlarmVideoMode(bool) override {}
    void RestoreMainWindow() override { ++restores; }
    int restores = 0;
};

// Counts the raises of a window.
struct RaiseCount : QObject {
    int raises = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        raises += event->type() == QEvent::ZOrderChange ? 1 : 0;
        return false;
    }
};

class AlarmVideoLoopsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallWindowLoopGuard(); }
    void SetUp() override
    {
        m_main.resize(800, 600);
        m_main.show();
        m_main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_main));
        auto page = std::make_unique<CButtonPage>();
        m_page = page.get();
        m_video = std::make_unique<CDlgAlarmVideo>(std::move(page), &m_host, &m_main);
    }
    void TearDown() override { m_video.reset(); }

    // Runs check inside a dialog of the main window shown modally, the way
    // Devices > Parameters… runs; the dialog is closed afterwards.
    void InsideModalDialog(const std::function<void(QDialog&)>& check)
    {
        QDialog dialog(&m_main);
        dialog.resize(400, 300);
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            ASSERT_TRUE(PumpUntil([&] { return InnermostWindowLoop() == &dialog; }));
            check(dialog);
            ran = true;
            dialog.reject();
        });
        dialog.exec();
        EXPECT_TRUE(ran);
    }

    QWidget m_main;
    CNullHost m_host;
    CButtonPage* m_page = nullptr;
    std::unique_ptr<CDlgAlarmVideo> m_video;
};

// The close box and the video's own buttons work while a modal dialog of
// the client is open; the dialog's loop goes on.
TEST_F(AlarmVideoLoopsTest, ItsCloseAndButtonsWorkWhileAModalDialogIsOpen)
{
    m_video->ShowAlarmVideo(7, 0, 0);
    ASSERT_TRUE(m_video->isVisible());
    InsideModalDialog([&](QDialog& dialog) {
        QTest::mouseClick(m_page->button, Qt::LeftButton);
        EXPECT_EQ(1, m_page->clicks);
        // The window system's close, as the video's close box sends it.
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        qApp->notify(m_video.get(), &close);
        EXPECT_TRUE(close.isAccepted());
        EXPECT_TRUE(m_video->isHidden());
        EXPECT_EQ(0, m_page->CountBusyFirstCells());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(&dialog, InnermostWindowLoop());
    });
    // Beside a window without that leave, the close still waits for the
    // dialog, as before.
    QWidget other;
    other.show();
    InsideModalDialog([&](QDialog&) {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        qApp->notify(&other, &close);
        EXPECT_FALSE(close.isAccepted());
    });
}

// Transient for the main window and never on top of every program; a click
// on it while a modal dialog is open (the window system then raises and
// activates it) puts the dialog back above it; an alarm meanwhile does not
// raise it over the dialog.
TEST_F(AlarmVideoLoopsTest, ItLiesUnderTheModalDialogInUse)
{
    EXPECT_FALSE(m_video->windowFlags() & Qt::WindowStaysOnTopHint);
    m_video->ShowAlarmVideo(7, 0, 0);
    ASSERT_TRUE(m_video->isVisible());
    ASSERT_NE(nullptr, m_video->windowHandle());
    EXPECT_EQ(m_main.windowHandle(), m_video->windowHandle()->transientParent());
    EXPECT_FALSE(m_video->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    RaiseCount videoRaises;
    m_video->installEventFilter(&videoRaises);
    InsideModalDialog([&](QDialog& dialog) {
        RaiseCount dialogRaises;
        dialog.installEventFilter(&dialogRaises);
        m_video->ShowAlarmVideo(7, 1, 0);
        QTest::qWait(50);
        EXPECT_EQ(0, videoRaises.raises);
        m_video->activateWindow();
        EXPECT_TRUE(PumpUntil([&] { return dialogRaises.raises > 0; }));
        EXPECT_EQ(0, videoRaises.raises);
        EXPECT_TRUE(dialog.isVisible());
        dialog.removeEventFilter(&dialogRaises);
    });
    m_video->removeEventFilter(&videoRaises);
}

// While another program has the keyboard an alarm shows the window without
// raising it or the main window over that program; while the operator works
// in the client it comes to the front as before.
TEST_F(AlarmVideoLoopsTest, ItDoesNotComeUpOverAnotherProgram)
{
    RaiseCount raises;
    m_video->installEventFilter(&raises);
    QApplication::setActiveWindow(nullptr); // another program took the keyboard
    m_video->ShowAlarmVideo(7, 0, 0);
    EXPECT_TRUE(m_video->isVisible());
    EXPECT_EQ(0, raises.raises);
    EXPECT_EQ(0, m_host.restores);
    // Shown already: a further alarm does not raise it either.
    ASSERT_TRUE(PumpUntil([] { return QApplication::activeWindow() != nullptr; }));
    QApplication::setActiveWindow(nullptr);
    m_video->ShowAlarmVideo(7, 1, 0);
    QTest::qWait(50);
    EXPECT_EQ(0, raises.raises);

    m_video->reject();
    m_main.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &m_main; }));
    m_video->ShowAlarmVideo(7, 2, 0);
    EXPECT_GE(raises.raises, 1);
    EXPECT_EQ(1, m_host.restores);
    m_video->removeEventFilter(&raises);
}

} // namespace
