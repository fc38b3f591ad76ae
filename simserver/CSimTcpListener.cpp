/*
 * Serves loopback connections from a small pool of threads, each running the owner's handler on
 * the connection it accepted. Start opens the socket and one thread; ServeConnections then adds a
 * thread when none is left waiting and lets surplus ones end. m_waiting, changed under m_mutex
 * while threads run, steers both. Stop ends the pool through m_stopping and the wake pipe, after
 * which Start may be called again.
 */
#include "simserver/CSimTcpListener.h"

#include <arpa/inet.h>
#include <sys/socket.h>

CSimTcpListener::CSimTcpListener(Handler handler) : m_handler(std::move(handler)) {}

CSimTcpListener::~CSimTcpListener()
{
    Stop();
}

bool CSimTcpListener::Start(uint16_t port)
{
    if (m_listener != INVALID_SOCKET || !m_wake.IsOpen())
        return false;
    // Non-blocking, so a thread that lost a connection to another waiting
    // thread goes back to waiting instead of blocking in accept.
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0)
        return false;
    const int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listener, 64) != 0) {
        CloseSocket(m_listener);
        m_listener = INVALID_SOCKET;
        return false;
    }
    // With port 0 the system picks the port at bind, so it is read back from the socket.
    m_port = LocalPort(m_listener);
    // Done before the first thread starts, which would otherwise find the pipe readable and end at
    // once.
    m_wake.Drain(); // the wake of an earlier stop
    std::lock_guard lock(m_mutex);
    m_stopping = false;
    if (!StartThreadLocked()) {
        CloseSocket(m_listener);
        m_listener = INVALID_SOCKET;
        return false;
    }
    return true;
}

void CSimTcpListener::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true; // no thread starts or is reaped from now on
    }
    m_wake.Wake(); // stays readable: every wait and every handler returns
    // Joined without m_mutex: a thread on its way out takes that lock, so holding it here would
    // deadlock. The socket is closed after the joins because the threads still wait on it.
    for (Connection& connection : m_connections)
        connection.thread.StopThread(INFINITE);
    m_connections.clear();
    m_waiting = 0;
    CloseSocket(m_listener);
    m_listener = INVALID_SOCKET;
}

bool CSimTcpListener::StartThreadLocked()
{
    ReapLocked();
    m_connections.emplace_back();
    // The caller's m_mutex keeps the new thread from lowering m_waiting before it is raised below.
    if (!m_connections.back().thread.StartThread([this] { return ServeConnections(); })) {
        m_connections.pop_back();
        return false;
    }
    ++m_waiting;
    return true;
}

void CSimTcpListener::ReapLocked()
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (!it->thread.IsRunning()) {
            it->thread.StopThread(INFINITE);
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t CSimTcpListener::ServeConnections()
{
    for (;;) {
        const WaitResult waited = WaitSocketOrWake(m_listener, false, m_wake.ReadFd(), 1000);
        if (waited == WaitResult::Woken || waited == WaitResult::Error) {
            std::lock_guard lock(m_mutex);
            --m_waiting;
            return 0;
        }
        if (waited != WaitResult::Ready)
            continue;
        const SOCKET client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue; // another thread took it
        {
            std::lock_guard lock(m_mutex);
            // The last waiting thread starts the next before it serves; a
            // failed start leaves the connections to the threads that come
            // back.
            if (--m_waiting == 0 && !m_stopping)
                StartThreadLocked();
        }
        m_handler(client, m_wake.ReadFd());
        CloseSocket(client);
        // With two spares allowed: A accepts and starts B, B accepts and starts C. A comes back to
        // one waiting thread and makes it two; B comes back to two and ends.
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_waiting >= kSpareThreads)
            return 0;
        ++m_waiting;
    }
}

// timeoutMs starts anew with each RecvWait, so the whole read may take longer. On false the buffer
// may hold a part.
bool SimReadExact(SOCKET socket, int wakeFd, void* buffer, size_t length, DWORD timeoutMs)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < length) {
        const int n = RecvWait(socket, bytes + got, length - got, timeoutMs, wakeFd);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool SimSend(SOCKET socket, int wakeFd, const std::vector<uint8_t>& bytes)
{
    return bytes.empty() || SendAll(socket, bytes.data(), bytes.size(), 5000, wakeFd) == static_cast<int>(bytes.size());
}
