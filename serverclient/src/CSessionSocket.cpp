/*
 * Implements a non-blocking TCP connection whose longer waits are cut into short poll slices, so
 * that a stop event or the abort flag is noticed between them. The descriptor and the flag are
 * touched only under one lock: most methods copy the descriptor through Fd and then work without
 * the lock, while SendAll holds it for the whole transfer. Receiving builds up from PollFd through
 * WaitReadable and RecvSome to RecvExact. The abort flag outlives Close and Connect, so Rearm has
 * to come before the next session.
 */
#include "serverclient/src/CSessionSocket.h"

#include "base/CManualEvent.h"
#include "base/TickClock.h"
#include "common/CAutoLock.h"
#include "common/CommonHelpers.h"
#include "protocol/PacketHeader.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Real-time slice of every wait, so that a stop is seen quickly.
constexpr int kSliceMs = 50;

int PollFd(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, ms);
    if (n <= 0)
        return n;
    // The wanted event wins over a hang-up reported with it: POLLIN together with POLLHUP gives 1,
    // so bytes queued before the peer closed are still read.
    if (p.revents & events)
        return 1;
    return -1; // error or hang-up without the wanted event
}

// Socket waits are real time, as the system's select time-outs are; only
// the sessions' periods (keep-alive, silence, retry delays) read the clock.
std::chrono::steady_clock::time_point RealDeadline(DWORD ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

CSessionSocket::~CSessionSocket()
{
    Close();
}

int CSessionSocket::Fd() const
{
    CAutoLock lock(&m_lock);
    return m_fd;
}

bool CSessionSocket::Aborted() const
{
    CAutoLock lock(&m_lock);
    return m_aborted;
}

bool CSessionSocket::IsOpen() const
{
    return Fd() >= 0;
}

bool CSessionSocket::Connect(const std::string& host, int port, DWORD timeoutMs, const CManualEvent* stop)
{
    Close();
    sockaddr_in addr;
    if (!MakeAddress(host.c_str(), port, &addr))
        return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    {
        // Stored before connecting, so that an Abort from another thread already finds a
        // descriptor to shut down.
        CAutoLock lock(&m_lock);
        m_fd = fd;
    }
    const int one = 1;
    // Small frames go out at once instead of waiting to be gathered with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
        return true;
    if (errno != EINPROGRESS) {
        Close();
        return false;
    }
    const auto deadline = RealDeadline(timeoutMs);
    for (;;) {
        const int ready = PollFd(fd, POLLOUT, kSliceMs);
        // Writability only says that the attempt has ended. A refused connection becomes ready
        // too, and SO_ERROR tells the two apart.
        if (ready != 0) {
            int error = 0;
            socklen_t len = sizeof(error);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            if (ready > 0 && error == 0 && !Aborted())
                return true;
            break;
        }
        if ((stop && stop->IsSet()) || std::chrono::steady_clock::now() >= deadline)
            break;
        // The lock lives for the rest of this loop pass only, so it is released before the Close
        // below takes it again.
        CAutoLock lock(&m_lock);
        if (m_aborted)
            break;
    }
    Close();
    return false;
}

void CSessionSocket::Close()
{
    CAutoLock lock(&m_lock);
    // The -1 left behind makes a second Close do nothing, which the destructor and Connect rely
    // on.
    if (m_fd >= 0) {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_fd = -1;
    }
}

void CSessionSocket::Abort()
{
    CAutoLock lock(&m_lock);
    m_aborted = true;
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_RDWR);
    m_wake.Wake();
}

void CSessionSocket::Rearm()
{
    CAutoLock lock(&m_lock);
    m_aborted = false;
    m_wake.Drain();
}

void CSessionSocket::SetBufferSizes(int sendBytes, int recvBytes)
{
    const int fd = Fd();
    if (fd < 0)
        return;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof(sendBytes));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recvBytes, sizeof(recvBytes));
}

bool CSessionSocket::SendAll(const void* data, size_t length, DWORD waitMs)
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0 || m_aborted)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would end the process by default.
        const ssize_t n = send(m_fd, bytes, length, MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        // A full send buffer or an interrupted call falls through to the wait below; other errors
        // are final.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (PollFd(m_fd, POLLOUT, static_cast<int>(waitMs)) <= 0)
            return false;
    }
    return true;
}

int CSessionSocket::WaitReadable(DWORD ms)
{
    const int fd = Fd();
    if (fd < 0)
        return -1;
    const int ready = PollFd(fd, POLLIN, static_cast<int>(ms));
    return ready < 0 ? 1 : ready; // a hang-up reads as 0 bytes, which the caller sees
}

int CSessionSocket::WaitWritable(DWORD ms)
{
    const int fd = Fd();
    if (fd < 0)
        return -1;
    return PollFd(fd, POLLOUT, static_cast<int>(ms));
}

long CSessionSocket::RecvSome(void* buffer, size_t size)
{
    const int fd = Fd();
    if (fd < 0)
        return -1;
    const ssize_t n = recv(fd, buffer, size, 0);
    if (n > 0)
        return static_cast<long>(n);
    // An orderly close by the peer makes recv return 0, and that must become -1 here because 0
    // already means that nothing has arrived yet.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    return -1;
}

bool CSessionSocket::RecvExact(void* buffer, size_t length, DWORD timeoutMs)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    const auto deadline = RealDeadline(timeoutMs);
    size_t got = 0;
    // A length of 0 succeeds without touching the socket. Otherwise pieces add up: for 10 bytes
    // arriving as 4 and 6, the second receive asks for 6 at offset 4.
    while (got < length) {
        const int ready = WaitReadable(kSliceMs);
        if (ready < 0)
            return false;
        if (ready > 0) {
            const long n = RecvSome(bytes + got, length - got);
            if (n < 0)
                return false;
            got += static_cast<size_t>(n);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        CAutoLock lock(&m_lock);
        if (m_aborted)
            return false;
    }
    return true;
}

bool WaitTicks(DWORD ms, const CManualEvent* stop)
{
    const DWORD start = GetTickCount();
    while (!IsTickElapsed(start, ms)) {
        if (stop && stop->Wait(10))
            return false;
    }
    // A stop also wins when the period is 0 or has just run out.
    return !(stop && stop->IsSet());
}
