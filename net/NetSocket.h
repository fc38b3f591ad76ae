// Thin socket helpers over POSIX sockets and poll, used by every session
// of the client library and by the simulator.
//
// Sockets are plain descriptors (-1: none). Every wait is a poll with a
// time-out in milliseconds; a wait may also watch a wake pipe, so a worker
// blocked on its socket returns at once when its owner stops it. Sends use
// MSG_NOSIGNAL: a closed peer gives an error, never SIGPIPE.
//
// Threads: the helpers keep no state. A socket is closed only by the thread
// that owns it, after every thread that waits on it has ended.
#pragma once

#include "base/WinTypes.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;

// Nothing to start on POSIX; kept so the library's set-up reads as before.
int NetStartup();
void NetCleanup();

// IPv4 datagram socket, non-blocking. 0 or 1. Address reuse stays off:
// on Linux it would let another socket with reuse on share the port, even
// one the system picks for a bind to port 0, and take the replies meant
// for this one.
int CreateUdpSocket(SOCKET* out);
// IPv4 stream socket (address reuse on, non-blocking, linger 2 s)
// connected within timeoutMs; on failure the socket is closed and -1
// stored. 0 or 1.
int ConnectTcp(DWORD timeoutMs, SOCKET* out, const sockaddr_in& address);
int ConnectTcpHost(SOCKET* out, const char* host, int port, DWORD timeoutMs);

// The host lookup of the system, replaceable in tests: true with the first
// IPv4 address it finds.
using HostLookup = bool (*)(const char* host, in_addr* out);
bool SystemHostLookup(const char* host, in_addr* out);
// The first address the lookup returns; when it gives nothing and the text
// has at most 16 characters, a dotted quad "%d.%d.%d.%d" of four parts in
// 0..255. 0 when a non-zero address results, else 1.
int ResolveHost(const char* host, in_addr* out);
int ResolveHostWith(const char* host, HostLookup lookup, in_addr* out);
// The dotted-quad reading alone; false for a part outside 0..255.
bool ParseDottedQuad(const char* text, in_addr* out);
bool MakeAddress(const char* host, int port, sockaddr_in* out);

void SetSendBufferSize(SOCKET socket, int bytes);
void SetRecvBufferSize(SOCKET socket, int bytes);
// Asks for a receive buffer of at least bytes: SO_RCVBUF, and where the
// system limit keeps it smaller, SO_RCVBUFFORCE (allowed to privileged
// processes). Returns the size the kernel reports afterwards (on Linux
// twice the usable payload), 0 when it cannot be read.
int SetLargeRecvBuffer(SOCKET socket, int bytes);
// Shutdown both ways and close; 1 for -1, else 0.
int CloseSocket(SOCKET socket);

// The waitable pipe a worker polls beside its socket. Once woken it stays
// readable until Drain, so every later wait returns at once.
class CWakePipe {
public:
    CWakePipe();
    ~CWakePipe();
    CWakePipe(const CWakePipe&) = delete;
    CWakePipe& operator=(const CWakePipe&) = delete;
    bool IsOpen() const { return m_fds[0] >= 0; }
    void Wake();
    void Drain();
    int ReadFd() const { return m_fds[0]; }

private:
    int m_fds[2] = {-1, -1};
};

enum class WaitResult { Ready, Timeout, Woken, Error };
// Waits up to ms for the socket to be readable (or writable) or for the
// wake pipe (-1: none).
WaitResult WaitSocketOrWake(SOCKET socket, bool forWrite, int wakeFd, DWORD ms);
// poll on the socket for reading (or writing) and errors: >0 ready, 0 time
// out, <0 error.
int WaitSocket(SOCKET socket, bool forWrite, DWORD ms);

// Datagram sends: bytes sent, 0 on time-out, wake or failure.
int SendToHost(SOCKET socket, const void* data, size_t length, const char* host, int port, DWORD ms, int wakeFd = -1);
int SendToAddr(SOCKET socket, const void* data, size_t length, const sockaddr_in& address, DWORD ms, int wakeFd = -1);
// Sends until all is sent, waiting up to ms for writability before each
// piece: the bytes sent so far when a wait times out, 0 when a send fails
// or length is 0. moreFollows: the bytes are held back (MSG_MORE) until a
// send without it follows, so a header sent apart from its body leaves
// with it in full segments.
int SendAll(SOCKET socket, const void* data, size_t length, DWORD ms, int wakeFd = -1, bool moreFollows = false);
// Waits up to ms for readability, then one recvfrom or recv: the bytes
// received, 0 on time-out, wake or a closed peer, -1 on an error.
int RecvFromWait(SOCKET socket, void* buffer, size_t size, sockaddr_in* from, DWORD ms, int wakeFd = -1);
int RecvWait(SOCKET socket, void* buffer, size_t size, DWORD ms, int wakeFd = -1);
int RecvFromRaw(SOCKET socket, void* buffer, size_t size, sockaddr_in* from);
int RecvRaw(SOCKET socket, void* buffer, size_t size);

// After a receive error on a UDP socket: 0 when it was the reset that an
// ICMP port-unreachable produces (Linux reports it once and carries on,
// so nothing needs switching off), else 1.
int IgnoreUdpReset(SOCKET socket, int lastError);

// The local port a socket is bound to, in host order; 0 when unknown.
int LocalPort(SOCKET socket);
