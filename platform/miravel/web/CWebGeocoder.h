// The map viewer's two web look-ups (address sources 1 and 3) as HTTP
// reverse-geocoding requests in the open form of Nominatim's reverse
// look-up (docs/formats/reverse-geocoding.md): each source has the URL of
// its endpoint; a look-up asks
//
//   GET <url>?format=jsonv2&lat=<latitude>&lon=<longitude>
//
// and takes the address from the JSON answer (GeocodeAnswer.h). Installed
// as the viewer's provider (MAP_SetGeoProvider); it gives addresses only,
// so position conversions keep the viewer's own formula.
//
// A source without a URL, a refused or failed connection, an HTTP status
// other than 200, an answer that is longer than the bound, not JSON or an
// error answer, and a look-up that takes longer than the time-out all count
// as "not found"; the first failure after a success leaves a debug line.
//
// Threads: the requests run on one network thread of the geocoder's own;
// GetAddress may be called from any thread and waits for its answer at most
// the time-out. Shutdown (or the destructor) ends the network thread and
// answers every waiting call "not found" at once.
#pragma once

#include "platform/miravel/Miravel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CWebGeocoder : public IMapGeoProvider {
public:
    struct Settings {
        std::string googleUrl; // source 1; empty: not found
        std::string baiduUrl;  // source 3; empty: not found
        uint32_t timeoutMs = 5000;
        size_t maxAnswerBytes = 64 * 1024;
    };

    explicit CWebGeocoder(const Settings& settings);
    ~CWebGeocoder() override;
    CWebGeocoder(const CWebGeocoder&) = delete;
    CWebGeocoder& operator=(const CWebGeocoder&) = delete;

    void Shutdown();

    // The request's URL for a source's endpoint and a position; empty when
    // the endpoint is not an http or https URL.
    static std::string RequestUrl(const std::string& endpoint, double longitude, double latitude);

    bool GetAddress(Source source, int correction, double longitude, double latitude, std::string* address) override;
    bool ConvertLonLat(double, double, double*, double*) override { return false; }
    bool ConvertsLonLat() const override { return false; }

    // Look-ups asked of the network and failures, for tests.
    int RequestCount() const;
    int FailureCount() const;

private:
    struct Engine;
    std::shared_ptr<Engine> m_engine;
    Settings m_settings;
};
