#include "client/karvela/CQuitSignals.h"

#include "platform/ui/widgets/WindowLoops.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, as the handler sees it (-1: no handler installed).
std::atomic<int> g_writeFd{-1};
int g_readFd = -1;
struct sigaction g_previous[3];
bool g_active = false; // an object has installed the handlers

QPointer<QWidget> g_target;
int g_requested = 0;
bool g_pending = false; // a signal came and its window is not closed yet

void OnSignal(int number)
{
    const int saved = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe already holds a request: the byte may go.
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

CQuitSignals::CQuitSignals()
{
    if (g_active)
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("Karvela: the pipe for the system's signals");
        return;
    }
    g_readFd = fds[0];
    g_writeFd = fds[1];
    m_notifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    g_active = true;
    g_requested = 0;
    m_installed = true;
}

CQuitSignals::~CQuitSignals()
{
    if (!m_installed)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    const int writeFd = g_writeFd.exchange(-1);
    delete m_notifier;
    close(writeFd);
    close(g_readFd);
    g_readFd = -1;
    g_active = false;
    g_pending = false;
}

void CQuitSignals::SetTarget(QWidget* window)
{
    g_target = window;
    // A signal that found no window closes this one as soon as it shows.
    if (g_pending && window)
        QTimer::singleShot(0, window, &CQuitSignals::CloseTarget);
}

int CQuitSignals::Requested()
{
    return g_requested;
}

void CQuitSignals::OnReadable()
{
    unsigned char bytes[64];
    ssize_t got;
    while ((got = read(g_readFd, bytes, sizeof bytes)) > 0) {
        g_requested = bytes[got - 1];
        g_pending = true;
    }
    CloseTarget();
}

// The window closes as on the operator's close: the windows with loops of
// their own that it opened end first (each as if cancelled), so the close
// works while a dialog or a question is open.
void CQuitSignals::CloseTarget()
{
    QWidget* window = g_target.data();
    if (!g_pending || !window || !window->isVisible())
        return;
    g_pending = false;
    std::printf("Karvela: signal %d: the client closes\n", g_requested);
    std::fflush(stdout);
    EndWindowLoops(window);
    window->close();
}
