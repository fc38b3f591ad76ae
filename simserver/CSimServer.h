// The central-server simulator: the fleet, the services that answer the
// client library on loopback, and the control channel through which a test
// or an operator steers them.
//
// Used as a library by tests (start it on free ports, steer it through
// Login() or ExecuteControl) and as the `simserver` program.
//
// Threads: Start and Stop from one owner thread; the rest from any thread.
#pragma once

#include "CSimFleet.h"
#include "CSimLoginService.h"

#include <memory>
#include <string>

class CSimControlChannel;

class CSimServer {
public:
    explicit CSimServer(CSimFleet fleet);
    ~CSimServer();
    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    // Starts the login channel on loginPort (0: a free port) and, when
    // withControl, the text control channel on controlPort (0: free).
    bool Start(uint16_t loginPort = 0, bool withControl = false, uint16_t controlPort = 0);
    void Stop();

    int LoginPort() const { return m_login.Port(); }
    int ControlPort() const;
    CSimLoginService& Login() { return m_login; }
    const CSimFleet& Fleet() const { return m_fleet; }

    // Runs one line of the control language and returns its answer:
    //   redirect HOST PORT | redirect off | refuse BYTE | refuse off
    //   silent on | silent off | drop | notice COMMAND [HEXBODY]
    //   sessions | ping
    // The answer is "ok", "ok <number>" or "error <reason>".
    std::string ExecuteControl(const std::string& line);

private:
    CSimFleet m_fleet;
    CSimLoginService m_login;
    std::unique_ptr<CSimControlChannel> m_control;
};
