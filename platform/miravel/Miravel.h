// Stand-in for the outside map viewer's services that the client core
// uses: reverse geocoding through two public web services and the
// conversion of raw device positions for the map.
//
// The services themselves come from a provider installed by the program
// (the client's is CWebGeocoder: HTTP requests to the endpoints its
// settings name); without one every lookup answers "not found" and a
// conversion uses the GCJ-02 offset formula. Every call is bounded by a time-out (5000 ms unless
// set): a provider that does not answer in time makes the call fail, and
// its late answer is dropped, so no caller, shut-down included, can hang on
// it. The provider's calls run on a few long-lived threads (CBoundedCalls);
// callers asking for the same position at the same time share one call.
// All functions are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IMapGeoProvider {
public:
    virtual ~IMapGeoProvider() = default;
    enum class Source { Google = 1, Baidu = 3 };
    // True with the address (UTF-8) when one was found.
    virtual bool GetAddress(Source source, int correction, double longitude, double latitude, std::string* address) = 0;
    // True with the converted position.
    virtual bool ConvertLonLat(double longitude, double latitude, double* outLongitude, double* outLatitude) = 0;
    // False for a provider of addresses only: conversions then use the
    // offset formula as without a provider, at once.
    virtual bool ConvertsLonLat() const { return true; }
};

// Installs the provider (null: none); calls already running keep the old one.
void MAP_SetGeoProvider(std::shared_ptr<IMapGeoProvider> provider);
// A number that changes with every MAP_SetGeoProvider: addresses kept from
// the provider of an older number may no longer be its answers.
uint64_t MAP_GetGeoProviderGeneration();
void MAP_SetCallTimeoutMs(uint32_t timeoutMs);
// Ends the provider calls' threads (a call still running is waited for up to
// the time-out); the next call starts them anew. A session calls it at its
// end, after its provider went, so that no thread of it is left.
void MAP_EndProviderCalls();

// Address bytes a caller's buffer should hold: 260 wide characters as UTF-8.
constexpr size_t kMapAddressBytes = 260 * 3 + 1;

// 0 when an address was found: text holds it as UTF-8, terminated and cut
// on a character boundary to textBytes - 1. Any other value: not found (no
// provider, nothing found, an empty address, the time-out); text is then
// an empty string. correction: the client's GPSFIX setting.
int MAP_GetAddressByLonLatGoogle(int correction, double longitude, double latitude, char* text, size_t textBytes);
int MAP_GetAddressByLonLatBaidu(int correction, double longitude, double latitude, char* text, size_t textBytes);

// 0 with the converted position; otherwise 1 with the position copied
// unchanged. Without a provider the GCJ-02 offset formula converts it (0).
int MAP_ConvertLonLat(double longitude, double latitude, double* outLongitude, double* outLatitude);
