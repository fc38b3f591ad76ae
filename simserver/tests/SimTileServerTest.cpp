#include "simserver/CSimServer.h"
#include "testsupport/LoopbackHttp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

namespace {

// Reads one answer (its head and as many bytes as its Content-Length says)
// from the connection, bytes after it kept in *rest; empty when none comes
// within 30 s.
std::string ReadAnswer(int s, std::string* rest)
{
    std::string bytes = std::exchange(*rest, std::string());
    char buffer[4096];
    for (;;) {
        const size_t end = bytes.find("\r\n\r\n");
        if (end != std::string::npos) {
            const size_t length = bytes.find("Content-Length: ");
            const size_t size = length < end ? std::stoul(bytes.substr(length + 16)) : 0;
            if (bytes.size() >= end + 4 + size) {
                *rest = bytes.substr(end + 4 + size);
                return bytes.substr(0, end + 4 + size);
            }
        }
        pollfd readable{s, POLLIN, 0};
        if (poll(&readable, 1, 30000) <= 0)
            return {};
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// Whether the server closes the connection within 30 s (nothing more sent).
bool ClosedByServer(int s)
{
    pollfd readable{s, POLLIN, 0};
    char byte;
    return poll(&readable, 1, 30000) == 1 && recv(s, &byte, 1, 0) == 0;
}

void Send(int s, const std::string& bytes)
{
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

CSimFleet RouteFleet()
{
    CSimFleet fleet;
    std::string error;
    EXPECT_TRUE(fleet.LoadJson(R"({"companies":[{"name":"c","users":[{"name":"admin","password":"1"}],
        "groups":[{"id":1,"name":"g"}],
        "devices":[{"id":1,"name":"b","idNo":"1","group":1,"channels":1,
                    "route":[[114.05,22.55],[114.09,22.55],[114.09,22.59]]}]}]})",
                               &error))
        << error;
    return fleet;
}

} // namespace

TEST(SimTileServer, ServesPngTilesAndObeysItsVerbs)
{
    CSimServer server(RouteFleet());
    ASSERT_TRUE(server.StartTiles(0));
    const int port = server.TilePort();
    ASSERT_GT(port, 0);
    const std::string tile = LoopbackGet(port, "/tiles/12/3345/1784.png");
    ASSERT_EQ(tile.rfind("HTTP/1.1 200 OK", 0), 0u) << tile.substr(0, 40);
    EXPECT_NE(tile.find("\r\n\r\n\x89PNG"), std::string::npos);
    EXPECT_EQ(LoopbackGet(port, "/tiles/2/4/0.png").rfind("HTTP/1.1 404", 0), 0u); // outside the world
    EXPECT_EQ(LoopbackGet(port, "/other").rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(server.ExecuteControl("tiles fail on"), "ok");
    EXPECT_EQ(LoopbackGet(port, "/tiles/1/0/0.png").rfind("HTTP/1.1 503", 0), 0u);
    EXPECT_EQ(server.ExecuteControl("tiles fail off"), "ok");
    EXPECT_EQ(server.ExecuteControl("tiles slow 10"), "ok");
    EXPECT_EQ(LoopbackGet(port, "/tiles/1/0/0.png").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(server.ExecuteControl("tiles count"), "ok 2");
    EXPECT_EQ(server.ExecuteControl("tiles slow x"), "error tiles slow takes 0 ... 600000 ms");
    // The route shows on its tile: not every pixel is land.
    CSimTileServer* tiles = server.Tiles();
    const std::vector<uint8_t> withRoute = tiles->RenderTile(12, 3345, 1784);
    const std::vector<uint8_t> empty = tiles->RenderTile(12, 100, 100);
    EXPECT_NE(withRoute.size(), empty.size());
    server.Stop();
}

TEST(SimTileServer, KeepsAConnectionOpenBetweenRequestsWithinItsBounds)
{
    CSimServer server(RouteFleet());
    ASSERT_TRUE(server.StartTiles(0));
    CSimTileServer* tiles = server.Tiles();
    const int port = server.TilePort();
    const std::string lookUp = "GET /reverse?format=jsonv2&lat=22.55&lon=114.05 HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string tile = "GET /tiles/12/3345/1784.png HTTP/1.1\r\nHost: h\r\n\r\n";

    // Look-ups and tiles one after another, two of them sent at once, all
    // answered on one connection that stays open.
    int s = LoopbackConnect(port);
    ASSERT_GE(s, 0);
    std::string rest;
    const std::pair<std::string, int> rounds[] = {{lookUp, 1}, {tile, 1}, {lookUp + tile, 2}};
    for (const auto& [requests, answers] : rounds) {
        Send(s, requests);
        for (int i = 0; i < answers; ++i) {
            const std::string answer = ReadAnswer(s, &rest);
            EXPECT_EQ(0u, answer.rfind("HTTP/1.1 200 OK\r\n", 0)) << answer.substr(0, 60);
            EXPECT_NE(std::string::npos, answer.find("\r\nConnection: keep-alive\r\n"));
        }
    }
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(1, tiles->ConnectionCount());

    // A client that asks the connection closed gets its answer and the
    // close; so does an HTTP/1.0 client that does not ask to keep it, and
    // a request with a body, which the server does not read.
    for (const char* closing :
         {"GET /tiles/1/0/0.png HTTP/1.1\r\nHost: h\r\nConnection: Close\r\n\r\n",
          "GET /tiles/1/0/0.png HTTP/1.0\r\n\r\n", "GET /tiles/1/0/0.png HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"}) {
        Send(s, closing);
        const std::string answer = ReadAnswer(s, &rest);
        EXPECT_EQ(0u, answer.rfind("HTTP/1.1 200 OK\r\n", 0)) << closing;
        EXPECT_NE(std::string::npos, answer.find("\r\nConnection: close\r\n")) << closing;
        EXPECT_TRUE(ClosedByServer(s)) << closing;
        close(s);
        s = LoopbackConnect(port);
        rest.clear();
    }
    // An HTTP/1.0 client that asks to keep it keeps it.
    Send(s, "GET /tiles/1/0/0.png HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_NE(std::string::npos, ReadAnswer(s, &rest).find("\r\nConnection: keep-alive\r\n"));
    close(s);

    // The most requests of a connection: the last answer says close.
    tiles->SetKeepAlive(60000, 2);
    s = LoopbackConnect(port);
    Send(s, lookUp);
    EXPECT_NE(std::string::npos, ReadAnswer(s, &rest).find("\r\nKeep-Alive: timeout=60, max=1\r\n"));
    Send(s, lookUp);
    EXPECT_NE(std::string::npos, ReadAnswer(s, &rest).find("\r\nConnection: close\r\n"));
    EXPECT_TRUE(ClosedByServer(s));
    close(s);

    // A connection left idle is closed after the idle time, not before.
    tiles->SetKeepAlive(300, 100);
    s = LoopbackConnect(port);
    Send(s, lookUp);
    EXPECT_NE(std::string::npos, ReadAnswer(s, &rest).find("\r\nConnection: keep-alive\r\n"));
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_TRUE(ClosedByServer(s));
    EXPECT_GE(std::chrono::steady_clock::now() - answered, std::chrono::milliseconds(290));
    close(s);
    server.Stop();
}
