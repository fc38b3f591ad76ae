// Request/reply exchanges with the central server.
//
// Each returns 0 on success and 1 on failure. On success the reply body
// (possibly empty) and the header's result byte come back; on failure the
// body is empty. A non-zero result byte is the caller's to map through
// MapServerResult. wakeFd (-1: none) is a wake pipe that ends every wait
// of the exchange at once.
#pragma once

#include "net/NetSocket.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class IReplyBodySink;

struct ExchangeRequest {
    const char* sessionId = nullptr; // null: empty session id
    uint8_t mainType = 0;
    uint16_t command = 0;
    uint16_t sequence = 0;
    uint8_t extra = 0;
    const void* body = nullptr;
    size_t bodyLength = 0;
    uint16_t replyCommand = 0;
    // The largest reply body accepted (0: the general bound of 64 MiB); a
    // larger announced one fails the exchange at its header, before the
    // body is read.
    size_t maxReplyBodyBytes = 0;
    // When set (TCP only), the reply's body goes to it piece by piece as it
    // arrives and is not kept: the reply's body stays empty. The sink sees
    // a body that later fails (short, surplus bytes) up to where it failed.
    IReplyBodySink* bodySink = nullptr;
};

// Why an exchange failed: the link (connection, sending, a time-out or a
// closed peer), a reply that could not be read (wrong command, surplus
// bytes) or a reply announced larger than the request accepts. A reply
// refused for its contents would come the same way again.
enum class ExchangeFault { None, Link, BadReply, TooLarge };

struct ExchangeReply {
    uint8_t result = 0;
    std::vector<uint8_t> body;
    ExchangeFault fault = ExchangeFault::None;
};

// On a connected TCP socket: sets both socket buffers to 512000 bytes,
// sends header and body with SendAll, then reads chunks of up to 1460
// bytes, each within receiveTimeoutMs, until the reply announced by its
// header is complete. A wrong reply command, a totalLength below 52 or
// above the limit, surplus bytes, a time-out or a closed connection fail.
int TcpExchange(SOCKET socket, const ExchangeRequest& request, ExchangeReply* reply, DWORD sendTimeoutMs,
                DWORD receiveTimeoutMs, int wakeFd = -1);
// TcpExchange with the whole exchange bounded too: it fails once totalMs
// have passed on the injectable clock (GetTickCount) since startTick, however
// steadily the reply trickles in. The clock is looked at after each chunk
// and at least every second of waiting.
int TcpExchangeWithin(SOCKET socket, const ExchangeRequest& request, ExchangeReply* reply, DWORD sendTimeoutMs,
                      DWORD receiveTimeoutMs, DWORD startTick, DWORD totalMs, int wakeFd = -1);

// On a UDP socket: sends header and body as one datagram to host:port
// (writability wait 100 ms), waits up to receiveTimeoutMs (10000 by
// default) for one datagram of up to 1460 bytes from host:port and accepts
// it only when it is a valid packet with the reply command. Datagrams from
// any other sender are skipped; they do not shorten the wait.
int UdpExchange(SOCKET socket, const ExchangeRequest& request, ExchangeReply* reply, const char* host, int port,
                DWORD receiveTimeoutMs = 10000, int wakeFd = -1);

// Connects to host:port within 10000 ms, runs TcpExchange with 10000 ms
// send and 15000 ms receive time-outs and closes the socket.
int TcpRequest(const ExchangeRequest& request, ExchangeReply* reply, const char* host, int port, int wakeFd = -1);
