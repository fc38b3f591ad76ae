/*
 * Resolves positions to addresses by one of two paths and posts each result as a block to the
 * registered window. For a web source, Request fills the pending fields, sets the busy flag and
 * wakes the worker, whose Work loop calls Serve to try the cache, wait its turn, ask, post and
 * clear the flag. For the address map, Request looks up and posts before it returns. The worker
 * must be started before a web request is accepted, and it takes up a request only while a window
 * is registered.
 */
#include "client/model/CMgrParseAddress.h"

#include "base/Utf16.h"
#include "client/core/CObjPool.h"
#include "client/core/LangTexts.h"
#include "client/model/CAddressCache.h"
#include "common/CSingletonSlot.h"

#include <cstdlib>
#include <new>

namespace {

CSingletonSlot<CMgrParseAddress> g_instance;
// Numbers the address maps installed in the process, so the shared cache
// never answers for one map with the addresses of another.
std::atomic<uint64_t> g_mapGenerations{0};

double TextToDouble(const std::string& text)
{
    return strtod(text.c_str(), nullptr);
}

bool IsWorkerSource(int source)
{
    return source == 1 || source == 3;
}

} // namespace

CMgrParseAddress::~CMgrParseAddress()
{
    StopWorker();
}

CMgrParseAddress* CMgrParseAddress::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CMgrParseAddress(); });
}

void CMgrParseAddress::ReleaseInstance()
{
    g_instance.Release();
}

void CMgrParseAddress::SetNotify(NotifyTarget window)
{
    {
        std::lock_guard<std::mutex> lock(m_notifyLock);
        m_notify = window;
    }
    {
        // The empty locked block is needed: it waits until the worker is either asleep or yet to
        // test its condition. Without it the notify could fall between the worker's test and its
        // sleep and be lost.
        std::lock_guard<std::mutex> lock(m_wakeLock);
    }
    m_wake.notify_all();
}

void CMgrParseAddress::SetAddressMap(AddressMapQuery query)
{
    std::lock_guard<std::mutex> lock(m_mapLock);
    m_addressMap = std::move(query);
    // Each installed map gets a new number, so removing map 1 and installing another gives 0, then
    // 2, and addresses cached under 1 no longer match.
    m_mapGeneration.store(m_addressMap ? ++g_mapGenerations : 0, std::memory_order_release);
}

bool CMgrParseAddress::LookUpAddressMap(double longitude, double latitude, std::string* address)
{
    // Held during the map call too, so the query must not call back into this method or
    // SetAddressMap, which would lock the same mutex again.
    std::lock_guard<std::mutex> lock(m_mapLock);
    if (!m_addressMap)
        return false;
    const CAddressCache::Source source{2, 0, m_mapGeneration.load(std::memory_order_relaxed)};
    if (CAddressCache::Shared().Find(source, longitude, latitude, address))
        return true;
    *address = m_addressMap(longitude, latitude);
    CAddressCache::Shared().Store(source, longitude, latitude, *address);
    // True means that a map was there to answer, even if its text is empty.
    return true;
}

bool CMgrParseAddress::FindCached(const std::string& longitude, const std::string& latitude, std::string* address)
{
    const int source = m_source.type;
    const double lng = TextToDouble(longitude), lat = TextToDouble(latitude);
    if (IsWorkerSource(source))
        return FindWebAddress(source, m_source.gpsFix, lng, lat, address);
    // Only the atomic number is read, not m_mapLock, so the user-interface thread does not wait
    // behind another thread's running map query.
    const uint64_t generation = m_mapGeneration.load(std::memory_order_acquire);
    if (source != 2 || generation == 0)
        return false;
    return CAddressCache::Shared().Find({2, 0, generation}, lng, lat, address);
}

int CMgrParseAddress::StartWorker()
{
    if (!IsWorkerSource(m_source.type) || m_thread.IsRunning())
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        // StopWorker leaves the flag set; a restarted worker would end at once if it were not
        // cleared before the thread starts.
        m_stopWorker = false;
    }
    return m_thread.StartThread([this] { return Work(); }) ? 1 : 0;
}

int CMgrParseAddress::StopWorker()
{
    if (!m_thread.IsRunning())
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_stopWorker = true;
    }
    m_wake.notify_all();
    // The map viewer bounds every call, so the worker ends within one call.
    m_thread.StopThread(INFINITE);
    return 1;
}

int CMgrParseAddress::Request(int requestId, const std::string& longitude, const std::string& latitude)
{
    const int source = m_source.type;
    if (IsWorkerSource(source)) {
        // A request no worker would serve would block every later one.
        if (!m_thread.IsRunning() || m_busy.load(std::memory_order_acquire) != 0)
            return 0;
        m_requestId = requestId;
        m_longitude = longitude;
        m_latitude = latitude;
        // The source is copied with the request, so a later SetSource cannot change what the
        // worker is about to ask.
        m_asked = m_source;
        {
            std::lock_guard<std::mutex> lock(m_wakeLock);
            // Set last, with release order, so a worker that sees 1 also sees the fields above.
            // Holding m_wakeLock keeps the wake from being missed.
            m_busy.store(1, std::memory_order_release);
        }
        m_wake.notify_all();
        return 1;
    }
    if (source == 2) {
        std::string address;
        if (!LookUpAddressMap(TextToDouble(longitude), TextToDouble(latitude), &address))
            return 0;
        PostResult(requestId, longitude, latitude, true, address);
        return 1;
    }
    return 0;
}

bool CMgrParseAddress::HasNotify() const
{
    std::lock_guard<std::mutex> lock(m_notifyLock);
    return static_cast<bool>(m_notify);
}

bool CMgrParseAddress::ReadyToServe() const
{
    // Work calls this with m_wakeLock held, so the lock order is m_wakeLock, then m_notifyLock.
    // SetNotify releases the second before taking the first and so cannot deadlock.
    return m_busy.load(std::memory_order_acquire) != 0 && HasNotify();
}

uint32_t CMgrParseAddress::Work()
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    for (;;) {
        // A request, a notify window and the stop wake the worker (each
        // changes what the wait looks at under m_wakeLock, then notifies):
        // an idle worker sleeps until one comes.
        const auto ready = [this] { return m_stopWorker || ReadyToServe(); };
        if (m_waitMs == INFINITE)
            m_wake.wait(lock, ready);
        else
            m_wake.wait_for(lock, std::chrono::milliseconds(m_waitMs), ready);
        // Tested before any request, so a stop wins over pending work. A timed wait can also end
        // with nothing ready, hence the second test below.
        if (m_stopWorker)
            return 0;
        if (ReadyToServe() && !Serve(lock))
            return 0;
    }
}

bool CMgrParseAddress::Serve(std::unique_lock<std::mutex>& wakeLock)
{
    const double longitude = TextToDouble(m_longitude), latitude = TextToDouble(m_latitude);
    std::string address;
    // A cached address costs no ask, so it skips the interval and leaves m_lastAsk alone.
    bool found = FindWebAddress(m_asked.type, m_asked.gpsFix, longitude, latitude, &address);
    if (!found) {
        // The source's turn: not before the interval since the last ask;
        // the first ask is due at once.
        if (m_lastAsk) {
            // With a 100 ms interval and the last ask at 1000, a request at 1030 waits until 1100
            // and one at 1250 goes at once. A stop during the wait leaves the request pending with
            // the flag still 1.
            const auto due = *m_lastAsk + m_askInterval;
            if (m_wake.wait_until(wakeLock, due, [this] { return m_stopWorker; }))
                return false;
        }
        m_lastAsk = std::chrono::steady_clock::now();
        // Unlocked for the slow web call, so Request, SetNotify and StopWorker do not block on
        // m_wakeLock meanwhile. The pending fields stay unchanged because the flag is still 1.
        wakeLock.unlock();
        found = LookUpWebAddress(m_asked.type, m_asked.gpsFix, longitude, latitude, &address);
        wakeLock.lock();
    }
    PostResult(m_requestId, m_longitude, m_latitude, found, found ? address : "");
    // Cleared only after the post has read the pending fields; from here on Request may overwrite
    // them.
    m_busy.store(0, std::memory_order_release);
    return true;
}

bool CMgrParseAddress::PostResult(int requestId, const std::string& longitude, const std::string& latitude, bool found,
                                  const std::string& address)
{
    auto block = std::make_unique<_tagParsedAddress>();
    block->requestId = requestId;
    WriteUtf16LEField(longitude, block->longitude, 260);
    WriteUtf16LEField(latitude, block->latitude, 260);
    block->found = found ? 1 : 0;
    WriteUtf16LEField(address, block->address, 260);
    // Without a window the block goes with this frame.
    std::lock_guard<std::mutex> lock(m_notifyLock);
    return m_notify.Post(std::move(block));
}
