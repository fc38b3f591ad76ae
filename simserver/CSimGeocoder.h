// Reverse geocoding for the demo and the tests, in the open form of
// Nominatim's reverse look-up (docs/formats/reverse-geocoding.md), served
// by the tile server's HTTP port:
//
//   GET /reverse?format=jsonv2&lat=22.52&lon=114.05
//   -> 200 {"display_name": "Bus 1001 Road, Line 1 District", "address": {...}, ...}
//
// The answer comes from a layer set (the demo's DemoMap/demo.gst: its
// streets, then its districts): per layer the nearest named feature within
// 1000 m; the first layer's name is the road, the second's the suburb, a
// third's the city. Nothing found, or no layer set: 200 {"error": "Unable
// to geocode"}; a request without a valid position: 400.
//
// Steered by the control verbs `geocode slow MS` (each answer waits that
// long), `geocode hold on|off` (every answer waits until the hold is let
// go), `geocode fail on|off` (503 for every look-up), `geocode count`
// (look-ups answered) and `geocode layers PATH` (reads another layer set).
//
// Threads: Serve on the tile server's connection threads; the steering
// and Load from any thread; LoadInBackground on a thread of its own.
#pragma once

#include "net/NetSocket.h"
#include "simserver/SimHttp.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CSimGeocoder {
public:
    CSimGeocoder();
    ~CSimGeocoder();

    // False with the reason when the set cannot be read; the layers read
    // before stay in use then.
    bool Load(const std::string& layerSetPath, std::string* error);
    // Load on a thread of its own, which then calls done (loaded, the
    // reason when not); answers wait for it (a minute at most). The
    // destructor waits for the thread.
    void LoadInBackground(const std::string& layerSetPath,
                          std::function<void(bool loaded, const std::string& why)> done);
    size_t LayerCount() const;
    // The country every answer ends with ("Simulator" at first), so the
    // demo's addresses read in its language.
    void SetCountry(const std::string& country);

    // Whether a request head asks this service.
    static bool IsGeocodeRequest(const std::string& head);
    // Answers one request head on the connection (after the slow wait),
    // saying whether the connection stays open; false when no answer was
    // sent (the wait was woken, the client went).
    bool Serve(SOCKET client, int wakeFd, const std::string& head, bool keepOpen, const simhttp::KeepAlive& keepAlive);
    // The status and JSON body of a request target ("/reverse?...").
    int Answer(const std::string& target, std::string* body);

    // "ok", "ok N" or "error ..." for the words after "geocode".
    std::string Execute(const std::string& verb, const std::string& argument);

private:
    struct Layers;
    mutable std::mutex m_lock; // guards m_layers (the pointer), m_country and m_loading
    std::shared_ptr<const Layers> m_layers;
    bool m_loading = false;
    std::condition_variable m_loadEnded;
    std::thread m_loader;
    std::string m_country = "Simulator";
    std::atomic<bool> m_fail{false};
    std::atomic<int> m_slowMs{0};
    std::atomic<bool> m_hold{false};
    std::atomic<int> m_count{0};
};
