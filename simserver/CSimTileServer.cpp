/*
 * Draws map tiles from the fleet's routes and answers them over HTTP, beside the geocoder on the
 * same port. The constructor turns the routes into polylines that stay unchanged, so handler
 * threads read them without a lock. Serve reads the request heads of one connection and passes
 * each to the geocoder or to ServeTile, which gets its PNG from RenderTile and its cache. The
 * steering values are atomics, so Execute can change them while requests run.
 */
#include "simserver/CSimTileServer.h"

#include "mapcanvas/MapGeo.h"
#include "simserver/SimHttp.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

// A full cache is emptied as a whole; tiles still wanted are drawn again on demand.
constexpr size_t kMaxCachedTiles = 4096;
// Each piece of a request head arrives within this time.
constexpr int kReadTimeoutMs = 5000;

// The head states the body's size, so an empty body, as the 404 and 503 answers have, leaves just
// the head.
std::vector<uint8_t> TileAnswer(int status, const char* reason, const char* type, const std::vector<uint8_t>& body,
                                bool keepOpen, const simhttp::KeepAlive& keepAlive)
{
    const std::string head = simhttp::AnswerHead(status, reason, type, body.size(), keepOpen, keepAlive);
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

} // namespace

CSimTileServer::CSimTileServer(const CSimFleet& fleet)
    : m_listener([this](SOCKET client, int wakeFd) { Serve(client, wakeFd); })
{
    // Each route once (the buses of a line share theirs), as driven: an
    // open line from the first station to the last.
    std::set<std::vector<std::pair<double, double>>> drawn;
    for (const SimCompany& company : fleet.Companies())
        for (const SimDevice& device : company.devices) {
            // Fewer than two points make no line; insert reports false for a route already drawn.
            if (device.route.size() < 2 || !drawn.insert(device.route).second)
                continue;
            // The bounds start inside out, so the first point sets all four.
            Route route{{}, 1e9, 1e9, -1e9, -1e9};
            for (auto [lng, lat] : device.route) {
                double x = lng, y = lat;
                mapgeo::WgsToGcj(lng, lat, &x, &y);
                route.points.emplace_back(x, y);
                route.x0 = std::min(route.x0, x), route.x1 = std::max(route.x1, x);
                route.y0 = std::min(route.y0, y), route.y1 = std::max(route.y1, y);
            }
            m_routes.push_back(std::move(route));
        }
}

CSimTileServer::~CSimTileServer()
{
    // Joins the handlers first: the cache and its lock are declared after m_listener and so would
    // be destroyed before it, while handlers might still use them.
    Stop();
}

bool CSimTileServer::Start(uint16_t port)
{
    return m_listener.Start(port);
}

void CSimTileServer::Stop()
{
    m_listener.Stop();
}

std::vector<uint8_t> CSimTileServer::RenderTile(int zoom, int x, int y)
{
    // The zoom is checked before it is used as a shift. At zoom 20, x and y stay below 1048576,
    // which fits the 24 bits each has in the key.
    if (zoom < 0 || zoom > 20 || x < 0 || y < 0 || x >= (1 << zoom) || y >= (1 << zoom))
        return {};
    const uint64_t key = (uint64_t(zoom) << 48) | (uint64_t(x) << 24) | uint64_t(y);
    {
        // Held for the look-up but not while drawing, so a slow tile holds up no other. Two
        // threads may draw the same tile at once; they store the same picture.
        std::lock_guard<std::mutex> lock(m_cacheLock);
        auto found = m_cache.find(key);
        if (found != m_cache.end())
            return found->second;
    }
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(242, 239, 233)); // land
    QPainter p(&image);
    // The tile's edges and a finer grid inside.
    p.setPen(QColor(225, 220, 210));
    for (int i = 64; i < 256; i += 64) {
        p.drawLine(i, 0, i, 255);
        p.drawLine(0, i, 255, i);
    }
    p.setPen(QColor(200, 195, 185));
    p.drawRect(0, 0, 255, 255);
    // The routes, as streets.
    const double left = mapgeo::WorldXToLon(x * 256.0, zoom), right = mapgeo::WorldXToLon((x + 1) * 256.0, zoom);
    const double top = mapgeo::WorldYToLat(y * 256.0, zoom), bottom = mapgeo::WorldYToLat((y + 1) * 256.0, zoom);
    // The margin is 5 % of the tile, about 13 pixels. The widest stroke is 10 pixels, 5 to each
    // side, so a route just outside the tile still shows the edge that reaches into it.
    const double marginLng = (right - left) * 0.05, marginLat = (top - bottom) * 0.05;
    p.setRenderHint(QPainter::Antialiasing, true);
    // Streets widen with the zoom: 1 pixel up to zoom 10, 3 at zoom 12, 8 from zoom 17.
    const int width = std::clamp(zoom - 9, 1, 8);
    for (const Route& route : m_routes) {
        // Skips a route whose bounding box misses the tile with its margin.
        if (route.x1 < left - marginLng || route.x0 > right + marginLng || route.y1 < bottom - marginLat ||
            route.y0 > top + marginLat)
            continue;
        QPolygonF line;
        for (auto [lng, lat] : route.points)
            line << QPointF(mapgeo::LonToWorldX(lng, zoom) - x * 256.0, mapgeo::LatToWorldY(lat, zoom) - y * 256.0);
        // The wider coloured stroke goes first, so one pixel of it stays visible on each side of
        // the white one.
        p.setPen(QPen(QColor(250, 200, 90), width + 2));
        p.drawPolyline(line);
        p.setPen(QPen(QColor(255, 255, 255), width));
        p.drawPolyline(line);
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    std::vector<uint8_t> bytes(png.begin(), png.end());
    std::lock_guard<std::mutex> lock(m_cacheLock);
    if (m_cache.size() >= kMaxCachedTiles)
        m_cache.clear();
    m_cache[key] = bytes;
    return bytes;
}

void CSimTileServer::SetKeepAlive(int idleMs, int maxRequests)
{
    // At least 1 each: with no request allowed, Serve would close every connection unanswered.
    m_idleMs = std::max(1, idleMs);
    m_maxRequests = std::max(1, maxRequests);
}

void CSimTileServer::Serve(SOCKET client, int wakeFd)
{
    // One connection, request after request: a client that looks up
    // addresses one after another (the client's address columns) keeps its
    // connection instead of opening one per look-up.
    ++m_connections;
    simhttp::CHeadReader reader(client, wakeFd);
    // Read once, so a connection keeps its bounds when SetKeepAlive changes them midway.
    const int idleMs = m_idleMs, maxRequests = m_maxRequests;
    for (int served = 0; served < maxRequests; ++served) {
        std::string head;
        if (!reader.Next(served == 0 ? kReadTimeoutMs : idleMs, kReadTimeoutMs, &head))
            return;
        // With 100 requests at most, the first answer announces 99 more; the hundredth announces 0
        // and closes.
        const bool keepOpen = served + 1 < maxRequests && !simhttp::WantsClose(head);
        const simhttp::KeepAlive keepAlive{idleMs, maxRequests - served - 1};
        const bool answered = CSimGeocoder::IsGeocodeRequest(head)
                                  ? m_geocoder.Serve(client, wakeFd, head, keepOpen, keepAlive)
                                  : ServeTile(client, wakeFd, head, keepOpen, keepAlive);
        if (!answered || !keepOpen)
            return;
    }
}

bool CSimTileServer::ServeTile(SOCKET client, int wakeFd, const std::string& head, bool keepOpen,
                               const simhttp::KeepAlive& keepAlive)
{
    int zoom = 0, x = 0, y = 0;
    char tail[8] = {};
    // %3s leaves room in tail for the terminator. A request for 3/4/2.jpg parses but fails the
    // comparison, and so ends in the 404 below.
    const bool isTile =
        sscanf(head.c_str(), "GET /tiles/%d/%d/%d.%3s HTTP/", &zoom, &x, &y, tail) == 4 && strcmp(tail, "png") == 0;
    const int slow = m_slowMs;
    if (slow > 0) {
        // Waits on the wake pipe instead of sleeping, so Stop cuts the delay short; the connection
        // then closes without an answer.
        pollfd wake = {wakeFd, POLLIN, 0};
        if (poll(&wake, 1, slow) > 0)
            return false;
    }
    std::vector<uint8_t> answer;
    // An empty png stands for both a request that is no tile and a tile outside the world. While
    // failing is on, other requests still get 404.
    std::vector<uint8_t> png = isTile && !m_fail ? RenderTile(zoom, x, y) : std::vector<uint8_t>{};
    if (isTile && m_fail)
        answer = TileAnswer(503, "Service Unavailable", "text/plain", {}, keepOpen, keepAlive);
    else if (png.empty())
        answer = TileAnswer(404, "Not Found", "text/plain", {}, keepOpen, keepAlive);
    else {
        answer = TileAnswer(200, "OK", "image/png", png, keepOpen, keepAlive);
        // Counted before the send, so a client that has received its tile finds it in the count.
        ++m_count;
    }
    return SimSend(client, wakeFd, answer);
}

std::string CSimTileServer::Execute(const std::string& verb, const std::string& argument)
{
    if (verb == "fail" && (argument == "on" || argument == "off")) {
        SetFail(argument == "on");
        return "ok";
    }
    if (verb == "slow") {
        char* end = nullptr;
        const long ms = strtol(argument.c_str(), &end, 10);
        // An empty argument needs its own test, since strtol also leaves end at the terminator
        // there. Trailing text, as in 50x, leaves end on the x and is refused.
        if (argument.empty() || *end || ms < 0 || ms > 600000)
            return "error tiles slow takes 0 ... 600000 ms";
        SetSlowMs(static_cast<int>(ms));
        return "ok";
    }
    if (verb == "count")
        return "ok " + std::to_string(Count());
    return "error tiles takes fail on|off, slow MS or count";
}
