/*
 * Wraps IPv4 TCP and UDP sockets on Linux so that a blocking wait can be bounded in time and cut
 * short by a wake pipe. The sockets made here are non-blocking, and the timed calls get their
 * waiting from WaitSocketOrWake, which polls the socket together with the pipe's read end. Host
 * names pass through MakeAddress before a connect or a datagram send. Results are plain counts or
 * codes, so a caller compares a send's count with the length it asked for.
 */
#include "net/NetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// F_SETFL replaces the whole flag set, so the present flags are read first and kept.
void SetNonBlocking(SOCKET s)
{
    const int flags = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
}

void SetReuse(SOCKET s)
{
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
}

// poll takes a signed int and reads a negative one as no limit. The clamp keeps a long finite wait
// finite: 0x80000000 becomes 0x7FFFFFFF, not a negative number.
int PollMs(DWORD ms)
{
    return ms == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(ms, 0x7FFFFFFF));
}

} // namespace

int NetStartup()
{
    return 0;
}

void NetCleanup() {}

int CreateUdpSocket(SOCKET* out)
{
    *out = INVALID_SOCKET;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 1;
    SetNonBlocking(s);
    *out = s;
    return 0;
}

int ConnectTcp(DWORD timeoutMs, SOCKET* out, const sockaddr_in& address)
{
    *out = INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 1;
    SetReuse(s);
    SetNonBlocking(s);
    // Linger is on with 2 seconds, so closing the socket can block up to that long while queued
    // data goes out.
    const linger lingerOn{1, 2};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &lingerOn, sizeof(lingerOn));
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // A non-blocking connect normally reports EINPROGRESS and finishes later. On a time-out rc
    // stays non-zero, so the socket is closed below.
    if (rc != 0 && errno == EINPROGRESS) {
        if (WaitSocket(s, true, timeoutMs) > 0) {
            int error = 0;
            socklen_t len = sizeof(error);
            // The socket turns writable when the connect ends either way; only SO_ERROR tells
            // success from refusal.
            getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len);
            rc = error == 0 ? 0 : -1;
        }
    }
    if (rc != 0) {
        CloseSocket(s);
        return 1;
    }
    *out = s;
    return 0;
}

// The time-out covers the connect alone; the host is resolved before it starts to count.
int ConnectTcpHost(SOCKET* out, const char* host, int port, DWORD timeoutMs)
{
    sockaddr_in address;
    if (!MakeAddress(host, port, &address)) {
        *out = INVALID_SOCKET;
        return 1;
    }
    return ConnectTcp(timeoutMs, out, address);
}

bool SystemHostLookup(const char* host, in_addr* out)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return false;
    *out = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return true;
}

bool ParseDottedQuad(const char* text, in_addr* out)
{
    int part[4];
    if (sscanf(text, "%d.%d.%d.%d", &part[0], &part[1], &part[2], &part[3]) != 4)
        return false;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // Checked before the narrowing, which would turn 256 into 0. On failure out is left
        // untouched.
        if (part[i] < 0 || part[i] > 255)
            return false;
        bytes[i] = static_cast<uint8_t>(part[i]);
    }
    memcpy(&out->s_addr, bytes, 4); // four bytes in order: network order
    return true;
}

int ResolveHostWith(const char* host, HostLookup lookup, in_addr* out)
{
    out->s_addr = 0;
    if (!host || !*host)
        return 1;
    in_addr address{};
    if (!(lookup && lookup(host, &address)) && strlen(host) <= 16)
        ParseDottedQuad(host, &address);
    *out = address;
    return address.s_addr != 0 ? 0 : 1;
}

int ResolveHost(const char* host, in_addr* out)
{
    return ResolveHostWith(host, SystemHostLookup, out);
}

bool MakeAddress(const char* host, int port, sockaddr_in* out)
{
    memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(port));
    return ResolveHost(host, &out->sin_addr) == 0;
}

void SetSendBufferSize(SOCKET socket, int bytes)
{
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
}

void SetRecvBufferSize(SOCKET socket, int bytes)
{
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
}

int SetLargeRecvBuffer(SOCKET socket, int bytes)
{
    // The kernel doubles what it is given (room for its bookkeeping) and
    // reports the doubled size; less than that means the limit cut it.
    auto granted = [socket] {
        int size = 0;
        socklen_t len = sizeof(size);
        return getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, &len) == 0 ? size : 0;
    };
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    // With a limit of 212992, asking for 1000000 reports 425984, below 2000000, so the forced
    // option is tried. It passes the limit but needs the CAP_NET_ADMIN privilege; without it the
    // smaller size stands and is returned.
    if (granted() < 2 * bytes)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof(bytes));
    return granted();
}

int CloseSocket(SOCKET socket)
{
    if (socket < 0)
        return 1;
    // Shutdown acts on the connection itself, so a thread blocked on this socket is released,
    // which close alone does not ensure.
    shutdown(socket, SHUT_RDWR);
    close(socket);
    return 0;
}

CWakePipe::CWakePipe()
{
    // Non-blocking ends let Drain stop at an empty pipe and keep Wake from blocking on a full one.
    // After a failure both ends are -1, which the other methods check for.
    if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        m_fds[0] = m_fds[1] = -1;
}

CWakePipe::~CWakePipe()
{
    for (int fd : m_fds)
        if (fd >= 0)
            close(fd);
}

void CWakePipe::Wake()
{
    if (m_fds[1] >= 0) {
        const char byte = 1;
        // A failed write on a full pipe loses nothing: the bytes already there keep the read end
        // readable.
        [[maybe_unused]] ssize_t n = write(m_fds[1], &byte, 1);
    }
}

// Until the pipe is emptied, each wait given its read end returns Woken at once.
void CWakePipe::Drain()
{
    char bytes[64];
    while (m_fds[0] >= 0 && read(m_fds[0], bytes, sizeof(bytes)) > 0) {
    }
}

WaitResult WaitSocketOrWake(SOCKET socket, bool forWrite, int wakeFd, DWORD ms)
{
    pollfd fds[2] = {{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    int rc;
    do {
        rc = poll(fds, count, PollMs(ms));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return WaitResult::Error;
    if (rc == 0)
        return WaitResult::Timeout;
    // The wake is looked at before the socket, so steadily arriving data cannot hide a stop
    // request.
    if (count == 2 && (fds[1].revents & POLLIN))
        return WaitResult::Woken;
    if (fds[0].revents & POLLNVAL)
        return WaitResult::Error;
    return WaitResult::Ready; // readable, writable, hang-up or error: the call tells
}

int WaitSocket(SOCKET socket, bool forWrite, DWORD ms)
{
    switch (WaitSocketOrWake(socket, forWrite, -1, ms)) {
    case WaitResult::Ready:
        return 1;
    case WaitResult::Timeout:
        return 0;
    // Without a wake pipe Woken cannot occur, so this is the error case.
    default:
        return -1;
    }
}

int SendToHost(SOCKET socket, const void* data, size_t length, const char* host, int port, DWORD ms, int wakeFd)
{
    sockaddr_in address;
    if (!MakeAddress(host, port, &address))
        return 0;
    return SendToAddr(socket, data, length, address, ms, wakeFd);
}

int SendToAddr(SOCKET socket, const void* data, size_t length, const sockaddr_in& address, DWORD ms, int wakeFd)
{
    // A datagram socket is nearly always writable: without a wake pipe to
    // heed, the send is tried first and the wait (a poll per datagram) is
    // made only when the socket's buffer is full or the try fails.
    if (wakeFd < 0) {
        const ssize_t n = sendto(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT,
                                 reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        if (n > 0)
            return static_cast<int>(n);
    }
    if (WaitSocketOrWake(socket, true, wakeFd, ms) != WaitResult::Ready)
        return 0;
    const ssize_t n =
        sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    return n > 0 ? static_cast<int>(n) : 0;
}

// Returns length only when everything was sent. A time-out or wake gives the count so far: 60000
// of 100000 bytes, say. A failed send gives 0, even after earlier parts went out. The time-out
// applies to each wait, not to the whole call. With moreFollows the kernel may hold back a partial
// segment, so another send without it should follow.
int SendAll(SOCKET socket, const void* data, size_t length, DWORD ms, int wakeFd, bool moreFollows)
{
    const int flags = MSG_NOSIGNAL | (moreFollows ? MSG_MORE : 0);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < length) {
        if (WaitSocketOrWake(socket, true, wakeFd, ms) != WaitResult::Ready)
            return static_cast<int>(sent);
        const ssize_t n = send(socket, bytes + sent, length - sent, flags);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return 0;
        sent += static_cast<size_t>(n);
    }
    return static_cast<int>(sent);
}

int RecvFromWait(SOCKET socket, void* buffer, size_t size, sockaddr_in* from, DWORD ms, int wakeFd)
{
    const WaitResult waited = WaitSocketOrWake(socket, false, wakeFd, ms);
    if (waited == WaitResult::Error)
        return -1;
    if (waited != WaitResult::Ready)
        return 0;
    return RecvFromRaw(socket, buffer, size, from);
}

// Answers 0 for a time-out, a wake and a peer that closed in order alike; -1 is an error.
int RecvWait(SOCKET socket, void* buffer, size_t size, DWORD ms, int wakeFd)
{
    const WaitResult waited = WaitSocketOrWake(socket, false, wakeFd, ms);
    if (waited == WaitResult::Error)
        return -1;
    if (waited != WaitResult::Ready)
        return 0;
    return RecvRaw(socket, buffer, size);
}

int RecvFromRaw(SOCKET socket, void* buffer, size_t size, sockaddr_in* from)
{
    sockaddr_in address{};
    socklen_t len = sizeof(address);
    const ssize_t n = recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&address), &len);
    if (from)
        *from = address;
    // UdpExchange reads errno after a -1, so nothing between recvfrom and the return may change
    // it.
    if (n < 0)
        return errno == EAGAIN ? 0 : -1;
    return static_cast<int>(n);
}

int RecvRaw(SOCKET socket, void* buffer, size_t size)
{
    const ssize_t n = recv(socket, buffer, size, 0);
    if (n < 0)
        return errno == EAGAIN ? 0 : -1;
    return static_cast<int>(n);
}

// 0 means carry on: these errors can report an earlier datagram that was refused, and the socket
// itself stays usable. UdpExchange then goes on waiting.
int IgnoreUdpReset(SOCKET, int lastError)
{
    return lastError == ECONNREFUSED || lastError == ECONNRESET ? 0 : 1;
}

int LocalPort(SOCKET socket)
{
    sockaddr_in address{};
    socklen_t len = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &len) != 0)
        return 0;
    return ntohs(address.sin_port);
}
