// The session fuzz entry (FuzzSessions.cpp): fuzzed server bytes through
// the library's real sessions over loopback.
#pragma once

#include <cstddef>
#include <cstdint>

// One input; always 0. The first call opens the in-process peer and
// starts the command channel; they stay for the later inputs.
int FuzzSessionsOneInput(const uint8_t* data, size_t size);
// Closes the peer and uninitialises the library (for a replay in a test
// program that goes on with other tests).
void FuzzSessionsShutdown();
