// libFuzzer target over the simulator's readers of what a client sends it
// as text: the control language (CSimServer::ExecuteControl, one command a
// line, as the control channel hands them on), the reverse geocoder's
// request targets and steering verbs, and the tile server's HTTP request
// heads over loopback (the tiles, and the look-ups it hands the geocoder).
// The first byte picks the reader; the rest is the client's bytes.
//
// Beside crashes and undefined behaviour it checks: a control answer is one
// line beginning "ok" or "error" (the channel writes it as one line); a
// geocoder answer is a JSON object of valid UTF-8 with status 200 or 400; an
// HTTP answer begins with a status line. Control lines that read files
// (geocode layers PATH) are left out; the steering that would slow the
// HTTP answers down is reset after every input.
#include "simserver/CSimFleet.h"
#include "simserver/CSimGeocoder.h"
#include "simserver/CSimServer.h"
#include "simserver/CSimTileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kFleet[] = R"({"companies": [{"name": "zuq",
    "users": [{"name": "admin", "password": "123456"}],
    "groups": [{"id": 1, "name": "Line 1", "parent": -1}],
    "devices": [{"id": 1001, "name": "Bus 1", "idNo": "10001", "group": 1, "channels": 4},
                {"id": 1002, "name": "Bus 2", "idNo": "10002", "group": 1, "channels": 2}]}]})";

CSimServer& Server()
{
    static std::unique_ptr<CSimServer> server = [] {
        CSimFleet fleet;
        std::string error;
        if (!fleet.LoadJson(kFleet, &error))
            abort();
        auto made = std::make_unique<CSimServer>(fleet);
        if (!made->StartTiles(0))
            abort();
        return made;
    }();
    return *server;
}

bool ValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t more = c < 0x80                 ? 0
                            : c >= 0xC2 && c <= 0xDF ? 1
                            : c >= 0xE0 && c <= 0xEF ? 2
                            : c >= 0xF0 && c <= 0xF4 ? 3
                                                     : 9;
        if (more == 9 || text.size() - i <= more)
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

void ControlLines(const std::string& bytes)
{
    CSimServer& server = Server();
    size_t begin = 0;
    while (begin <= bytes.size()) {
        size_t end = bytes.find('\n', begin);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(begin, end - begin);
        begin = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("layers") != std::string::npos)
            continue;
        const std::string answer = server.ExecuteControl(line);
        if (answer.find('\n') != std::string::npos ||
            (answer.compare(0, 2, "ok") != 0 && answer.compare(0, 5, "error") != 0)) {
            std::fprintf(stderr, "control line \"%s\" answered \"%s\"\n", line.c_str(), answer.c_str());
            abort();
        }
    }
    // What would slow the HTTP answers of the next inputs down.
    for (const char* reset : {"tiles slow 0", "tiles fail off", "geocode slow 0", "geocode fail off"})
        server.ExecuteControl(reset);
}

void Geocoder(const std::string& bytes)
{
    CSimGeocoder& geocoder = Server().Tiles()->Geocoder();
    std::string body;
    const int status = geocoder.Answer("/reverse?" + bytes, &body);
    if ((status != 200 && status != 400) || body.empty() || body.front() != '{' || body.back() != '}' ||
        !ValidUtf8(body))
        abort();
    const size_t blank = bytes.find(' ');
    const std::string verb = bytes.substr(0, blank);
    if (verb != "layers" && verb != "slow") {
        const std::string answer = geocoder.Execute(verb, blank == std::string::npos ? "" : bytes.substr(blank + 1));
        if (answer.compare(0, 2, "ok") != 0 && answer.compare(0, 5, "error") != 0)
            abort();
    }
}

void HttpHead(const std::string& bytes)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        abort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(Server().TilePort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Closed with a reset, so that tens of thousands of inputs leave no
    // connections waiting out their time on the loopback ports.
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    // libFuzzer's timer signal interrupts the calls: a connect goes on
    // then, the others are repeated.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        if (error == EINTR) {
            pollfd done{fd, POLLOUT, 0};
            socklen_t length = sizeof error;
            while (poll(&done, 1, 30000) < 0 && errno == EINTR) {
            }
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
        if (error != 0) {
            std::fprintf(stderr, "connect: %s\n", std::strerror(error));
            abort();
        }
    }
    // The head up to its blank line (what follows a head is never read).
    const std::string request = bytes.substr(0, bytes.find("\r\n\r\n")) + "\r\n\r\n";
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "send: %s\n", std::strerror(errno));
            abort();
        }
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, 30000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            std::fprintf(stderr, "the server never answered nor closed\n");
            abort();
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (answer.compare(0, 9, "HTTP/1.1 ") != 0) {
        std::fprintf(stderr, "answered without a status line: \"%s\"\n", answer.c_str());
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        ControlLines(bytes);
        break;
    case 1:
        Geocoder(bytes);
        break;
    default:
        HttpHead(bytes);
        break;
    }
    return 0;
}
