// What every benchmark program shares at its start: output a reader can
// read, in a terminal or piped into a file.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace zuqbench {

// Starts Google Benchmark as benchmark::Initialize does (its flags taken
// out of argv), and:
//  - without a --benchmark_color of the caller's, colour codes only when
//    the output is a terminal (the library's own "auto" asks only $TERM,
//    so a piped run would carry them);
//  - Qt's notices of a platform that cannot do something for a window
//    ("This plugin does not support propagateSizeHints()", "raise()": the
//    offscreen platform prints one a window shown, hundreds a run) are
//    left out; every other message is passed on as before.
void Initialize(int* argc, char** argv);

// The options of a console reporter of a program's own, as Initialize
// decided them: a reporter made by the program is not told of the colour
// flag, and would colour its lines even when piped.
benchmark::ConsoleReporter::OutputOptions ConsoleOptions();

// Ends the run of a benchmark that could not measure what it measures (the
// program under test ended, did not start) with the error, and makes the
// program's exit status 1: such a run fails, where a skip alone passes.
void Fail(benchmark::State& state, const std::string& why);
// 1 once Fail was called; else 0.
int ExitStatus();

} // namespace zuqbench

// BENCHMARK_MAIN() with the start above.
#define ZUQ_BENCHMARK_MAIN()                                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        zuqbench::Initialize(&argc, argv);                                                                             \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv))                                                      \
            return 1;                                                                                                  \
        ::benchmark::RunSpecifiedBenchmarks();                                                                         \
        ::benchmark::Shutdown();                                                                                       \
        return zuqbench::ExitStatus();                                                                                 \
    }                                                                                                                  \
    int main(int, char**)
