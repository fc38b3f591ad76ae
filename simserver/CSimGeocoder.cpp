/*
 * Turns a position into an address by searching map layers held in memory, and sends it as JSON
 * over HTTP. Load builds a layer set with one index per layer and publishes it as a shared
 * pointer; Answer copies that pointer under m_lock and searches after releasing it, so a reload
 * never disturbs a look-up under way. Serve applies the slow, hold and fail switches in that order
 * before it calls Answer. Execute sets those switches, which are atomics and need no lock.
 */
#include "simserver/CSimGeocoder.h"

#include "mapcanvas/MapLayers.h"
#include "simserver/CSimTcpListener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kSearchMetres = 1000;
// The address parts of the first three layers.
const char* const kPartNames[] = {"road", "suburb", "city"};

std::string Trimmed(const std::string& name)
{
    // The demo's district names start with ", " so that the address map
    // can join them to the road's name; the JSON form keeps names bare.
    size_t begin = 0;
    while (begin < name.size() && (name[begin] == ',' || name[begin] == ' '))
        ++begin;
    size_t end = name.size();
    while (end > begin && name[end - 1] == ' ')
        --end;
    return name.substr(begin, end - begin);
}

constexpr const char* kJsonType = "application/json; charset=utf-8";

std::string Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A JSON string of the text, quoted and escaped.
std::string JsonText(const std::string& text)
{
    // The text goes through a one-element array because a QJsonDocument holds an array or an
    // object, not a bare string. Cutting the first and last character of ["a"] leaves "a" with its
    // quotes.
    const std::string array =
        QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact).toStdString();
    return array.substr(1, array.size() - 2);
}

} // namespace

struct CSimGeocoder::Layers {
    std::vector<MapVectorLayer> layers;
    // Entry i is the index of layers[i]; Answer relies on this order to pick the address part.
    std::vector<std::unique_ptr<CMapLayerIndex>> indexes;
};

CSimGeocoder::CSimGeocoder() = default;
CSimGeocoder::~CSimGeocoder()
{
    // The loader thread uses this object, and destroying a std::thread that is still joinable
    // would end the program.
    if (m_loader.joinable())
        m_loader.join();
}

void CSimGeocoder::LoadInBackground(const std::string& layerSetPath,
                                    std::function<void(bool loaded, const std::string& why)> done)
{
    // A second call blocks here until the earlier load and its done callback have finished. For
    // the same reason done must not call LoadInBackground: it runs on the very thread that would
    // be joined.
    if (m_loader.joinable())
        m_loader.join();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set before the thread starts, so a look-up arriving right after this call already waits
        // for the layers.
        m_loading = true;
    }
    m_loader = std::thread([this, layerSetPath, done = std::move(done)] {
        std::string why;
        const bool loaded = Load(layerSetPath, &why);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Cleared after a failed load too, and only once Load has published its result, so a
            // woken look-up finds the new layers. done runs later without the lock and may call
            // methods that take it.
            m_loading = false;
        }
        m_loadEnded.notify_all();
        if (done)
            done(loaded, why);
    });
}

bool CSimGeocoder::Load(const std::string& layerSetPath, std::string* error)
{
    // Reading and indexing happen on a private set without the lock; look-ups go on with the old
    // one, and a failure leaves it in place.
    auto loaded = std::make_shared<Layers>();
    std::string reason;
    if (!LoadMapLayers(layerSetPath, &loaded->layers, &reason) || loaded->layers.empty()) {
        if (error)
            *error = reason.empty() ? "no layer in " + layerSetPath : reason;
        return false;
    }
    for (const MapVectorLayer& layer : loaded->layers)
        loaded->indexes.push_back(std::make_unique<CMapLayerIndex>(layer));
    std::lock_guard<std::mutex> lock(m_lock);
    // The replaced set is freed when the last look-up still holding it ends.
    m_layers = std::move(loaded);
    return true;
}

size_t CSimGeocoder::LayerCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_layers ? m_layers->layers.size() : 0;
}

void CSimGeocoder::SetCountry(const std::string& country)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_country = country;
}

bool CSimGeocoder::IsGeocodeRequest(const std::string& head)
{
    // Both prefixes are 13 characters long. The closing '?' or space keeps out longer paths such
    // as /reverses, while a bare /reverse is accepted here and gets its 400 from Answer.
    return head.compare(0, 13, "GET /reverse?") == 0 || head.compare(0, 13, "GET /reverse ") == 0;
}

int CSimGeocoder::Answer(const std::string& target, std::string* body)
{
    // The scheme and host only complete the target to a full URL for parsing; nothing is
    // contacted.
    const QUrlQuery query(QUrl(QStringLiteral("http://simserver") + QString::fromStdString(target)));
    bool latOk = false, lonOk = false;
    const double lat = query.queryItemValue(QStringLiteral("lat")).toDouble(&latOk);
    const double lon = query.queryItemValue(QStringLiteral("lon")).toDouble(&lonOk);
    const QString format = query.queryItemValue(QStringLiteral("format"));
    if (!latOk || !lonOk || !std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180 ||
        (format != QLatin1String("jsonv2") && format != QLatin1String("json"))) {
        *body = Json({{QStringLiteral("error"),
                       QJsonObject{{QStringLiteral("code"), 400},
                                   {QStringLiteral("message"),
                                    QStringLiteral("format=jsonv2 and a valid lat and lon are required")}}}});
        return 400;
    }
    // Counts look-ups with a valid request, including those that find nothing; a 400 is not
    // counted.
    ++m_count;
    std::shared_ptr<const Layers> layers;
    std::string country;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The wait releases m_lock, so the loader can publish meanwhile. After a minute the
        // look-up goes on with whatever set there is, possibly none.
        m_loadEnded.wait_for(lock, std::chrono::minutes(1), [this] { return !m_loading; });
        layers = m_layers;
        country = m_country;
    }
    // The members in Nominatim's order (Qt's JSON objects sort theirs):
    // the address from the road to the country.
    std::vector<std::pair<std::string, std::string>> address;
    std::string display;
    if (layers)
        for (size_t i = 0; i < layers->indexes.size() && i < std::size(kPartNames); ++i) {
            const MapFeature* feature = layers->indexes[i]->Nearest(lon, lat, kSearchMetres);
            const std::string name = feature ? Trimmed(feature->name) : std::string();
            // A layer without a find is skipped but keeps its part name: with no road nearby, the
            // second layer's name is still the suburb and becomes the answer's "name".
            if (name.empty())
                continue;
            address.emplace_back(kPartNames[i], name);
            display += (display.empty() ? "" : ", ") + name;
        }
    // Tested before the country is added, so a country alone never counts as an address.
    if (display.empty()) {
        *body = Json({{QStringLiteral("error"), QStringLiteral("Unable to geocode")}});
        return 200;
    }
    address.emplace_back("country", country);
    address.emplace_back("country_code", "zz");
    display += ", " + country;
    std::string parts;
    for (const auto& [key, value] : address) {
        if (!parts.empty())
            parts += ',';
        parts += JsonText(key);
        parts += ':';
        parts += JsonText(value);
    }
    // Ample for the checked ranges: the longest text, with -90.0000000 and -180.0000000, takes 40
    // characters.
    char position[96];
    snprintf(position, sizeof position, "\"lat\":\"%.7f\",\"lon\":\"%.7f\"", lat, lon);
    *body = "{\"place_id\":" + std::to_string(m_count.load()) +
            ",\"licence\":\"Demo data of the simulator\",\"osm_type\":\"way\"," + position +
            ",\"category\":\"highway\",\"type\":\"road\",\"addresstype\":\"road\",\"name\":" +
            JsonText(address.front().second) + ",\"display_name\":" + JsonText(display) + ",\"address\":{" + parts +
            "}}";
    return 200;
}

bool CSimGeocoder::Serve(SOCKET client, int wakeFd, const std::string& head, bool keepOpen,
                         const simhttp::KeepAlive& keepAlive)
{
    // Read once, so a change of the setting does not affect a wait already begun.
    const int slow = m_slowMs;
    if (slow > 0) {
        pollfd wake = {wakeFd, POLLIN, 0};
        if (poll(&wake, 1, slow) > 0)
            return false;
    }
    // Held: the answer waits until the hold is let go (looked at every
    // 10 ms) or the server stops.
    while (m_hold) {
        pollfd wake = {wakeFd, POLLIN, 0};
        if (poll(&wake, 1, 10) > 0)
            return false;
    }
    // Comes after the waits, so a 503 can be slowed or held as well; it never reaches Answer and
    // leaves the count alone.
    if (m_fail)
        return SimSend(client, wakeFd,
                       simhttp::Answer(503, "Service Unavailable", kJsonType, "{\"error\":\"Service Unavailable\"}",
                                       keepOpen, keepAlive));
    // Takes the text between the first two spaces: "GET /reverse?lat=1 HTTP/1.1" gives
    // "/reverse?lat=1". Without a second space the rest of the head is taken.
    const size_t begin = head.find(' ') + 1;
    const size_t end = head.find(' ', begin);
    std::string body;
    const int status = Answer(head.substr(begin, end == std::string::npos ? std::string::npos : end - begin), &body);
    return SimSend(client, wakeFd,
                   simhttp::Answer(status, status == 200 ? "OK" : "Bad Request", kJsonType, body, keepOpen, keepAlive));
}

std::string CSimGeocoder::Execute(const std::string& verb, const std::string& argument)
{
    if (verb == "fail" && (argument == "on" || argument == "off")) {
        m_fail = argument == "on";
        return "ok";
    }
    if (verb == "hold" && (argument == "on" || argument == "off")) {
        m_hold = argument == "on";
        return "ok";
    }
    if (verb == "slow") {
        char* end = nullptr;
        const long ms = strtol(argument.c_str(), &end, 10);
        // An empty argument needs its own test, since strtol would read it as a plain 0. *end
        // refuses trailing text such as "5x", and a number too large for long is clamped by strtol
        // and fails the upper limit.
        if (argument.empty() || *end || ms < 0 || ms > 600000)
            return "error geocode slow takes 0 ... 600000 ms";
        m_slowMs = static_cast<int>(ms);
        return "ok";
    }
    if (verb == "count")
        return "ok " + std::to_string(m_count.load());
    if (verb == "layers" && !argument.empty()) {
        std::string error;
        // Runs on the caller's thread and leaves m_loading alone, so look-ups meanwhile use the
        // old set instead of waiting.
        if (!Load(argument, &error))
            return "error " + error;
        return "ok " + std::to_string(LayerCount());
    }
    return "error geocode takes fail on|off, slow MS, hold on|off, count or layers PATH";
}
