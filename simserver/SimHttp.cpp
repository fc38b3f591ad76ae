/*
 * Cuts a socket's byte stream into HTTP request heads, tells from a head whether the connection
 * ends after its answer, and builds that answer. CHeadReader::Next yields one head per call and
 * keeps the bytes after it for the next call. Request bodies are never read, so WantsClose closes
 * on a request that announces one; otherwise its body would be taken for the next head.
 */
#include "simserver/SimHttp.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace simhttp {

namespace {

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Whether a comma-separated header value holds the token (lower case).
bool HasToken(const std::string& value, const char* token)
{
    size_t begin = 0;
    // "<=" lets an empty last item be looked at too. For "close, te" (9 characters) begin goes 0,
    // 6, 10, and 10 ends the loop.
    while (begin <= value.size()) {
        const size_t comma = std::min(value.find(',', begin), value.size());
        if (Trim(value.substr(begin, comma - begin)) == token)
            return true;
        begin = comma + 1;
    }
    return false;
}

} // namespace

// False means timeout, wake-up, closed socket, error or an oversized head; *head is then left as
// it was.
bool CHeadReader::Next(int firstByteMs, int pieceMs, std::string* head)
{
    // Leftover bytes mean the next request has already begun, so even the first wait uses pieceMs.
    bool first = m_buffered.empty();
    char buffer[1024];
    for (;;) {
        const size_t end = m_buffered.find("\r\n\r\n");
        if (end != std::string::npos && end + 4 <= kMaxHeadBytes) {
            head->assign(m_buffered, 0, end + 4);
            m_buffered.erase(0, end + 4);
            return true;
        }
        if (m_buffered.size() >= kMaxHeadBytes)
            return false;
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // The wake descriptor wins over waiting socket data. Its signal is not consumed here, so
        // it stays readable.
        if (poll(fds, 2, first ? firstByteMs : pieceMs) <= 0 || (fds[1].revents & POLLIN))
            return false;
        const ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        m_buffered.append(buffer, static_cast<size_t>(n));
        first = false;
    }
}

bool WantsClose(const std::string& head)
{
    const size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t lastSpace = requestLine.rfind(' ');
    const std::string version = lastSpace == std::string::npos ? std::string() : requestLine.substr(lastSpace + 1);
    // Only HTTP/1.1 stays open by default; HTTP/1.0 needs an explicit keep-alive, and any other
    // version closes.
    bool close = version != "HTTP/1.1";
    const bool http10 = version == "HTTP/1.0";
    // "at" stands on the CRLF before the next header line; the blank line that ends the head has
    // no colon and is skipped.
    for (size_t at = lineEnd; at != std::string::npos && at + 2 < head.size();) {
        const size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        at = next;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = Lower(Trim(line.substr(colon + 1)));
        if (name == "connection") {
            // Returning at once lets "close" win over a keep-alive in the same or a later header.
            if (HasToken(value, "close"))
                return true;
            if (http10 && HasToken(value, "keep-alive"))
                close = false;
        } else if (name == "transfer-encoding" || (name == "content-length" && value != "0")) {
            return true; // a body this server does not read
        }
    }
    return close;
}

std::string AnswerHead(int status, const char* reason, const char* type, size_t length, bool keepOpen,
                       const KeepAlive& keepAlive)
{
    char head[320];
    // The timeout is in whole seconds, at least 1: 2500 ms gives 2, 500 ms gives 1.
    const int n =
        keepOpen ? snprintf(head, sizeof head,
                            "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n"
                            "Connection: keep-alive\r\nKeep-Alive: timeout=%d, max=%d\r\n\r\n",
                            status, reason, type, length, std::max(1, keepAlive.idleMs / 1000), keepAlive.maxRequests)
                 : snprintf(head, sizeof head,
                            "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n"
                            "Connection: close\r\n\r\n",
                            status, reason, type, length);
    // snprintf returns the length it wanted, which may exceed the buffer, or a negative value on
    // error; the clamp keeps the copy within head.
    return std::string(head, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof head) - 1)));
}

std::vector<uint8_t> Answer(int status, const char* reason, const char* type, const std::string& body, bool keepOpen,
                            const KeepAlive& keepAlive)
{
    const std::string head = AnswerHead(status, reason, type, body.size(), keepOpen, keepAlive);
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

} // namespace simhttp
