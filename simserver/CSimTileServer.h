// Map tiles for the demo and the tests over plain HTTP on loopback:
// GET /tiles/{z}/{x}/{y}.png answers a generated 256 x 256 PNG (land, a
// grid of the tile's edges and the fleet's routes, drawn in the GCJ-02
// frame of the street maps); anything else 404. Steered by the control
// verbs `tiles fail on|off` (503 for every tile), `tiles slow MS` (each
// answer waits that long) and `tiles count` (tiles served). The same port
// answers reverse geocoding (GET /reverse?..., CSimGeocoder). A connection
// serves request after request (HTTP/1.1 keep-alive, SimHttp.h), closed
// when the client asks, after its most requests or when idle.
//
// Threads: Start and Stop from the owner; one handler thread per
// connection; the steering calls from any thread.
#pragma once

#include "simserver/CSimFleet.h"
#include "simserver/CSimGeocoder.h"
#include "simserver/CSimTcpListener.h"
#include "simserver/SimHttp.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CSimTileServer {
public:
    explicit CSimTileServer(const CSimFleet& fleet);
    ~CSimTileServer();

    bool Start(uint16_t port = 0);
    void Stop();
    int Port() const { return m_listener.Port(); }

    void SetFail(bool fail) { m_fail = fail; }
    void SetSlowMs(int ms) { m_slowMs = ms; }
    int Count() const { return m_count; }
    // The keep-alive's bounds for connections accepted from now on: the
    // idle time (5 s) and the most requests of one connection (100).
    void SetKeepAlive(int idleMs, int maxRequests);
    // Connections accepted so far.
    int ConnectionCount() const { return m_connections; }
    // The PNG bytes of a tile; empty outside the world.
    std::vector<uint8_t> RenderTile(int zoom, int x, int y);
    // "ok", "ok N" or "error ..." for the words after "tiles".
    std::string Execute(const std::string& verb, const std::string& argument);
    CSimGeocoder& Geocoder() { return m_geocoder; }

private:
    void Serve(SOCKET client, int wakeFd);
    // Answers a tile request; false when the answer could not be sent.
    bool ServeTile(SOCKET client, int wakeFd, const std::string& head, bool keepOpen,
                   const simhttp::KeepAlive& keepAlive);

    struct Route {
        std::vector<std::pair<double, double>> points; // GCJ-02 degrees, closed loop
        double x0, y0, x1, y1;                         // bounds
    };
    std::vector<Route> m_routes;
    CSimGeocoder m_geocoder;
    CSimTcpListener m_listener; // stopped before the geocoder goes
    std::atomic<bool> m_fail{false};
    std::atomic<int> m_slowMs{0};
    std::atomic<int> m_count{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_idleMs{simhttp::KeepAlive{}.idleMs};
    std::atomic<int> m_maxRequests{simhttp::KeepAlive{}.maxRequests};
    std::mutex m_cacheLock;
    std::map<uint64_t, std::vector<uint8_t>> m_cache; // generated tiles, bounded
};
