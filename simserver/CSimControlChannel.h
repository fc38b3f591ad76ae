// The simulator's text control channel: a TCP listener on loopback that
// reads one command per line and writes one answer line per command (see
// CSimServer::ExecuteControl). One connection is served at a time.
//
// Threads: one listener thread; Start and Stop from the owner.
#pragma once

#include "net/CWakeableThread.h"
#include "net/NetSocket.h"

#include <functional>
#include <string>

class CSimControlChannel {
public:
    using Executor = std::function<std::string(const std::string&)>;

    explicit CSimControlChannel(Executor executor);
    ~CSimControlChannel();
    bool Start(uint16_t port);
    void Stop();
    int Port() const { return m_port; }

private:
    uint32_t ThreadMain();
    void Serve(SOCKET client);

    Executor m_executor;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    CWakeableThread m_worker;
};
