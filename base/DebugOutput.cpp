#include "base/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<const DebugOutputSink> sink; // guarded by mutex
};

// Constant-initialised and never destroyed: a global object's destructor
// (a debug log closing at exit or at a library's unload) may still give the
// channel back to its default. Nothing is left on the heap once the sink is
// reset, so an unloaded library leaves nothing behind.
union SlotStorage {
    constexpr SlotStorage() : slot() {}
    ~SlotStorage() {}
    SinkSlot slot;
};
constinit SlotStorage g_storage;

SinkSlot& Slot()
{
    return g_storage.slot;
}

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
        std::lock_guard<std::mutex> lock(Slot().mutex);
        sink = Slot().sink;
    }
    if (sink) {
        (*sink)(text);
        return;
    }
    const char* listener = getenv("ZUQ_DEBUG_OUTPUT");
    if (listener && *listener)
        fputs(text, stderr);
}

void SetDebugOutputSink(DebugOutputSink sink)
{
    auto next = sink ? std::make_shared<const DebugOutputSink>(std::move(sink)) : nullptr;
    std::shared_ptr<const DebugOutputSink> old;
    {
        std::lock_guard<std::mutex> lock(Slot().mutex);
        old = std::move(Slot().sink);
        Slot().sink = std::move(next);
    }
    // The old sink is released outside the lock: it may hold a debug log.
}
