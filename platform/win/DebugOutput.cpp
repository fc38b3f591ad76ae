#include "DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct SinkState {
    std::mutex mutex;
    DebugOutputSink sink; // guarded by mutex
};

// Never destroyed: a global's destructor may still print or set the sink.
SinkState& State()
{
    static SinkState* state = new SinkState;
    return *state;
}

} // namespace

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    SinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.sink) {
        state.sink(text);
        return;
    }
    const char* listener = getenv("ZUQ_DEBUG_OUTPUT");
    if (listener && *listener)
        fputs(text, stderr);
}

void SetDebugOutputSink(DebugOutputSink sink)
{
    SinkState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = std::move(sink);
}
