// A TCP listener on loopback that serves every accepted connection on a
// thread of its own, for the simulator's query and data servers.
//
// The thread that accepts a connection serves it: a few spare threads wait
// on the listening socket, and when the last spare takes a connection it
// starts another before serving. A request is so answered by a thread that
// is already awake, not by one created for it (under load, a new thread
// waits milliseconds for a processor before it runs). A thread back from
// its connection waits again while fewer than kSpareThreads do, else ends.
//
// The handler gets the connected socket (blocking off) and the listener's
// wake pipe, which Stop wakes: a handler polls it beside its socket and
// returns when it is readable. The listener closes the socket after the
// handler returns.
//
// Threads: Start and Stop from the owner; handlers on their own threads.
#pragma once

#include "common/CBaseThread.h"
#include "net/NetSocket.h"

#include <functional>
#include <list>
#include <mutex>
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

    // Threads waiting for a connection, at most.
    static constexpr int kSpareThreads = 2;

private:
    // Accepts and serves connections until the listener stops or this
    // thread is surplus.
    uint32_t ServeConnections();
    // Starts one more waiting thread (m_mutex held); false when none starts.
    bool StartThreadLocked();
    // Joins the threads that ended (m_mutex held).
    void ReapLocked();

    // The threads of the listener; Stop wakes them through the wake pipe,
    // then joins them.
    struct Connection {
        CBaseThread thread;
    };

    Handler m_handler;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    CWakePipe m_wake;   // readable from Stop on: every wait returns
    std::mutex m_mutex; // guards the members below
    bool m_stopping = false;
    int m_waiting = 0;                   // threads waiting for a connection
    std::list<Connection> m_connections; // changed under m_mutex until Stop sets m_stopping
};

// Reads exactly length bytes, each wait up to timeoutMs; false on time-out,
// wake, close or error.
bool SimReadExact(SOCKET socket, int wakeFd, void* buffer, size_t length, DWORD timeoutMs);
// Sends every byte (5 s per wait); false when that fails.
bool SimSend(SOCKET socket, int wakeFd, const std::vector<uint8_t>& bytes);
