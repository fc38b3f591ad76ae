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
    m_wake.Drain();
    return m_thread.StartThread([this] { return ThreadMain(); });
}

void CSimTcpListener::Stop()
{
    if (m_thread.IsRunning()) {
        m_thread.SetStopEvent();
        m_wake.Wake();
    }
    m_thread.StopThread(INFINITE);
    Reap(true);
    CloseSocket(m_listener);
    m_listener = INVALID_SOCKET;
}

void CSimTcpListener::Reap(bool all)
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        bool done;
        {
            std::lock_guard lock(m_mutex);
            done = it->done;
        }
        if (done || all) {
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t CSimTcpListener::ThreadMain()
{
    while (!m_thread.WaitStopEvent(0)) {
        Reap(false);
        if (WaitSocketOrWake(m_listener, false, m_wake.ReadFd(), 1000) != WaitResult::Ready)
            continue;
        const SOCKET client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        m_connections.emplace_back();
        Connection* connection = &m_connections.back();
        connection->thread = std::thread([this, client, connection] {
            m_handler(client, m_wake.ReadFd());
            CloseSocket(client);
            std::lock_guard lock(m_mutex);
            connection->done = true;
        });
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
