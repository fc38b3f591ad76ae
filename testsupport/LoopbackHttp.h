// A plain HTTP client on loopback for tests of the simulator's web ports and
// of what talks to them: a connection, and one request whose answer is read
// until the server closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

// A connected TCP socket to 127.0.0.1:port, or -1.
inline int LoopbackConnect(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// One GET on its own connection, asking the server to close after it; the
// whole answer (empty when no connection could be made).
inline std::string LoopbackGet(int port, const std::string& path)
{
    const int s = LoopbackConnect(port);
    if (s < 0)
        return {};
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(s, request.data(), request.size(), 0);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(s, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    close(s);
    return answer;
}
