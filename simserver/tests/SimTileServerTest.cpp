#include "simserver/CSimServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// One HTTP request on loopback; the whole answer.
std::string Get(int port, const std::string& path)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(s);
        return {};
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(s, request.data(), request.size(), 0);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(s, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    close(s);
    return answer;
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
    const std::string tile = Get(port, "/tiles/12/3345/1784.png");
    ASSERT_EQ(tile.rfind("HTTP/1.1 200 OK", 0), 0u) << tile.substr(0, 40);
    EXPECT_NE(tile.find("\r\n\r\n\x89PNG"), std::string::npos);
    EXPECT_EQ(Get(port, "/tiles/2/4/0.png").rfind("HTTP/1.1 404", 0), 0u); // outside the world
    EXPECT_EQ(Get(port, "/other").rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(server.ExecuteControl("tiles fail on"), "ok");
    EXPECT_EQ(Get(port, "/tiles/1/0/0.png").rfind("HTTP/1.1 503", 0), 0u);
    EXPECT_EQ(server.ExecuteControl("tiles fail off"), "ok");
    EXPECT_EQ(server.ExecuteControl("tiles slow 10"), "ok");
    EXPECT_EQ(Get(port, "/tiles/1/0/0.png").rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(server.ExecuteControl("tiles count"), "ok 2");
    EXPECT_EQ(server.ExecuteControl("tiles slow x"), "error tiles slow takes 0 ... 600000 ms");
    // The route shows on its tile: not every pixel is land.
    CSimTileServer* tiles = server.Tiles();
    const std::vector<uint8_t> withRoute = tiles->RenderTile(12, 3345, 1784);
    const std::vector<uint8_t> empty = tiles->RenderTile(12, 100, 100);
    EXPECT_NE(withRoute.size(), empty.size());
    server.Stop();
}
