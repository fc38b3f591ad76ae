// Our stand-in for the maker's subscription library.
//
// Used by the server client library alone, so it is a static library
// linked into it. So far it holds the login state the server client
// library hands it (initialisation and the session id of each login); the
// alarm, running-data and transparent subscriptions come with the
// subscription work.
//
// Threads: every function may be called from any thread. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// Initialises the library with the caller's value; 0.
int ABX_Initialize(uint32_t value);
// Forgets the login state; 0.
int ABX_UnInitialize();
// The session id of the current login (at most 39 bytes); 0.
int ABX_SetSessionID(const char* sessionId);

struct AbonixLoginState {
    bool initialised = false;
    uint32_t initValue = 0;
    std::string sessionId;
};
AbonixLoginState ABX_GetLoginState();

// Every call above is reported as one text line (for example
// "ABX_SetSessionID 0123...") to the trace callback (null: none), on the
// caller's thread.
using AbonixTraceCallback = void (*)(const char* line, void* user);
void ABX_SetCallTrace(AbonixTraceCallback callback, void* user);
