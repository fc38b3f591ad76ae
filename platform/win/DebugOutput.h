// The debugger output channel (OutputDebugString of the original system).
// Text goes to a replaceable sink; the default writes to standard error.
#pragma once

#include <functional>
#include <string_view>

using DebugOutputSink = std::function<void(std::string_view)>;

void OutputDebugStringA(const char* text);
// Installs a sink (null restores standard error). Thread-safe.
void SetDebugOutputSink(DebugOutputSink sink);
