// The debugger output channel (OutputDebugString of the original system).
// Text goes to a replaceable sink. Without one it reaches a reader only when
// one listens, as a debugger does: with ZUQ_DEBUG_OUTPUT set (not empty) in
// the environment it goes to standard error, else nowhere, so the libraries'
// chatter never reaches an operator's terminal.
#pragma once

#include <functional>
#include <string_view>

using DebugOutputSink = std::function<void(std::string_view)>;

void OutputDebugStringA(const char* text);
// Installs a sink (null restores the default above). Thread-safe. The sink
// is called without any lock of this channel held, possibly from several
// threads at once, and may itself call OutputDebugStringA; a print that
// started before a replacement may still reach the old sink.
void SetDebugOutputSink(DebugOutputSink sink);
