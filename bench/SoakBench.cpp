// A shift at the operator's desk: the client, logged in to the simulator
// (its own process) with the demo fleet of 10,000 vehicles, 16 live cells on
// the first page of the split view, an alarm of its own every second on
// top of the fleet's alarms, positions and statuses, and the server's link
// cut every 10 minutes (the client logs in again by itself), for an hour.
//
//   bench_soak [--minutes N] [--vehicles N] [--cut-every SECONDS]
//   (60, 10,000 and 600 by default; ZUQ_BENCH_SOAK_MINUTES and
//   ZUQ_BENCH_SOAK_VEHICLES too; ZUQ_BENCH_GAPS=1 prints every event that
//   keeps the user-interface thread over 50 ms and every gap over 200 ms
//   with what the thread did in it; ZUQ_BENCH_GAPS=stacks also prints the
//   thread's stack every 100 ms while it has not ticked for 150 ms;
//   ZUQ_BENCH_STALL_MS sets that 150 ms, the sampling then every two thirds of it)
//
// The client runs in this process as the program runs it (the login
// dialog with the demo's saved login, the main window until it closes),
// on Qt's "minimal" platform: windows are laid out and painted into memory
// and the main window runs its own loop as on a desktop. What this program
// adds: a 5 ms timer on the user-interface thread (its longest gap), the
// machine's floor (MachineFloor.h), a thread that talks to the simulator's
// control port (the alarms, the link cuts), and a look at every alarm
// posted to the main window.
//
// Every minute it prints a line: resident memory and its growth since
// minute 10 (the baseline; half the run when shorter than 20 minutes), the
// user-interface thread's longest gap beside the machine's, the process's
// processor share, alarms sent and received, link cuts and log-ins again,
// live cells showing pictures; under it, the allocator's arenas in use and
// free, the blocks mapped on their own and the minute's peak. At the end: the targets (growth
// under 5%; no gap over 100 ms beyond the machine's own; every alarm the
// simulator delivered reached the logged-in main window exactly once; the
// local recordings of the alarm linkage readable and the settings files in
// place; the client closed within 2 minutes with no thread of its left).
// The run fails (exit code 1) when an alarm was lost or the client did not
// close; the timing targets are printed against their figures.
#include "bench/BenchSupport.h"
#include "bench/ChildProcess.h"
#include "bench/MachineFloor.h"
#include "client/karvela/CClientLoadStore.h"
#include "client/karvela/CClientSession.h"
#include "client/karvela/CLocalAccountPicker.h"
#include "client/karvela/CMainDialogRunner.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/video/CDlgPanePreview.h"
#include "client/video/CDlgPaneView.h"
#include "client/video/CPVFrameWnd.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"
#include "simserver/SimDemoFleet.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <malloc.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The alarm type the soak sends (none of the fleet's own types, 1-8).
constexpr uint16_t kSoakAlarmType = 11;
// The vehicle that raises it, and the four whose channels fill the cells.
constexpr const char* kSoakAlarmIdno = "20001";

int g_minutes = 60;
int g_vehicles = 10000;
int g_cutEverySeconds = 0; // 0: every 10 minutes (half the run when shorter)

double ResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The highest resident memory since the last call (the kernel's
// high-water mark, set back to the present figure after reading).
double PeakResidentMb()
{
    double peak = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            peak = atof(line.c_str() + 6) / 1024.0;
    std::ofstream("/proc/self/clear_refs") << "5";
    return peak;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Milliseconds the calling thread has waited for a processor (run queue);
// runMs, when given, takes its time on a processor from the same reading.
double RunQueueWaitMs(double* runMs = nullptr)
{
    FILE* file = fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return 0;
    long long run = 0, wait = 0;
    if (fscanf(file, "%lld %lld", &run, &wait) != 2)
        run = wait = 0;
    fclose(file);
    if (runMs)
        *runMs = static_cast<double>(run) / 1e6;
    return static_cast<double>(wait) / 1e6;
}

// What the calling thread has done so far: its time on a processor (user
// and system), page faults and context switches. A stall's figures tell a
// thread that computes from one that waits (a lock, a page, the disk).
struct ThreadWork {
    double runMs = 0, userMs = 0, systemMs = 0;
    long minorFaults = 0, majorFaults = 0, voluntary = 0, involuntary = 0;
};

// runMs: the thread's time on a processor (RunQueueWaitMs reads it).
ThreadWork ReadThreadWork(double runMs)
{
    ThreadWork work;
    work.runMs = runMs;
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    work.userMs = static_cast<double>(usage.ru_utime.tv_sec) * 1e3 + static_cast<double>(usage.ru_utime.tv_usec) / 1e3;
    work.systemMs =
        static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
    work.minorFaults = usage.ru_minflt;
    work.majorFaults = usage.ru_majflt;
    work.voluntary = usage.ru_nvcsw;
    work.involuntary = usage.ru_nivcsw;
    return work;
}

// ZUQ_BENCH_GAPS=stacks: a sampler thread signals the user-interface
// thread while it is stalled, and the handler writes the thread's stack to
// standard error (symbols need the program's exports; bench_soak has them).
std::atomic<double> g_lastTickMs{0};
pthread_t g_uiThread{};

void WriteStackOnSignal(int)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    static const char header[] = "soak: user-interface thread's stack:\n";
    if (write(STDERR_FILENO, header, sizeof header - 1) < 0)
        return;
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

class CStallSampler {
public:
    CStallSampler()
    {
        const char* gaps = getenv("ZUQ_BENCH_GAPS");
        if (!gaps || strcmp(gaps, "stacks") != 0)
            return;
        void* warm[4];
        backtrace(warm, 4); // loads the unwinder before any signal needs it
        g_uiThread = pthread_self();
        struct sigaction action {};
        action.sa_handler = WriteStackOnSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, nullptr);
        const char* stall = getenv("ZUQ_BENCH_STALL_MS");
        const double stallMs = stall && atoi(stall) >= 30 ? atoi(stall) : 150.0;
        m_thread = std::thread([this, stallMs] {
            double lastSample = 0;
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const double last = g_lastTickMs.load();
                const double now = BenchNowMs();
                if (last > 0 && now - last > stallMs && now - lastSample >= stallMs * 2 / 3) {
                    lastSample = now;
                    fprintf(stderr, "soak: no tick for %.0f ms\n", now - last);
                    pthread_kill(g_uiThread, SIGUSR2);
                }
            }
        });
    }
    ~CStallSampler()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int ThreadCount()
{
    std::error_code error;
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", error)) {
        (void)entry;
        ++count;
    }
    return count;
}

// The names of the process's threads, to say which were left.
std::string ThreadNames()
{
    std::error_code error;
    std::string names;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

// One line to the simulator's control port and its answer line.
class CControlLink {
public:
    explicit CControlLink(int port) : m_port(port) {}
    ~CControlLink() { Close(); }
    std::string Command(const std::string& line)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_socket < 0 && !Open())
                continue;
            const std::string out = line + "\n";
            if (send(m_socket, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
                Close();
                continue;
            }
            std::string answer;
            char c = 0;
            while (recv(m_socket, &c, 1, 0) == 1 && c != '\n')
                answer += c;
            if (c == '\n')
                return answer;
            Close();
        }
        return "error no answer";
    }

private:
    bool Open()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{10, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        if (m_socket >= 0 && connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            return true;
        Close();
        return false;
    }
    void Close()
    {
        if (m_socket >= 0)
            close(m_socket);
        m_socket = -1;
    }
    int m_port;
    int m_socket = -1;
};

// What the simulator delivered and what reached the main window.
struct AlarmBook {
    std::mutex lock;
    std::set<int> delivered;        // sequence numbers the simulator pushed to a subscriber
    std::map<int, int> received;    // sequence number -> times the logged-in window took it
    int undelivered = 0;            // pushed while no subscription was open (the link down)
    int receivedWhileLoggedOut = 0; // of those, reached the window while it logged in again
    int cuts = 0;
};
AlarmBook g_alarms;

// The main window while it lives (user-interface thread).
QPointer<CZuqClientDlg> g_window;

// The server's side of the shift, on a thread of its own: an alarm every
// second, the link cut every cutEverySeconds, the first one half a period
// (and half a minute) in (so the baseline of minute 10 follows one re-login, whose new device
// list sets the memory's high-water mark, and the growth after it is
// what the later cuts and the hours add).
class CServerSide {
public:
    // The last cut comes at least a minute (or a period) before the
    // end, so the log-in again is part of the shift.
    CServerSide(int controlPort, int cutEverySeconds, int seconds)
        : m_link(controlPort), m_cutEvery(cutEverySeconds), m_firstCut(FirstCut(cutEverySeconds)),
          m_lastCut(seconds - std::min(60, cutEverySeconds))
    {
    }
    ~CServerSide() { Stop(); }
    void Start()
    {
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run()
    {
        const auto start = std::chrono::steady_clock::now();
        for (int second = 1;; ++second) {
            {
                std::unique_lock<std::mutex> guard(m_mutex);
                if (m_wake.wait_until(guard, start + std::chrono::seconds(second), [this] { return m_stop; }))
                    return;
            }
            if (second >= m_firstCut && (second - m_firstCut) % m_cutEvery == 0 && second <= m_lastCut) {
                const std::string dropped = m_link.Command("drop");
                if (getenv("ZUQ_BENCH_GAPS"))
                    fprintf(stderr, "soak: link cut at %d s (%s)\n", second, dropped.c_str());
                std::lock_guard<std::mutex> guard(g_alarms.lock);
                ++g_alarms.cuts;
            }
            const int sequence = second % 65536;
            const std::string answer =
                m_link.Command("alarm " + std::string(kSoakAlarmIdno) + " " + std::to_string(kSoakAlarmType) +
                               " sub=" + std::to_string(sequence));
            const int subscribers = answer.rfind("ok ", 0) == 0 ? atoi(answer.c_str() + 3) : -1;
            std::lock_guard<std::mutex> guard(g_alarms.lock);
            if (subscribers > 0)
                g_alarms.delivered.insert(sequence);
            else
                ++g_alarms.undelivered;
        }
    }

    // Half a period in, moved to the middle of its minute: the minute's
    // memory figure is then read half a minute after a re-login, never
    // while it holds the downloaded list beside the model (the minute's
    // peak shows that).
    static int FirstCut(int cutEvery)
    {
        const int half = cutEvery / 2;
        return half >= 60 ? half / 60 * 60 + 30 : half;
    }

    CControlLink m_link;
    int m_cutEvery;
    int m_firstCut;
    int m_lastCut;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

// Sees every alarm posted to the main window.
class CSoakApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        static const bool showGaps = getenv("ZUQ_BENCH_GAPS") != nullptr;
        if (!showGaps || QThread::currentThread() != thread())
            return Deliver(receiver, event);
        // With ZUQ_BENCH_GAPS set, every event that keeps the thread over
        // 50 ms is printed with its receiver and its depth.
        static int depth = 0;
        const double start = BenchNowMs();
        const int type = event->type();
        std::string name = receiver->metaObject()->className();
        if (event->type() == CPostedEvent::EventType())
            name += std::string(" (") + static_cast<const CPostedEvent*>(event)->PayloadType().name() + ")";
        if (receiver->parent())
            name += std::string(" in ") + receiver->parent()->metaObject()->className();
        ++depth;
        const bool result = Deliver(receiver, event);
        --depth;
        const double ms = BenchNowMs() - start;
        if (ms > 50)
            fprintf(stderr, "soak: event %d took %.0f ms in %s (depth %d)\n", type, ms, name.c_str(), depth);
        return result;
    }

private:
    bool Deliver(QObject* receiver, QEvent* event)
    {
        if (event->type() == CPostedEvent::EventType() && g_window && receiver == &g_window->Session()) {
            const auto* posted = PostedPayloadOf<CLoginSession, std::unique_ptr<_IDNAlarmInfo>>(event);
            if (posted) {
                const _IDNAlarmInfo* record = posted->get();
                if (record && record->alarmType == kSoakAlarmType &&
                    strncmp(record->idNo, kSoakAlarmIdno, sizeof(record->idNo)) == 0) {
                    // The window handles those of a re-login's seconds
                    // once it is logged in again.
                    std::lock_guard<std::mutex> guard(g_alarms.lock);
                    ++g_alarms.received[record->subValue];
                    if (!g_window->IsLoggedIn())
                        ++g_alarms.receivedWhileLoggedOut;
                }
            }
        }
        return QApplication::notify(receiver, event);
    }
};

// Files of the data folder (settings, linkage rules): path -> bytes.
std::map<std::string, std::string> SettingsFiles(const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const std::string path = entry.path().string();
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".ini" && path.find("/AlarmAction/") == std::string::npos))
            continue;
        std::ifstream in(path, std::ios::binary);
        files[path] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

struct SoakFigures {
    double baselineMb = 0;
    double lastMb = 0;
    double worstGrowth = 0;
    double worstPeakMb = 0; // after the baseline
    int worstPeakMinute = 0;
    double worstExcessMs = 0; // UI gap beyond the machine's floor, per minute
    double worstUiGapMs = 0;
    double worstOwnGapMs = 0; // less the waiting for a processor
    double worstFloorMs = 0;
    int relogins = 0;
    int minutes = 0;
};

void BM_Soak(benchmark::State& state)
{
    for (auto _ : state) {
        // The fleet, the simulator, the demo's data folder.
        char folderName[] = "/tmp/zuq-soak-XXXXXX";
        if (!mkdtemp(folderName)) {
            state.SkipWithError("no temporary folder");
            return;
        }
        const std::string folder = folderName;
        const std::string fleetPath = folder + "/fleet.json";
        {
            std::ofstream out(fleetPath, std::ios::binary);
            out << MakeDemoFleet(g_vehicles, 25, DemoFleetNames::kEnglish);
        }
        CChild sim({ProgramFolder() + "simserver", "--fleet", fleetPath, "--port", "0", "--control-port", "0"}, {});
        int loginPort = 0, controlPort = 0;
        if (!sim.Started() || !sim.WaitForLine("simserver: login port", 60000) ||
            sscanf(sim.Line().c_str(), "simserver: login port %d, control port %d", &loginPort, &controlPort) != 2) {
            state.SkipWithError("simserver did not start");
            return;
        }
        const std::string data = folder + "/data", runtime = folder + "/runtime";
        mkdir(runtime.c_str(), 0700);
        const std::vector<std::string> env = {"XDG_DATA_HOME=" + data, "XDG_RUNTIME_DIR=" + runtime,
                                              "QT_QPA_PLATFORM=offscreen"};
        CChild setup({ProgramFolder() + "KarvelaDemoSetup", "--fleet", fleetPath, "127.0.0.1",
                      std::to_string(loginPort), "admin", "123456", "english"},
                     env);
        if (!setup.Started() || setup.Wait() != 0) {
            state.SkipWithError("KarvelaDemoSetup failed");
            return;
        }
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::map<std::string, std::string> settingsBefore = SettingsFiles(data);

        const int seconds = g_minutes * 60;
        const int cutEvery = g_cutEverySeconds > 0 ? g_cutEverySeconds : std::max(1, std::min(600, seconds / 2));
        const int baselineMinute = g_minutes >= 20 ? 10 : std::max(1, g_minutes / 2);
        SoakFigures figures;
        CMachineFloor floor;
        CServerSide server(controlPort, cutEvery, seconds);

        double shiftStart = 0;
        // The user-interface thread's gaps and the log-ins again.
        // A gap of the thread is its own stall less the time it waited for
        // a processor (the machine's load, not the client).
        double lastTick = 0, longestGap = 0, longestOwnGap = 0, lastWait = 0;
        ThreadWork lastWork;
        bool wasLoggedIn = true;
        QTimer ticker;
        CStallSampler sampler;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double now = BenchNowMs();
            double runMs = 0;
            const double wait = RunQueueWaitMs(&runMs);
            static const bool showGaps = getenv("ZUQ_BENCH_GAPS") != nullptr;
            const ThreadWork work = showGaps ? ReadThreadWork(runMs) : ThreadWork{};
            if (lastTick > 0) {
                longestGap = std::max(longestGap, now - lastTick);
                longestOwnGap = std::max(longestOwnGap, now - lastTick - (wait - lastWait));
            }
            if (lastTick > 0 && now - lastTick > 200 && showGaps)
                fprintf(stderr,
                        "soak: user-interface gap of %.0f ms at %.1f s, %.0f ms of it waiting for a processor; "
                        "on a processor %.0f ms (user %.0f, system %.0f), page faults %ld minor and %ld major, "
                        "%ld waits and %ld preemptions\n",
                        now - lastTick, (now - shiftStart) / 1000, wait - lastWait, work.runMs - lastWork.runMs,
                        work.userMs - lastWork.userMs, work.systemMs - lastWork.systemMs,
                        work.minorFaults - lastWork.minorFaults, work.majorFaults - lastWork.majorFaults,
                        work.voluntary - lastWork.voluntary, work.involuntary - lastWork.involuntary);
            lastTick = now;
            g_lastTickMs = now;
            lastWait = wait;
            lastWork = work;
            if (g_window) {
                const bool loggedIn = g_window->IsLoggedIn();
                if (loggedIn && !wasLoggedIn)
                    ++figures.relogins;
                if (loggedIn != wasLoggedIn && getenv("ZUQ_BENCH_GAPS"))
                    fprintf(stderr, "soak: %s at %.1f s\n", loggedIn ? "logged in again" : "link lost",
                            (now - shiftStart) / 1000);
                wasLoggedIn = loggedIn;
            }
        });

        // The operator: finds the main window, fills 16 cells, then prints
        // a figure every minute and closes the window at the end.
        enum class Phase { Login, Cells, Shift, Closing } phase = Phase::Login;
        double phaseStart = BenchNowMs(), cpuAtMinute = 0, minuteStart = 0;
        int minute = 0;
        std::atomic<bool> closed{false};
        std::thread watchdog;
        bool failed = false;
        CDlgPaneView* page = nullptr;
        auto cellsDrawing = [&page] {
            int drawing = 0;
            for (int i = 0; page && i < CDlgPaneView::kCellCount; ++i) {
                CPVFrameWnd* cell = page->GetCell(i);
                drawing += cell && cell->IsLive() && cell->LivePlayer().IsPictureDrawn() ? 1 : 0;
            }
            return drawing;
        };
        // The operator answers a question box after 3 s, with its escape
        // button (Cancel where there is one): a box left open holds back the
        // log-in again after a lost link, as it would at a real desk.
        QPointer<QMessageBox> box;
        double boxSeen = 0;
        int boxesAnswered = 0;
        std::string lastBox;
        auto answerBoxes = [&](double now) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible() && found != box) {
                    box = found;
                    boxSeen = now;
                }
            if (!box || !box->isVisible() || now - boxSeen < 3000)
                return;
            lastBox = box->text().left(60).toStdString();
            ++boxesAnswered;
            box->reject();
            box = nullptr;
        };
        QTimer operatorTimer;
        operatorTimer.setInterval(100);
        QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
            const double now = BenchNowMs();
            answerBoxes(now);
            switch (phase) {
            case Phase::Login: {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* window = dynamic_cast<CZuqClientDlg*>(widget); window && window->isVisible())
                        g_window = window;
                CVMgrDevice* model = CVMgrDevice::GetInstance();
                CVDvsDevice* fourth = model ? model->FindDevice(1004) : nullptr;
                if (!g_window || !g_window->IsLoggedIn() || !g_window->GetDlgMain() || !fourth ||
                    !fourth->GetOnline()) {
                    if (now - phaseStart > 300000) {
                        printf("soak: the main window did not open with the fleet online in 5 minutes\n");
                        failed = true;
                        phase = Phase::Closing;
                        if (g_window)
                            g_window->close();
                        operatorTimer.stop();
                    }
                    return;
                }
                auto* preview = dynamic_cast<CDlgPanePreview*>(g_window->GetDlgMain()->GetPreviewWindow());
                page = preview ? preview->GetViewPage(0) : nullptr;
                if (!page) {
                    printf("soak: no split view in the main window\n");
                    failed = true;
                    phase = Phase::Closing;
                    g_window->close();
                    operatorTimer.stop();
                    return;
                }
                printf("soak: main window open in %.1f s with %zu vehicles; opening 16 cells\n",
                       (now - phaseStart) / 1000, model->GetDeviceCount());
                fflush(stdout);
                page->SetSplitMode(4);
                for (int i = 0; i < CDlgPaneView::kCellCount; ++i)
                    page->GetCell(i)->StartLivePlay(1001 + i / 4, i % 4, 0);
                phase = Phase::Cells;
                phaseStart = now;
                return;
            }
            case Phase::Cells:
                if (cellsDrawing() < CDlgPaneView::kCellCount && now - phaseStart < 60000)
                    return;
                printf("soak: %d of 16 cells show pictures after %.1f s; the shift starts: %d minutes, an alarm "
                       "every second, the link cut every %d s\n",
                       cellsDrawing(), (now - phaseStart) / 1000, g_minutes, cutEvery);
                fflush(stdout);
                phase = Phase::Shift;
                shiftStart = minuteStart = now;
                cpuAtMinute = ProcessCpuSeconds();
                longestGap = longestOwnGap = 0;
                floor.TakeLongestInPeriod();
                server.Start();
                return;
            case Phase::Shift: {
                if (now - minuteStart < 60000)
                    return;
                ++minute;
                const double cpu = ProcessCpuSeconds();
                const double cpuShare = 100.0 * (cpu - cpuAtMinute) / ((now - minuteStart) / 1000);
                cpuAtMinute = cpu;
                minuteStart = now;
                const double rss = ResidentMb();
                if (minute == baselineMinute)
                    figures.baselineMb = rss;
                const double growth =
                    figures.baselineMb > 0 ? 100.0 * (rss - figures.baselineMb) / figures.baselineMb : 0;
                if (minute > baselineMinute)
                    figures.worstGrowth = std::max(figures.worstGrowth, growth);
                figures.lastMb = rss;
                const double peak = PeakResidentMb();
                if (minute > baselineMinute && peak > figures.worstPeakMb) {
                    figures.worstPeakMb = peak;
                    figures.worstPeakMinute = minute;
                }
                const double machine = floor.TakeLongestInPeriod();
                figures.worstExcessMs = std::max(figures.worstExcessMs, longestOwnGap - machine);
                figures.worstOwnGapMs = std::max(figures.worstOwnGapMs, longestOwnGap);
                figures.worstUiGapMs = std::max(figures.worstUiGapMs, longestGap);
                figures.worstFloorMs = std::max(figures.worstFloorMs, machine);
                int delivered = 0, received = 0, undelivered = 0, cuts = 0;
                {
                    std::lock_guard<std::mutex> guard(g_alarms.lock);
                    delivered = static_cast<int>(g_alarms.delivered.size());
                    for (const auto& [sequence, times] : g_alarms.received)
                        received += times;
                    undelivered = g_alarms.undelivered;
                    cuts = g_alarms.cuts;
                }
                char growthText[48] = "baseline";
                if (minute != baselineMinute)
                    snprintf(growthText, sizeof growthText, "%+.1f%% since minute %d", growth, baselineMinute);
                if (minute < baselineMinute)
                    snprintf(growthText, sizeof growthText, "before the baseline");
                printf("soak minute %d/%d: resident %.1f MB (%s), user-interface longest gap %.0f ms (%.0f ms "
                       "without its waits for a processor; machine %.0f ms), processor %.1f%% of a core, alarms %d "
                       "delivered / %d received (%d while no subscription was open), link cuts %d, log-ins again "
                       "%d, cells showing pictures %d\n",
                       minute, g_minutes, rss, growthText, longestGap, longestOwnGap, machine, cpuShare, delivered,
                       received, undelivered, cuts, figures.relogins, cellsDrawing());
                // What the allocator holds: growth of the blocks in use is
                // the program's; growth of the free part is memory the
                // allocator keeps resident after the program let it go.
                const struct mallinfo2 heap = mallinfo2();
                printf("  heap: arenas %.1f MB in use and %.1f MB free, blocks mapped on their own %.1f MB; the "
                       "minute's peak resident %.1f MB\n",
                       heap.uordblks / 1048576.0, heap.fordblks / 1048576.0, heap.hblkhd / 1048576.0, peak);
                fflush(stdout);
                // Windows open beside the main window (a modal one holds
                // back the log-in again after a lost link).
                std::string open;
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (widget->isVisible() && widget != g_window.data())
                        open += std::string(open.empty() ? "" : ", ") + widget->metaObject()->className() + " \"" +
                                widget->windowTitle().toStdString() + "\"" + (widget->isModal() ? " (modal)" : "");
                if (!open.empty())
                    printf("  windows open: %s\n", open.c_str());
                if (boxesAnswered > 0)
                    printf("  questions answered so far: %d (the last: \"%s\")\n", boxesAnswered, lastBox.c_str());
                fflush(stdout);
                longestGap = longestOwnGap = 0;
                figures.minutes = minute;
                if (minute < g_minutes)
                    return;
                // The end of the shift: the operator closes the client.
                server.Stop();
                phase = Phase::Closing; // the timer still answers boxes
                watchdog = std::thread([&closed] {
                    for (int i = 0; i < 1200 && !closed; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (!closed) {
                        printf("soak: the client did not close within 2 minutes\n");
                        fflush(stdout);
                        _exit(1);
                    }
                });
                g_window->close();
                return;
            }
            case Phase::Closing:
                return;
            }
        });
        ticker.start(5);
        operatorTimer.start();

        // The program's own start, as Karvela's main runs it.
        const CClientModel model = CClientModel::Process();
        CClientLoadStore store(model);
        SetLoadStore(&store);
        CLocalAccountPicker accounts;
        CClientSession::SetMainWindowRunner([&model, &accounts] { RunMainDialog(model, accounts); });
        const int threadsBefore = ThreadCount();
        {
            CClientSession session(accounts);
            session.InitInstance();
            ticker.stop();
            g_lastTickMs = 0;
            operatorTimer.stop();
            server.Stop();
            session.ExitInstance();
        }
        SetLoadStore(nullptr);
        CClientSession::SetMainWindowRunner(nullptr);
        closed = true;
        if (watchdog.joinable())
            watchdog.join();
        floor.Stop();
        // Threads of the client still running (this program's own are
        // stopped; the count before the session held the floor thread).
        const int threadsLeft = ThreadCount() - (threadsBefore - 1);
        const std::string threadNames = threadsLeft > 0 ? ThreadNames() : std::string();

        // Alarms: each one the simulator delivered reached the window once.
        int lost = 0, duplicated = 0, received = 0, whileOut = 0, undelivered = 0, cuts = 0;
        {
            std::lock_guard<std::mutex> guard(g_alarms.lock);
            for (int sequence : g_alarms.delivered) {
                const auto found = g_alarms.received.find(sequence);
                lost += found == g_alarms.received.end() ? 1 : 0;
                duplicated += found != g_alarms.received.end() && found->second > 1 ? 1 : 0;
            }
            for (const auto& [sequence, times] : g_alarms.received)
                received += times;
            whileOut = g_alarms.receivedWhileLoggedOut;
            undelivered = g_alarms.undelivered;
            cuts = g_alarms.cuts;
        }
        const int delivered = static_cast<int>(g_alarms.delivered.size());
        // Local recordings of the alarm linkage: each reads whole.
        int recordings = 0, unreadable = 0;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(data, error)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".zrec")
                continue;
            ++recordings;
            CRecContainerReader reader;
            if (!reader.Open(entry.path().string()) || reader.FrameCount() == 0)
                ++unreadable;
        }
        // Settings: every file still there and not empty; the linkage
        // rules as they were.
        const std::map<std::string, std::string> settingsAfter = SettingsFiles(data);
        int settingsMissing = 0, rulesChanged = 0;
        for (const auto& [path, bytes] : settingsBefore) {
            const auto found = settingsAfter.find(path);
            if (found == settingsAfter.end() || (found->second.empty() && !bytes.empty()))
                ++settingsMissing;
            else if (path.find("/AlarmAction/") != std::string::npos && found->second != bytes)
                ++rulesChanged;
        }
        sim.Stop();
        fs::remove_all(folder, error);

        printf("soak: %d minutes at %d vehicles\n", figures.minutes, g_vehicles);
        printf("  resident memory %.1f MB at minute %d, %.1f MB at the end: worst growth %+.1f%% (target < 5%%)\n",
               figures.baselineMb, baselineMinute, figures.lastMb, figures.worstGrowth);
        if (figures.worstPeakMinute > 0)
            printf("  highest peak after minute %d: %.1f MB in minute %d (%+.1f%%; a log-in again holds the "
                   "downloaded device list beside the model for a moment)\n",
                   baselineMinute, figures.worstPeakMb, figures.worstPeakMinute,
                   figures.baselineMb > 0 ? 100.0 * (figures.worstPeakMb - figures.baselineMb) / figures.baselineMb
                                          : 0);
        printf("  user-interface thread: longest gap %.0f ms, %.0f ms without its waits for a processor, the "
               "machine's %.0f ms; worst minute %.0f ms beyond the machine's floor (target < 100 ms)\n",
               figures.worstUiGapMs, figures.worstOwnGapMs, figures.worstFloorMs, figures.worstExcessMs);
        printf("  alarms: %d delivered by the simulator, %d received, %d lost, %d twice (target: none lost); %d "
               "came while the client logged in again; %d sent while no subscription was open\n",
               delivered, received, lost, duplicated, whileOut, undelivered);
        printf("  link cuts %d, log-ins again %d; questions the operator answered %d\n", cuts, figures.relogins,
               boxesAnswered);
        printf("  local recordings %d, unreadable %d; settings files %zu, missing or emptied %d, linkage rules "
               "changed %d\n",
               recordings, unreadable, settingsBefore.size(), settingsMissing, rulesChanged);
        printf("  closed cleanly: %s (client threads left %d)\n", threadsLeft <= 0 ? "yes" : "no", threadsLeft);
        if (threadsLeft > 0)
            printf("  the process's threads as it closed: %s\n", threadNames.c_str());
        fflush(stdout);
        state.counters["minutes"] = figures.minutes;
        state.counters["growth_percent"] = figures.worstGrowth;
        state.counters["ui_gap_beyond_floor_ms"] = figures.worstExcessMs;
        state.counters["alarms_delivered"] = delivered;
        state.counters["alarms_lost"] = lost;
        state.counters["relogins"] = figures.relogins;
        if (failed || lost > 0 || duplicated > 0 || unreadable > 0 || settingsMissing > 0 || rulesChanged > 0 ||
            threadsLeft > 0 || figures.minutes < g_minutes || (cuts > 0 && figures.relogins < cuts))
            state.SkipWithError("the shift was not clean (see above)");
    }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Takes "--NAME N" out of the arguments.
void TakeNumber(int* argc, char** argv, const char* name, int* value)
{
    for (int i = 1; i + 1 < *argc; ++i) {
        if (strcmp(argv[i], name) != 0)
            continue;
        *value = std::max(1, atoi(argv[i + 1]));
        for (int j = i; j + 2 <= *argc; ++j)
            argv[j] = argv[j + 2];
        *argc -= 2;
        return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* minutes = getenv("ZUQ_BENCH_SOAK_MINUTES"))
        g_minutes = std::max(1, atoi(minutes));
    if (const char* vehicles = getenv("ZUQ_BENCH_SOAK_VEHICLES"))
        g_vehicles = std::max(1, atoi(vehicles));
    TakeNumber(&argc, argv, "--minutes", &g_minutes);
    TakeNumber(&argc, argv, "--vehicles", &g_vehicles);
    TakeNumber(&argc, argv, "--cut-every", &g_cutEverySeconds);
    // Windows laid out and painted into memory; the main window runs its
    // own loop as on a desktop. Silent sound.
    setenv("QT_QPA_PLATFORM", "minimal:fontconfig", 1);
    setenv("ZUQ_AUDIO", "null", 1);
    CSoakApp app(argc, argv);
    zuqbench::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
