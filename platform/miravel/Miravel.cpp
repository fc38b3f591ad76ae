#include "platform/miravel/Miravel.h"

#include "base/CodePage.h"
#include "mapcanvas/MapGeo.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace {

std::mutex g_providerLock;
std::shared_ptr<IMapGeoProvider> g_provider;
std::atomic<uint64_t> g_providerGeneration{1};
std::atomic<uint32_t> g_timeoutMs{5000};

std::shared_ptr<IMapGeoProvider> CurrentProvider()
{
    std::lock_guard<std::mutex> lock(g_providerLock);
    return g_provider;
}

// Runs a provider call on a thread of its own and waits for it up to the
// time-out. A provider that does not answer in time is let go on purpose
// (a map service may hang): the thread is detached and shares only this
// block and the provider, never the caller, so a late answer lands here
// after the caller has left and is dropped with the block.
template <class Result>
bool RunBounded(std::function<Result()> call, Result* out)
{
    struct Block {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        Result result{};
    };
    auto block = std::make_shared<Block>();
    std::thread([block, call = std::move(call)] {
        Result result = call();
        std::lock_guard<std::mutex> lock(block->lock);
        block->result = std::move(result);
        block->finished = true;
        block->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(block->lock);
    if (!block->done.wait_for(lock, std::chrono::milliseconds(g_timeoutMs.load()), [&] { return block->finished; }))
        return false;
    *out = std::move(block->result);
    return true;
}

struct AddressAnswer {
    bool found = false;
    std::string address;
};

int LookUp(IMapGeoProvider::Source source, int correction, double longitude, double latitude, char* text,
           size_t textBytes)
{
    if (text && textBytes)
        text[0] = 0;
    std::shared_ptr<IMapGeoProvider> provider = CurrentProvider();
    if (!provider || !text || textBytes == 0)
        return 1;
    AddressAnswer answer;
    bool answered = RunBounded<AddressAnswer>(
        [=] {
            AddressAnswer a;
            a.found = provider->GetAddress(source, correction, longitude, latitude, &a.address);
            return a;
        },
        &answer);
    if (!answered || !answer.found || answer.address.empty())
        return 1;
    size_t n = Utf8PrefixBytes(answer.address, textBytes - 1);
    memcpy(text, answer.address.data(), n);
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
    std::shared_ptr<IMapGeoProvider> provider = CurrentProvider();
    if (!provider || !provider->ConvertsLonLat()) {
        // Without a service the published offset formula stands in.
        mapgeo::WgsToGcj(longitude, latitude, outLongitude, outLatitude);
        return 0;
    }
    struct Converted {
        bool ok = false;
        double lng = 0;
        double lat = 0;
    };
    Converted converted;
    bool answered = RunBounded<Converted>(
        [=] {
            Converted c;
            c.ok = provider->ConvertLonLat(longitude, latitude, &c.lng, &c.lat);
            return c;
        },
        &converted);
    if (!answered || !converted.ok)
        return 1;
    *outLongitude = converted.lng;
    *outLatitude = converted.lat;
    return 0;
}
