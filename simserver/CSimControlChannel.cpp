#include "simserver/CSimControlChannel.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace {
constexpr size_t kMaxLineBytes = 4096;
} // namespace

CSimControlChannel::CSimControlChannel(Executor executor) : m_executor(std::move(executor)) {}

CSimControlChannel::~CSimControlChannel()
{
    Stop();
}

bool CSimControlChannel::Start(uint16_t port)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_listener, 4) != 0) {
        CloseSocket(m_listener);
        m_listener = INVALID_SOCKET;
        return false;
    }
    m_port = LocalPort(m_listener);
    return m_worker.Start([this] { return ThreadMain(); }) == 0;
}

void CSimControlChannel::Stop()
{
    m_worker.Stop();
    CloseSocket(m_listener);
    m_listener = INVALID_SOCKET;
}

uint32_t CSimControlChannel::ThreadMain()
{
    while (!m_worker.WaitStopEvent(0)) {
        if (WaitSocketOrWake(m_listener, false, m_worker.WakeFd(), 1000) != WaitResult::Ready)
            continue;
        const SOCKET client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            Serve(client);
            CloseSocket(client);
        }
    }
    return 0;
}

void CSimControlChannel::Serve(SOCKET client)
{
    std::string pending;
    char chunk[512];
    while (!m_worker.WaitStopEvent(0)) {
        const WaitResult waited = WaitSocketOrWake(client, false, m_worker.WakeFd(), 1000);
        if (waited == WaitResult::Timeout)
            continue;
        if (waited != WaitResult::Ready)
            return;
        const int n = RecvRaw(client, chunk, sizeof(chunk));
        if (n <= 0)
            return;
        pending.append(chunk, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string answer = m_executor(line) + "\n";
            SendAll(client, answer.data(), answer.size(), 1000);
        }
        if (pending.size() > kMaxLineBytes)
            return; // not a control client
    }
}
