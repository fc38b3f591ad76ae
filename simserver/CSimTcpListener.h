// A TCP listener on loopback that serves every accepted connection on a
// thread of its own, for the simulator's query and data servers.
//
// The handler gets the connected socket (blocking off) and the listener's
// wake pipe, which Stop wakes: a handler polls it beside its socket and
// returns when it is readable. The listener closes the socket after the
// handler returns.
//
// Threads: Start and Stop from the owner; handlers on their own threads.
#pragma once

#include "CBaseThread.h"
#include "CWakeableThread.h"
#include "NetSocket.h"

#include <functional>
#include <list>
#include <vector>

class CSimTcpListener {
public:
    using Handler = std::function<void(SOCKET client, int wakeFd)>;

    explicit CSimTcpListener(Handler handler);
    ~CSimTcpListener();
    CSimTcpListener(const CSimTcpListener&) = delete;
    CSimTcpListener& operator=(const CSimTcpListener&) = delete;

    // Binds 127.0.0.1:port (0: a free port) and starts accepting.
    bool Start(uint16_t port);
    // Stops accepting, wakes every handler and waits for them.
    void Stop();
    int Port() const { return m_port; }

private:
    uint32_t ThreadMain();
    void Reap(bool all);

    // A handler runs as the work of its own CBaseThread; Stop wakes it
    // through the listener's wake pipe, then joins it.
    struct Connection {
        CBaseThread thread;
    };

    Handler m_handler;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    CWakeableThread m_worker;
    std::list<Connection> m_connections; // accept thread and Stop only
};

// Reads exactly length bytes, each wait up to timeoutMs; false on time-out,
// wake, close or error.
bool SimReadExact(SOCKET socket, int wakeFd, void* buffer, size_t length, DWORD timeoutMs);
// Sends every byte (5 s per wait); false when that fails.
bool SimSend(SOCKET socket, int wakeFd, const std::vector<uint8_t>& bytes);
