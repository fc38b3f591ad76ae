// The simulator's HTTP/1.1 connections (tiles and reverse geocoding on one
// port): request heads read one after another from a connection that stays
// open between them, and the head of every answer.
//
// A connection stays open for the next request unless the client asks it
// closed (`Connection: close`, or HTTP/1.0 without `Connection:
// keep-alive`), the request carries a body (never read, so the next head
// could not be found), or it reached its most requests; an open connection
// with no request for the idle time is closed. Every head is bounded in
// size and in the wait for each of its pieces.
//
// Threads: the functions keep no state; a connection's reader belongs to
// the thread that serves the connection.
#pragma once

#include "net/NetSocket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simhttp {

// Bytes of a request head at most.
constexpr size_t kMaxHeadBytes = 8192;

// How long an open connection is kept without requests, and how many
// requests one connection serves at most.
struct KeepAlive {
    int idleMs = 5000;
    int maxRequests = 100;
};

// Reads the heads of one connection; bytes read past a head are kept for
// the next one.
class CHeadReader {
public:
    CHeadReader(SOCKET socket, int wakeFd) : m_socket(socket), m_wakeFd(wakeFd) {}
    // The next head up to and with its blank line: its first byte within
    // firstByteMs, each further piece within pieceMs. False on time-out,
    // wake, close, error or a head over the bound.
    bool Next(int firstByteMs, int pieceMs, std::string* head);

private:
    SOCKET m_socket;
    int m_wakeFd;
    std::string m_buffered;
};

// Whether the connection closes after answering this head.
bool WantsClose(const std::string& head);

// The head of an answer: the status line, the content's type and length,
// and whether the connection stays open (with the keep-alive's bounds).
std::string AnswerHead(int status, const char* reason, const char* type, size_t length, bool keepOpen,
                       const KeepAlive& keepAlive);

// An answer of that head and body.
std::vector<uint8_t> Answer(int status, const char* reason, const char* type, const std::string& body, bool keepOpen,
                            const KeepAlive& keepAlive);

} // namespace simhttp
