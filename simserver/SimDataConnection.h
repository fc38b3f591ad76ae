// What the data server's parts share on a client's connection: the reader
// of the frames the client sends, the reply packet with the server's result
// byte, and the wait for the client's end.
//
// Threads: on the connection's own thread (CSimTcpListener).
#pragma once

#include "net/NetSocket.h"
#include "protocol/CAVParse.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the frames a client sends on an open connection.
class CSimFrameReader {
public:
    CSimFrameReader(SOCKET socket, int wakeFd) : m_socket(socket), m_wake(wakeFd), m_parse(102400) {}

    // Waits up to ms and hands every complete frame to onFrame (which
    // returns false to stop reading). False when the connection closed,
    // the wake pipe fired or onFrame asked to stop.
    template <typename Fn>
    bool Poll(DWORD ms, Fn onFrame)
    {
        uint8_t buffer[8192];
        const WaitResult waited = WaitSocketOrWake(m_socket, false, m_wake, ms);
        if (waited == WaitResult::Timeout)
            return true;
        if (waited != WaitResult::Ready)
            return false;
        const int n = RecvRaw(m_socket, buffer, sizeof(buffer));
        if (n <= 0)
            return false; // the client closed the connection
        m_parse.Append(buffer, static_cast<size_t>(n));
        CAVParse::Frame frame;
        bool go = true;
        while (go && m_parse.NextFrame(&frame)) {
            go = onFrame(frame);
            m_parse.Consume(&frame);
        }
        m_parse.Compact();
        return go;
    }

private:
    SOCKET m_socket;
    int m_wake;
    CAVParse m_parse;
};

// A data-server reply packet of the command with the server's result byte.
std::vector<uint8_t> SimDataReply(uint16_t command, uint8_t result, const void* body = nullptr, size_t length = 0);

// Reads until the client closes, stops or the service stops.
void SimDrainUntilClosed(SOCKET client, int wakeFd);
