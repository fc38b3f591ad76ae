// SIGTERM, SIGINT and SIGHUP close the window the session runs as the
// operator's close does, a dialog open over it included; a signal that
// comes before any window shows closes the first one named.
#include "client/karvela/CQuitSignals.h"
#include "platform/ui/widgets/WindowLoops.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

struct SignalCase {
    int number;
    const char* name;
};

const SignalCase kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// True once done() holds, while the event loop turns; false after ms.
bool WaitForQuit(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace

TEST(QuitSignals, EachSignalClosesTheWindowAndTheDialogOpenOverIt)
{
    InstallWindowLoopGuard();
    for (const SignalCase& sig : kSignals) {
        SCOPED_TRACE(sig.name);
        CQuitSignals quitSignals;
        QWidget window;
        window.show();
        CQuitSignals::SetTarget(&window);
        QDialog dialog(&window);
        int result = -1;
        QTimer::singleShot(0, &dialog, [&] {
            ASSERT_TRUE(WaitForQuit([&] { return dialog.isVisible(); }, 10000));
            std::raise(sig.number);
        });
        // A watchdog: a dialog the signal did not end fails instead of hanging.
        QTimer::singleShot(20000, &dialog, [&] { dialog.done(99); });
        result = dialog.exec();
        EXPECT_EQ(QDialog::Rejected, result) << "the dialog ended as if cancelled";
        EXPECT_TRUE(WaitForQuit([&] { return !window.isVisible(); }, 10000));
        EXPECT_EQ(sig.number, CQuitSignals::Requested());
    }
}

TEST(QuitSignals, ASignalBeforeAnyWindowClosesTheFirstOneShown)
{
    CQuitSignals quitSignals;
    CQuitSignals::SetTarget(nullptr);
    std::raise(SIGTERM);
    // Read while no window is named: nothing to close yet.
    ASSERT_TRUE(WaitForQuit([] { return CQuitSignals::Requested() == SIGTERM; }, 10000));
    QWidget window;
    window.show();
    CQuitSignals::SetTarget(&window);
    EXPECT_TRUE(WaitForQuit([&] { return !window.isVisible(); }, 10000));
}

TEST(QuitSignals, TheProcessKeepsItsOwnActionsOnceTheObjectGoes)
{
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    {
        CQuitSignals quitSignals;
        struct sigaction during {};
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(before.sa_handler, during.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}
