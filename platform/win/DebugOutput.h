// The debugger output channel (OutputDebugString of the original system).
// Text goes to a replaceable sink; the default writes to standard error.
#pragma once

#include <functional>
#include <string_view>

using DebugOutputSink = std::function<void(std::string_view)>;

void OutputDebugStringA(const char* text);
// Installs a sink (null restores standard error). Thread-safe. The sink is
// called without any lock of this channel held, possibly from several
// threads at once, and may itself call OutputDebugStringA; a print that
// started before a replacement may still reach the old sink.
void SetDebugOutputSink(DebugOutputSink sink);
