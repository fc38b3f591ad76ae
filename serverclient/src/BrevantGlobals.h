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

// The library's debug log: "Debug/Brevant_*.log" beside the library, at the
// level of [debug] level_Brevant in the debug settings file there, taking
// the library's debug prints. The first of VADERID_Initialize and the
// command manager opens it (again after a close); VADERID_UnInitialize
// closes it.
void OpenBrevantDebugLog();
void CloseBrevantDebugLog();
