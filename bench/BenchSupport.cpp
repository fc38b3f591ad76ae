#include "bench/BenchSupport.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zuqbench {

namespace {

QtMessageHandler g_passOn = nullptr;

// The platform's notice that it cannot do something for a window.
bool IsPlatformNotice(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support "));
}

void FilterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (IsPlatformNotice(type, message))
        return;
    if (g_passOn)
        g_passOn(type, context, message);
}

bool HasColourFlag(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strncmp(argv[i], "--benchmark_color", 17) == 0)
            return true;
    return false;
}

// The caller's colour flag: "false" and "no" turn colour off, "auto" (or
// no value) leaves it to the terminal, any other value turns it on.
bool ColourOfFlag(int argc, char** argv)
{
    bool colour = isatty(STDOUT_FILENO) != 0;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || std::strncmp(argv[i], "--benchmark_color", 17) != 0)
            continue;
        const char* value = argv[i] + 17;
        if (*value == '=')
            ++value;
        const std::string text(value);
        colour = text.empty() || text == "auto" ? isatty(STDOUT_FILENO) != 0 : text != "false" && text != "no";
    }
    return colour;
}

bool g_colour = false;
bool g_failed = false;

} // namespace

void Fail(benchmark::State& state, const std::string& why)
{
    g_failed = true;
    printf("FAILED: %s\n", why.c_str());
    fflush(stdout);
    state.SkipWithError(why.c_str());
}

int ExitStatus()
{
    return g_failed ? 1 : 0;
}

void Initialize(int* argc, char** argv)
{
    g_passOn = qInstallMessageHandler(FilterMessage);
    g_colour = argv && *argc >= 1 && ColourOfFlag(*argc, argv);
    if (!argv || *argc < 1 || HasColourFlag(*argc, argv) || isatty(STDOUT_FILENO)) {
        benchmark::Initialize(argc, argv);
        return;
    }
    // The library takes its flags out of the array it is given; what is
    // left (fewer than the caller's, the added flag being taken) goes back.
    static char noColour[] = "--benchmark_color=false";
    std::vector<char*> args(argv, argv + *argc);
    args.push_back(noColour);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    for (int i = 0; i < count; ++i)
        argv[i] = args[static_cast<size_t>(i)];
    argv[count] = nullptr;
    *argc = count;
}

benchmark::ConsoleReporter::OutputOptions ConsoleOptions()
{
    return g_colour ? benchmark::ConsoleReporter::OO_Defaults : benchmark::ConsoleReporter::OO_Tabular;
}

} // namespace zuqbench
