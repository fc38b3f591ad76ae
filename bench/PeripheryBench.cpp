// The settings and account windows: the account list with 1,000 accounts
// opened and listed, and the same window also shown and drawn once (what
// the operator waits for to the first picture), an add and a delete with
// their saves, the system settings sheet built and shown, 100 user-log rows
// listed. Target: the account list opened and listed under 3 ms.
// Run: taskset -c 0-3 build/release/bin/bench_periphery --benchmark_filter=Accounts
#include "bench/BenchSupport.h"
#include "client/core/CLocalUserList.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/settings/widgets/CDlgLogUsr.h"
#include "client/settings/widgets/CDlgSystemSet.h"
#include "client/settings/widgets/LocalUserDialogs.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Made in main before the benchmarks run and reset there after them, so the files are deleted
// while the application object still exists.
std::unique_ptr<QTemporaryDir> g_dir;

// Writes the same path anew on each call, so every benchmark function starts from exactly 1,000
// accounts, whatever an earlier one saved there. The stream closes on return, before the caller
// opens the file.
std::string AccountsFile()
{
    const std::string path = g_dir->path().toStdString() + "/LocalUser.xml";
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n<userlist>\n";
    // The remainders keep the values in range: the server number runs from 0 to 249, so accounts 0
    // and 250 share a server, and the login type runs from 0 to 3.
    for (int i = 0; i < 1000; ++i)
        out << "<userinfo><name><![CDATA[Account " << i << "]]></name><user><![CDATA[op" << i
            << "]]></user><server><![CDATA[10.0.0." << i % 250 << ":8500]]></server><logintype>" << i % 4
            << "</logintype><version>0</version><password><![CDATA[S0dCQlBe]]></password></userinfo>\n";
    out << "</userlist>\n</config>\n";
    return path;
}

// The file is written once, outside the timing. Each iteration then builds the dialog, fetches its
// list and destroys the dialog, and all three are counted.
void BM_AccountsOpenAndList(benchmark::State& state)
{
    const std::string file = AccountsFile();
    for (auto _ : state) {
        DlgLocalUser dialog(nullptr, file, file);
        benchmark::DoNotOptimize(dialog.List());
    }
    // A constant printed beside the result for comparison; nothing checks the time against it.
    state.counters["target_ms"] = 3;
}
BENCHMARK(BM_AccountsOpenAndList)->Unit(benchmark::kMillisecond);

// The window opened, listed and drawn once offscreen: the list's first
// picture draws only the rows in sight.
void BM_AccountsOpenListAndShow(benchmark::State& state)
{
    const std::string file = AccountsFile();
    for (auto _ : state) {
        DlgLocalUser dialog(nullptr, file, file);
        dialog.show();
        // Showing a window only queues its paint; the events must be processed for the drawing to
        // fall inside the timed pass.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog.List());
    }
}
BENCHMARK(BM_AccountsOpenListAndShow)->Unit(benchmark::kMillisecond);

// Each pass adds one account and deletes the last one, so the list returns to its former length
// and later iterations do not work on a growing file.
void BM_AccountAddAndDelete(benchmark::State& state)
{
    const std::string file = AccountsFile();
    CLocalUserList list;
    list.Open(file, file);
    for (auto _ : state) {
        list.Add({"New", "op", "secret", "host:9000", 0, 0});
        list.Delete({static_cast<int>(list.Accounts().size()) - 1});
    }
    // Two changes per iteration, turned into a rate and inverted, give seconds per change: 500
    // iterations in 2 s are 500 changes a second, hence 0.002, which the console shows with a
    // milli prefix.
    state.counters["ms_per_change"] = benchmark::Counter(
        2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_AccountAddAndDelete)->Unit(benchmark::kMillisecond);

// Construction, first drawing and destruction of the sheet are all timed, since it lives for one
// iteration.
void BM_SettingsSheetShown(benchmark::State& state)
{
    for (auto _ : state) {
        CDlgSystemSet sheet;
        sheet.show();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SettingsSheetShown)->Unit(benchmark::kMillisecond);

// A server that answers the user list with one user and every query with
// 100 rows, synchronously.
class RowsCalls : public IUserLogCalls {
public:
    // One pointer serves all four callbacks. It is taken from the message setters only; the data
    // setters ignore theirs.
    void* user = nullptr;
    UserListMsgCallback listMsg = nullptr;
    UserListDataCallback listData = nullptr;
    QueryMsgCallback logMsg = nullptr;
    OtherNomalDataCallback logData = nullptr;
    // Only its address matters: it serves as a non-null handle for both the user list and the log
    // query.
    int token = 0;
    int OpenUserList(VADERID_HANDLE* h) override { return *h = &token, 0; }
    int SetUserListMsgCB(VADERID_HANDLE, void* u, UserListMsgCallback f) override { return user = u, listMsg = f, 0; }
    int SetUserListDataCB(VADERID_HANDLE, void*, UserListDataCallback f) override { return listData = f, 0; }
    // Both callbacks run before this returns, so they must be registered first, and the caller
    // must cope with being called back from inside its own start call.
    int StartUserList(VADERID_HANDLE) override
    {
        // The first four bytes hold 7 in little-endian order and the name starts at byte 4. The
        // remaining bytes are zero, which ends the name.
        uint8_t record[kUserRecordBytes] = {7, 0, 0, 0, 'a', 'd', 'm', 'i', 'n'};
        listData(0, record, user);
        listMsg(3, 0, user);
        return 0;
    }
    int EndUserList(VADERID_HANDLE) override { return 0; }
    int OpenLogQuery(VADERID_HANDLE* h, int, int) override { return *h = &token, 0; }
    int SetLogMsgCB(VADERID_HANDLE, void* u, QueryMsgCallback f) override { return user = u, logMsg = f, 0; }
    int SetLogDataCB(VADERID_HANDLE, void*, OtherNomalDataCallback f) override { return logData = f, 0; }
    // Ignores the query's filters and delivers all 100 rows, then the closing message, before it
    // returns.
    int StartLogQuery(VADERID_HANDLE, const uint32_t*, int, const uint32_t*, const uint32_t*) override
    {
        for (int i = 0; i < 100; ++i) {
            uint8_t row[kUserLogRowBytes] = {};
            // Eight 32-bit fields fill bytes 0 to 31, which is why the text goes in at byte 32.
            // The last two vary by row: row 75 gets 1 and 15.
            const int32_t fields[8] = {7, 2, 2026, 12, 7, 8, i / 60, i % 60};
            std::memcpy(row, fields, sizeof fields);
            // The text needs 31 bytes with its terminator, so a row must have at least 63 bytes.
            std::strcpy(reinterpret_cast<char*>(row + 32), "logged in from the workstation");
            logData(0, row, kUserLogRowBytes, user);
        }
        logMsg(3, 0, user);
        return 0;
    }
    int EndLogQuery(VADERID_HANDLE) override { return 0; }
};

// The stub is declared before the page so that it outlives it. One page is shown once and reused,
// so only the query and the listing are timed.
void BM_UserLogHundredRows(benchmark::State& state)
{
    RowsCalls calls;
    CDlgLogUsr page(nullptr, &calls);
    page.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        page.OnQuery();
        // Events are pumped only while the page still reports a query; if it has finished inside
        // OnQuery, the loop does not run.
        while (page.IsQuerying())
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_UserLogHundredRows)->Unit(benchmark::kMillisecond);

} // namespace

// A platform already set in the environment is kept, so the benchmark can also be run on a real
// display. The choice must be made before QApplication is constructed.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_dir = std::make_unique<QTemporaryDir>();
    // Set before InitDataFolder runs, so that a data folder found through this variable lies in
    // the temporary folder and not in the user's own.
    qputenv("XDG_DATA_HOME", g_dir->path().toUtf8());
    theUIConfig.Load(theApp.GetProgramFolder() + "ZuqClientUserSet.ini");
    theApp.InitDataFolder();
    theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/english");
    zuqbench::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    g_dir.reset();
    return 0;
}
