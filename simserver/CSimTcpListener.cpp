#include "CSimTcpListener.h"

#include <arpa/inet.h>
#include <sys/socket.h>

CSimTcpListener::CSimTcpListener(Handler handler) : m_handler(std::move(handler)) {}

CSimTcpListener::~CSimTcpListener()
{
    Stop();
}

bool CSimTcpListener::Start(uint16_t port)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    m_port = LocalPort(m_listener);
    return m_worker.Start([this] { return ThreadMain(); }) == 0;
}

void CSimTcpListener::Stop()
{
    m_worker.Stop(); // the wake pipe stays readable: every handler returns
    Reap(true);
    CloseSocket(m_listener);
    m_listener = INVALID_SOCKET;
}

void CSimTcpListener::Reap(bool all)
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (all || !it->thread.IsRunning()) {
            it->thread.StopThread(INFINITE);
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t CSimTcpListener::ThreadMain()
{
    while (!m_worker.WaitStopEvent(0)) {
        Reap(false);
        if (WaitSocketOrWake(m_listener, false, m_worker.WakeFd(), 1000) != WaitResult::Ready)
            continue;
        const SOCKET client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        m_connections.emplace_back();
        const bool started = m_connections.back().thread.StartThread([this, client] {
            m_handler(client, m_worker.WakeFd());
            CloseSocket(client);
            return 0u;
        });
        if (!started) {
            CloseSocket(client);
            m_connections.pop_back();
        }
    }
    return 0;
}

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
