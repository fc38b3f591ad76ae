// The spreadsheet import of hostile workbooks: files of 66-99 KB whose
// parts unpack to just under the import's part limit (13.4 million empty
// shared-string items, a row of 16.7 million empty cells, 11.18 million
// empty rows, 1,048,575 rows each naming one string of 32,000 characters,
// rows of cells of 32 attributes each).
// Each import runs in a child process of its own: wall time of the import
// (the fork included) and the peak resident memory above what the process
// held when the import began (peak_mb), and the result (6: too large, 7:
// beyond the import's bounds, 4: unreadable). Target: each refused within
// a few seconds and a few hundred MB; a sound sheet of 600,000 rows near
// the part limit read in a few seconds.
#include "bench/BenchSupport.h"
#include "client/export/ExcelOperate.h"
#include "client/export/tests/ExcelTestSupport.h"
#include "client/export/tests/HostileWorkbooks.h"

#include <QDir>
#include <QString>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    long long kb = 0;
    while (status >> name) {
        if (name == std::string(field) + ":" && status >> kb)
            return kb * 1024;
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

// Takes the texts as the import of points does (a copy of three cells).
void Nothing(int, int, QString* cells, void* user, int)
{
    if (user)
        *static_cast<long long*>(user) += cells[1].size() + cells[2].size() + cells[4].size();
}

struct Files {
    std::string folder;
    std::vector<std::string> paths;
    Files()
    {
        std::string templ = QDir::tempPath().toStdString() + "/zuq_bench_hostile_XXXXXX";
        folder = mkdtemp(templ.data()) ? templ : std::string("/tmp");
        for (const HostileWorkbook& book : HostileWorkbooks()) {
            paths.push_back(folder + "/" + book.name + ".xlsx");
            WritePackage(paths.back(), book.parts);
        }
        // And a sound sheet near the part limit that reads: 600,000 rows of
        // a longitude, a latitude and a name (1.8 million cells, 63 MB).
        paths.push_back(folder + "/many_points.xlsx");
        auto parts = MinimalWorkbook("");
        parts.front().second = "<worksheet><sheetData>" +
                               Repeated("<row><c/><c><v>114.0571</v></c><c><v>22.5431</v></c><c/>"
                                        "<c t=\"inlineStr\"><is><t>Depot</t></is></c></row>",
                                        600000) +
                               "</sheetData></worksheet>";
        WritePackage(paths.back(), parts);
    }
    ~Files() { QDir(QString::fromStdString(folder)).removeRecursively(); }
};

const Files& HostileFiles()
{
    static const Files files;
    return files;
}

void BM_HostileImport(benchmark::State& state)
{
    const std::string path = HostileFiles().paths[size_t(state.range(0))];
    state.SetLabel(path.substr(path.rfind('/') + 1));
    double peakMb = 0;
    int result = -1;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            // The peak of resident memory reset to what the process holds
            // now: what the import adds to it is its own.
            std::ofstream("/proc/self/clear_refs") << "5";
            const long long before = StatusBytes("VmRSS");
            long long taken = 0;
            const long long out[2] = {ExcelOperate().ImportExcel(QString::fromStdString(path), Nothing, &taken, 0),
                                      StatusBytes("VmHWM") - before};
            (void)!write(fds[1], out, sizeof out);
            _exit(0);
        }
        close(fds[1]);
        long long in[2] = {-1, -1};
        const bool read = child > 0 && ::read(fds[0], in, sizeof in) == ssize_t(sizeof in);
        close(fds[0]);
        int status = 0;
        if (child > 0)
            waitpid(child, &status, 0);
        if (!read) {
            state.SkipWithError("the import's process failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakMb = std::max(peakMb, double(in[1]) / (1 << 20));
        result = int(in[0]);
    }
    state.counters["peak_mb"] = peakMb;
    state.counters["result"] = result;
}
BENCHMARK(BM_HostileImport)
    ->DenseRange(0, 5)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

} // namespace

ZUQ_BENCHMARK_MAIN();
