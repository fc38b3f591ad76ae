// Library-wide values of the server client library.
//
// Threads: every function may be called from any thread.
#pragma once

#include <string>

// The number of attempts of every session: n, kept within 1..10 (3 until
// set). Returns n as given.
int SetReconnectCount(int n);
int GetReconnectCount();

// The version text of the login request, "V3.6.x.x 140710" until replaced
// (at most 63 bytes). An empty text changes nothing.
void SetLoginVersionText(const char* text);
std::string GetLoginVersionText();
