#include "bench/BenchSupport.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstring>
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

} // namespace

void Initialize(int* argc, char** argv)
{
    g_passOn = qInstallMessageHandler(FilterMessage);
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

} // namespace zuqbench
