#include "DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_sinkMutex;
DebugOutputSink g_sink; // guarded by g_sinkMutex
} // namespace

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink) {
        g_sink(text);
        return;
    }
    const char* listener = getenv("ZUQ_DEBUG_OUTPUT");
    if (listener && *listener)
        fputs(text, stderr);
}

void SetDebugOutputSink(DebugOutputSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}
