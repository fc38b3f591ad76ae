// Shared steps of the tests that run windows against the simulator: turn
// the event loop until a condition holds, and log in to the simulator.
#pragma once

#include "serverclient/include/VaderId.h"
#include "testsupport/EventLoopWait.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// True once condition() holds, false after ms milliseconds; the event loop
// turns meanwhile.
inline bool PumpUntil(const std::function<bool()>& condition, int ms = 60000)
{
    return WaitFor(condition, ms);
}

// Logs in as admin/123456 (company may be empty) to the simulator's login
// port on loopback; true once the server accepts within ms milliseconds.
// The server client must have been started (VADERID_Initialize2 and
// VADERID_MCStartWork).
inline bool LoginToSimulator(int port, const char* company = "", int ms = 60000)
{
    static std::atomic<int> status{-1};
    status = -1;
    VADERID_RegLoginMsg(nullptr, [](int value, void*) { status = value; });
    VADERID_LoginDirSvr("127.0.0.1", port, company, "admin", "123456", 0, 0);
    return PumpUntil([] { return status == 0; }, ms);
}
