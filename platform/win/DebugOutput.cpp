#include "DebugOutput.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {
std::mutex g_sinkMutex;
std::shared_ptr<const DebugOutputSink> g_sink; // guarded by g_sinkMutex
} // namespace

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    // The sink is taken under the lock and called outside it, so a sink that
    // takes locks of its own (a log file) or prints again cannot deadlock
    // against another thread installing a sink.
    std::shared_ptr<const DebugOutputSink> sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink)
        (*sink)(text);
    else
        fputs(text, stderr);
}

void SetDebugOutputSink(DebugOutputSink sink)
{
    auto next = sink ? std::make_shared<const DebugOutputSink>(std::move(sink)) : nullptr;
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(next);
}
