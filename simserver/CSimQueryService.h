// The simulator's query server: TCP requests of main type 4 on the login
// port, handed over by CSimServer's listener. It answers every query of the client library with rows made from
// the fleet: alarm history and acknowledged alarms per device (each alarm
// has a number of its own and starts open; a number acknowledged by
// command stays acknowledged, and the alarms the operator acknowledged
// from the alarm list are kept as the client sent them and answered
// first), tracks along a route per device, other-normal records by kind,
// and the recordings the data server holds (server file search). With
// route tracks (the fleet drives its routes) the history ends at the
// fleet clock's now: no row, point or mileage of a time still to come.
//
// Steering: how many rows, the short or long row forms, a refusal with a
// result byte, no End frame (the client then meets its silence time-out),
// silence after the reply.
//
// Threads: connections are served on the listener's connection threads;
// every member from any thread.
#pragma once

#include "protocol/QueryPackets.h"
#include "simserver/CSimTcpListener.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class CSimFleet;
class CSimDataServer;

struct SimQuerySettings {
    int alarmsPerDevice = 5;
    int trackPoints = 50;
    // Above 0: track rows follow the device's own route across the asked
    // span, one every 10 s, at most this many (reports of kind 1 and alarm
    // points of kind 2, parking runs, some invalid positions; the alarm
    // display mode honoured). 0: trackPoints rows carrying their index.
    int routeTrackMax = 0;
    int otherRowsPerDevice = 3;
    bool shortRows = false; // 188-byte alarm rows (and their ack and track forms)
    int refuseByte = -1;    // result byte of every reply
    bool sendEnd = true;
    bool silent = false; // reply, then send nothing at all
};

class CSimQueryService {
public:
    CSimQueryService(const CSimFleet& fleet, const CSimDataServer* files);

    // Serves one TCP connection whose first packet header (kPacketHeaderBytes
    // bytes) has been read already: reads the rest of the request, answers
    // it, then counts keep-alives until the client closes or wakeFd becomes
    // readable. The caller owns and closes the socket.
    void ServeConnection(SOCKET client, int wakeFd, const uint8_t* head);

    void SetSettings(const SimQuerySettings& settings);
    SimQuerySettings Settings() const;

    // Every request received, whole (header included).
    std::vector<std::vector<uint8_t>> Requests() const;
    bool WaitForRequests(size_t count, int timeoutMs) const;
    // Marks alarm numbers acknowledged (acknowledgement commands) and keeps
    // the 236-byte alarm record an acknowledgement carries (the alarm
    // list's: null, or a record without an id-no, for none). The latest
    // kMaxKeptAcks records are kept, each once.
    void Acknowledge(const std::vector<uint32_t>& numbers, const uint8_t* record = nullptr);
    static constexpr size_t kMaxKeptAcks = 10000;
    // The number a kept record is answered with: from kKeptAckNumbers on,
    // in the order kept (beyond the numbers of the made-up alarms).
    static constexpr uint32_t kKeptAckNumbers = 0xC0000000u;
    // Where history ends with route tracks: wall-clock ms since 1970 (UTC)
    // of now. Without one, the process clock's (GetClock); CSimServer gives
    // the fleet clock.
    void SetNowFunction(std::function<int64_t()> wallMs);
    // Keep-alive frames received on query connections.
    size_t KeepAlives() const;

    // Takes the frames built so far (and may empty the vector); false
    // stops the build.
    using RowSink = std::function<bool(std::vector<uint8_t>* part)>;

    // The rows of a request as the frames that carry them (End excluded);
    // empty when the request is not known. Also used by benchmarks. With a
    // sink, a long track is handed over in parts of about 256 KB as it is
    // built, and only the rest is returned: the rows go out while later
    // ones are made, and no buffer of the whole track is allocated.
    std::vector<uint8_t> BuildRows(const std::vector<uint8_t>& request, const RowSink& sink = {}) const;

private:
    // The number of alarm i (below 1000) of the fleet's d-th device
    // (numbers whose remainder by 3 is 1 start open).
    static uint32_t AlarmNumber(uint32_t device, uint32_t alarm);
    bool IsAcknowledged(uint32_t number) const;
    // The wall-clock ms of now (m_now, else the process clock).
    int64_t NowWallMs() const;
    struct KeptAck {
        uint32_t number = 0;
        std::vector<uint8_t> record; // 236 bytes
    };

    // The steps of BuildRows, one per kind of query: each reads its
    // request (false when it cannot, or when the sink stopped the build)
    // and appends the frames of its rows to out.
    bool AppendAlarmRows(uint32_t command, const uint8_t* data, size_t length, const SimQuerySettings& settings,
                         std::vector<uint8_t>* out) const;
    bool AppendTrackRows(const uint8_t* data, size_t length, const SimQuerySettings& settings, const RowSink& sink,
                         std::vector<uint8_t>* out) const;
    bool AppendServerFileRows(const uint8_t* data, size_t length, std::vector<uint8_t>* out) const;
    bool AppendOtherNomalRows(const OtherNomalKind& kind, const uint8_t* data, size_t length,
                              const SimQuerySettings& settings, std::vector<uint8_t>* out) const;
    // The alarms an alarm query matches, in the order they are answered:
    // (device's place in the query, alarm) pairs, or (kKeptDevice, place in
    // kept) for a record the operator acknowledged, which kept receives.
    static constexpr uint32_t kKeptDevice = UINT32_MAX;
    std::vector<std::pair<uint32_t, uint32_t>> MatchAlarms(uint32_t command, const QueryConditions& c,
                                                           const std::vector<uint32_t>& fleetIndex, int perDevice,
                                                           std::vector<KeptAck>* kept) const;

    const CSimFleet& m_fleet;
    const CSimDataServer* m_files;
    mutable std::mutex m_mutex; // guards everything below
    mutable std::condition_variable m_changed;
    SimQuerySettings m_settings;
    std::vector<std::vector<uint8_t>> m_requests;
    size_t m_keepAlives = 0;
    std::set<uint32_t> m_acknowledged;
    std::vector<KeptAck> m_keptAcks; // oldest first
    uint32_t m_nextKeptNumber = kKeptAckNumbers;
    std::function<int64_t()> m_now;
};
