#include "platform/miravel/Miravel.h"

#include "base/CodePage.h"
#include "mapcanvas/MapGeo.h"
#include "platform/miravel/CBoundedCalls.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_providerLock;
std::shared_ptr<IMapGeoProvider> g_provider;
std::atomic<uint64_t> g_providerGeneration{1};
std::atomic<uint32_t> g_timeoutMs{5000};
// The call kind of a conversion in the call threads' keys (the address
// sources are 1 and 3).
constexpr int kConvertKind = 0;

// The provider with its generation, read together: calls of one key
// always ask the same provider.
std::shared_ptr<IMapGeoProvider> CurrentProvider(uint64_t* generation)
{
    std::lock_guard<std::mutex> lock(g_providerLock);
    *generation = g_providerGeneration.load(std::memory_order_acquire);
    return g_provider;
}

// The provider's calls run on the viewer's few long-lived call threads;
// the caller waits up to the time-out. A provider that does not answer in
// time is let go (a map service may hang): its late answer is dropped. The
// threads end at the process's exit, waiting for a running call no longer
// than the time-out.
CBoundedCalls& Calls()
{
    struct Pool {
        CBoundedCalls calls;
        ~Pool() { calls.Shutdown(std::chrono::milliseconds(g_timeoutMs.load())); }
    };
    static Pool pool;
    return pool.calls;
}

bool RunBounded(const CBoundedCalls::Key& key, CBoundedCalls::Call call, CBoundedCalls::Answer* out)
{
    return Calls().Run(key, std::move(call), std::chrono::milliseconds(g_timeoutMs.load()), out);
}

// An address look-up's key: the position to the millionth of a degree, as
// the web request carries it.
CBoundedCalls::Key KeyOf(int kind, int correction, uint64_t generation, double longitude, double latitude)
{
    return {kind, correction, generation, CBoundedCalls::Micro(longitude), CBoundedCalls::Micro(latitude)};
}

// A conversion's key: the exact position, since its answer is a position.
CBoundedCalls::Key ExactKey(uint64_t generation, double longitude, double latitude)
{
    static_assert(sizeof(double) == sizeof(int64_t));
    CBoundedCalls::Key key{kConvertKind, 0, generation, 0, 0};
    memcpy(&key.x, &longitude, sizeof key.x);
    memcpy(&key.y, &latitude, sizeof key.y);
    return key;
}

int LookUp(IMapGeoProvider::Source source, int correction, double longitude, double latitude, char* text,
           size_t textBytes)
{
    if (text && textBytes)
        text[0] = 0;
    uint64_t generation = 0;
    std::shared_ptr<IMapGeoProvider> provider = CurrentProvider(&generation);
    if (!provider || !text || textBytes == 0)
        return 1;
    CBoundedCalls::Answer answer;
    bool answered = RunBounded(
        KeyOf(static_cast<int>(source), correction, generation, longitude, latitude),
        [=] {
            CBoundedCalls::Answer a;
            a.ok = provider->GetAddress(source, correction, longitude, latitude, &a.text);
            return a;
        },
        &answer);
    if (!answered || !answer.ok || answer.text.empty())
        return 1;
    size_t n = Utf8PrefixBytes(answer.text, textBytes - 1);
    memcpy(text, answer.text.data(), n);
    text[n] = 0;
    return 0;
}

} // namespace

void MAP_SetGeoProvider(std::shared_ptr<IMapGeoProvider> provider)
{
    std::lock_guard<std::mutex> lock(g_providerLock);
    g_provider = std::move(provider);
    g_providerGeneration.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t MAP_GetGeoProviderGeneration()
{
    return g_providerGeneration.load(std::memory_order_acquire);
}

void MAP_EndProviderCalls()
{
    Calls().Rest(std::chrono::milliseconds(g_timeoutMs.load()));
}

void MAP_SetCallTimeoutMs(uint32_t timeoutMs)
{
    g_timeoutMs = timeoutMs;
}

int MAP_GetAddressByLonLatGoogle(int correction, double longitude, double latitude, char* text, size_t textBytes)
{
    return LookUp(IMapGeoProvider::Source::Google, correction, longitude, latitude, text, textBytes);
}

int MAP_GetAddressByLonLatBaidu(int correction, double longitude, double latitude, char* text, size_t textBytes)
{
    return LookUp(IMapGeoProvider::Source::Baidu, correction, longitude, latitude, text, textBytes);
}

int MAP_ConvertLonLat(double longitude, double latitude, double* outLongitude, double* outLatitude)
{
    if (!outLongitude || !outLatitude)
        return 1;
    *outLongitude = longitude;
    *outLatitude = latitude;
    uint64_t generation = 0;
    std::shared_ptr<IMapGeoProvider> provider = CurrentProvider(&generation);
    if (!provider || !provider->ConvertsLonLat()) {
        // Without a service the published offset formula stands in.
        mapgeo::WgsToGcj(longitude, latitude, outLongitude, outLatitude);
        return 0;
    }
    CBoundedCalls::Answer converted;
    bool answered = RunBounded(
        ExactKey(generation, longitude, latitude),
        [=] {
            CBoundedCalls::Answer c;
            c.ok = provider->ConvertLonLat(longitude, latitude, &c.x, &c.y);
            return c;
        },
        &converted);
    if (!answered || !converted.ok)
        return 1;
    *outLongitude = converted.x;
    *outLatitude = converted.y;
    return 0;
}
