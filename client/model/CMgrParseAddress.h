// Address lookup: turns a vehicle's position into a postal address and
// posts the result to the window that registered for it.
//
// Address sources (Source::type, handed in by the login session from its
// settings): 1 and 3 ask the map viewer's first or second web service on
// the worker thread of this manager; 2 asks the client's own address map
// at once; any other value looks up nothing. Every found address is kept
// in the address lists' shared cache (CAddressCache), and a position near
// one kept is answered from it.
//
// The worker asks a web source politely: one look-up at a time, and the
// next one no sooner than the ask interval after the one before.
//
// Threads: SetSource, SetNotify, StartWorker, StopWorker and Request run on
// the user-interface thread; Work runs on the worker. At most one request
// is outstanding: Request writes the pending fields only while the busy
// count is 0 and then releases 1; the worker reads them after acquiring 1
// and releases 0 when done. A result is posted under the notify lock, so
// none is posted to a window once SetNotify has taken it out.
#pragma once

#include "base/WinTypes.h"
#include "common/CBaseThread.h"
#include "platform/ui/PostedEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#pragma pack(push, 1)
// The 1568-byte result block posted to the notify window, which owns it
// (std::unique_ptr). Texts are UTF-16LE, 260 units.
struct _tagParsedAddress {
    int32_t requestId;
    uint8_t longitude[520];
    uint8_t latitude[520];
    int32_t found;
    uint8_t address[520];
};
#pragma pack(pop)
static_assert(sizeof(_tagParsedAddress) == 1568);

class CMgrParseAddress {
public:
    // The address map of source 2 (longitude, latitude) → address, empty
    // when none; installed by the main window while its address map dialog
    // exists.
    using AddressMapQuery = std::function<std::string(double longitude, double latitude)>;
    // The window the results go to.
    using NotifyTarget = CPostTarget<std::unique_ptr<_tagParsedAddress>>;

    // Where the addresses come from: the source (0 none, 1 and 3 the map
    // viewer's web services, 2 the address map) and whether a position is
    // corrected for the map before a web source is asked.
    struct Source {
        int type = 0;
        int gpsFix = 1;
    };

    CMgrParseAddress() = default;
    // Stops the worker.
    virtual ~CMgrParseAddress();
    CMgrParseAddress(const CMgrParseAddress&) = delete;
    CMgrParseAddress& operator=(const CMgrParseAddress&) = delete;

    static CMgrParseAddress* GetInstance();
    static void ReleaseInstance();

    // The source from here on (the login session hands it in from its
    // settings, and again when they change). A request already made keeps
    // the source it was made with.
    void SetSource(Source source) { m_source = source; }
    Source GetSource() const { return m_source; }
    // The window the results are posted to from here on (none: {}); no
    // result reaches the window before once this returns.
    void SetNotify(NotifyTarget window);
    // Installs (null: removes) the address map. A look-up of another
    // thread that is under way ends before this returns.
    void SetAddressMap(AddressMapQuery query);
    // The address map's address of a position, from any thread (the
    // address lists' workers), through the shared cache; false without an
    // address map.
    bool LookUpAddressMap(double longitude, double latitude, std::string* address);
    // The kept address of a position for the current source, from the
    // shared cache alone; false when none is kept. User-interface thread.
    bool FindCached(const std::string& longitude, const std::string& latitude, std::string* address);
    // 1 when the worker was started (source 1 or 3 and none running); else 0.
    int StartWorker();
    // 1 when a running worker was stopped; else 0.
    int StopWorker();
    // 1 when accepted, 0 when refused: another request is outstanding, the
    // worker does not run (sources 1, 3), there is no address map (source
    // 2), or the source looks up nothing.
    int Request(int requestId, const std::string& longitude, const std::string& latitude);
    bool IsBusy() const { return m_busy.load(std::memory_order_acquire) != 0; }

    // Worker pacing: the longest wait for work between checks. A request,
    // a notify window and the stop each wake the worker at once, so it
    // sleeps without a bound until one comes (INFINITE).
    static constexpr DWORD kWorkerWaitMs = INFINITE;
    void SetWorkerWaitMs(DWORD ms) { m_waitMs = ms; }
    // The shortest time between the starts of two asks of a web source:
    // at most ten a second, one at a time.
    static constexpr DWORD kAskIntervalMs = 100;
    void SetAskInterval(std::chrono::milliseconds interval) { m_askInterval = interval; }

private:
    uint32_t Work();
    // False when the worker was told to stop while it waited its turn.
    bool Serve(std::unique_lock<std::mutex>& wakeLock);
    bool ReadyToServe() const;
    bool PostResult(int requestId, const std::string& longitude, const std::string& latitude, bool found,
                    const std::string& address);

    bool HasNotify() const;

    Source m_source; // user-interface thread
    // Set on the user-interface thread; the worker posts to it.
    mutable std::mutex m_notifyLock; // guards m_notify and every post to it
    NotifyTarget m_notify;
    std::atomic<int> m_busy{0};
    CBaseThread m_thread;
    DWORD m_waitMs = kWorkerWaitMs;
    std::chrono::milliseconds m_askInterval{kAskIntervalMs};
    std::mutex m_wakeLock; // guards m_stopWorker and the worker's waits
    std::condition_variable m_wake;
    bool m_stopWorker = false;
    // When the source was last asked (worker only); none before the first
    // ask, which is due at once.
    std::optional<std::chrono::steady_clock::time_point> m_lastAsk;
    std::mutex m_mapLock; // guards m_addressMap and every call of it
    AddressMapQuery m_addressMap;
    // The cache's generation of the address map installed (0: none).
    std::atomic<uint64_t> m_mapGeneration{0};
    // The pending request: written by Request while busy is 0, read by the
    // worker while busy is 1.
    int m_requestId = 0;
    std::string m_longitude;
    std::string m_latitude;
    Source m_asked;
};
