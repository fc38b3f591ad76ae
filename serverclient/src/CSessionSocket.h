// The TCP connection of one session, shared between the session's thread
// and the caller's thread that stops it.
//
// The session thread connects, sends and receives; another thread may call
// Abort at any time, which shuts the connection down and wakes the
// session's wake pipe, so that every wait of the session thread (also an
// addressing exchange, which polls the pipe) returns at once. Only the session thread closes the
// descriptor, so it is never reused under a thread that still polls it.
// Sends are serialised by a lock, so a control frame sent from the
// caller's thread never interleaves with a keep-alive of the session thread.
#pragma once

#include "base/WinTypes.h"
#include "common/CMutexLock.h"
#include "net/NetSocket.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CManualEvent;

class CSessionSocket {
public:
    CSessionSocket() = default;
    ~CSessionSocket();
    CSessionSocket(const CSessionSocket&) = delete;
    CSessionSocket& operator=(const CSessionSocket&) = delete;

    // Session thread. Closes an old connection, then connects to host:port
    // (a name or a dotted quad) within timeoutMs. A set stop event or an
    // Abort ends the wait early. False on failure (nothing stays open).
    bool Connect(const std::string& host, int port, DWORD timeoutMs, const CManualEvent* stop);
    // Session thread. Shuts down and closes the connection.
    void Close();
    bool IsOpen() const;

    // Any thread: wakes the session thread's waits; the descriptor stays
    // until Close. Rearm clears the wake before the session starts again.
    void Abort();
    void Rearm();
    int WakeFd() const { return m_wake.ReadFd(); }

    void SetBufferSizes(int sendBytes, int recvBytes);

    // Sends all bytes, waiting up to waitMs for writability before each
    // piece. False when a wait ran out or the connection failed.
    bool SendAll(const void* data, size_t length, DWORD waitMs);
    // Waits up to ms for data. 1 readable, 0 nothing, -1 closed or failed.
    int WaitReadable(DWORD ms);
    // Waits up to ms for room to send. 1 writable, 0 not yet, -1 failed.
    int WaitWritable(DWORD ms);
    // One receive without waiting. >0 bytes, 0 nothing there yet, -1 the
    // peer closed or the connection failed.
    long RecvSome(void* buffer, size_t size);
    // Reads exactly length bytes within timeoutMs in all. False on time-out
    // or failure.
    bool RecvExact(void* buffer, size_t length, DWORD timeoutMs);

private:
    int Fd() const;
    bool Aborted() const;

    mutable CMutexLock m_lock; // guards m_fd and m_aborted; held while sending
    int m_fd = -1;             // written by the session thread under m_lock
    bool m_aborted = false;
    CWakePipe m_wake;
};

// Waits ms of the system clock (GetTickCount) in short real steps; false
// when stop is set first.
bool WaitTicks(DWORD ms, const CManualEvent* stop);
