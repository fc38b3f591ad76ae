/*
 * Runs address lookups on one worker thread, which the first queued request starts. Ask and
 * AskLast add to m_queue under m_mutex; Work takes one request at a time and calls TakeTurn, which
 * answers it from the kept addresses, parks it in m_unasked or lets it through to Answer. Lookups
 * and deliveries run with the mutex released, so the list can go on queuing meanwhile. SetLookup
 * and SetAskPacing stop the worker before they change what it reads without the lock.
 */
#include "client/model/CAddressWorker.h"

#include "client/model/CAddressCache.h"

#include <algorithm>

CAddressWorker::~CAddressWorker()
{
    Stop();
}

CAddressWorker::Lookup CAddressWorker::LookupOfType(int type, int gpsFix, Lookup addressMap)
{
    if (type == 1 || type == 3) {
        return [type, gpsFix](double longitude, double latitude, std::string* address) {
            return LookUpWebAddress(type, gpsFix, longitude, latitude, address);
        };
    }
    if (type == 2)
        return addressMap;
    // An empty function makes HasLookup false, and Queue then ignores every request.
    return {};
}

void CAddressWorker::SetLookup(Lookup lookup, Deliver deliver)
{
    Stop();
    m_lookup = std::move(lookup);
    m_deliver = std::move(deliver);
}

void CAddressWorker::SetAskPacing(Lookup kept, DWORD intervalMs)
{
    Stop();
    m_kept = std::move(kept);
    m_askIntervalMs = intervalMs;
}

void CAddressWorker::Ask(uint64_t generation, int row, double longitude, double latitude)
{
    Queue({generation, row, longitude, latitude, false});
}

void CAddressWorker::AskLast(uint64_t generation, int row)
{
    Queue({generation, row, 0, 0, true});
}

void CAddressWorker::SetQueueBound(size_t maxPending, bool newestFirst)
{
    std::lock_guard lock(m_mutex);
    m_maxPending = maxPending;
    m_newestFirst = newestFirst;
    // A lower bound takes effect at once: with 5 waiting and a bound of 3, the two oldest go.
    while (m_maxPending != 0 && m_queue.size() + m_unasked.size() > m_maxPending)
        DropOldestLocked();
}

void CAddressWorker::DropOldestLocked()
{
    // Both deques are kept in ascending seq, so the oldest request is at one of the two fronts:
    // with 7 before m_queue and 4 before m_unasked, 4 goes. At least one deque must hold a
    // request.
    const bool fromQueue = m_unasked.empty() || (!m_queue.empty() && m_queue.front().seq < m_unasked.front().seq);
    (fromQueue ? m_queue : m_unasked).pop_front();
    ++m_dropped;
}

void CAddressWorker::Queue(const Request& request)
{
    if (!m_lookup)
        return;
    {
        std::lock_guard lock(m_mutex);
        // Room is made before the push: at a bound of 3 with 3 waiting, one goes and the total
        // stays 3.
        if (m_maxPending != 0 && m_queue.size() + m_unasked.size() >= m_maxPending)
            DropOldestLocked();
        m_queue.push_back(request);
        m_queue.back().seq = ++m_seq;
        if (!m_started) {
            m_started = true;
            m_stop = false;
            m_thread.StartThread([this] {
                Work();
                return 0u;
            });
        }
    }
    m_wake.notify_one();
}

void CAddressWorker::Cancel()
{
    // A request Work has already taken is in neither deque, so its address may still be delivered
    // after this returns.
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_unasked.clear();
}

size_t CAddressWorker::Pending()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_unasked.size();
}

size_t CAddressWorker::Outstanding()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_unasked.size() + (m_running ? 1 : 0);
}

size_t CAddressWorker::Dropped()
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void CAddressWorker::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_started)
            return;
        m_stop = true;
        m_queue.clear();
        m_unasked.clear();
    }
    m_wake.notify_all();
    // The mutex must be free here: the worker needs it to see m_stop, and waiting while holding it
    // would deadlock.
    m_thread.StopThread(INFINITE);
    std::lock_guard lock(m_mutex);
    m_started = false;
    m_stop = false;
}

void CAddressWorker::Work()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_stop)
                    return;
                // Parked requests rejoin before one is picked, so newest-first chooses among them
                // too.
                if (!m_unasked.empty() && std::chrono::steady_clock::now() >= m_nextAsk)
                    RequeueUnaskedLocked(); // the source's turn has come
                if (!m_queue.empty())
                    break;
                if (m_unasked.empty())
                    m_wake.wait(lock);
                else
                    m_wake.wait_until(lock, m_nextAsk);
            }
            if (m_newestFirst) {
                request = m_queue.back();
                m_queue.pop_back();
            } else {
                request = m_queue.front();
                m_queue.pop_front();
            }
            // Set under the same lock as the removal, so Outstanding counts the request without a
            // gap.
            m_running = true;
        }
        if (TakeTurn(request))
            Answer(request);
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
}

bool CAddressWorker::TakeTurn(const Request& request)
{
    if (m_askIntervalMs == 0 || request.last)
        return true;
    std::string address;
    // A kept answer leaves m_nextAsk alone and so uses up no turn.
    if (m_kept && m_kept(request.longitude, request.latitude, &address) && !address.empty()) {
        Found(request, std::move(address));
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= m_nextAsk) {
        // Counted from before the lookup: with an interval of 1000 ms, a lookup of 600 ms leaves
        // 400 ms to wait.
        m_nextAsk = now + std::chrono::milliseconds(m_askIntervalMs);
        return true;
    }
    // Not yet the source's turn: the request waits beside the queue, so
    // that the requests after it whose addresses are kept still come at
    // once; at the turn they go back in the order they were asked.
    std::lock_guard lock(m_mutex);
    // Newest-first may park 9 before 8; inserting by seq still gives 8, 9, as DropOldestLocked
    // needs.
    const auto at = std::upper_bound(m_unasked.begin(), m_unasked.end(), request.seq,
                                     [](uint64_t seq, const Request& r) { return seq < r.seq; });
    m_unasked.insert(at, request);
    return false;
}

void CAddressWorker::RequeueUnaskedLocked()
{
    m_queue.insert(m_queue.end(), m_unasked.begin(), m_unasked.end());
    m_unasked.clear();
    // Parked 2 and 4 appended behind 3 and 5 become 2, 3, 4, 5.
    std::sort(m_queue.begin(), m_queue.end(), [](const Request& a, const Request& b) { return a.seq < b.seq; });
}

void CAddressWorker::Answer(const Request& request)
{
    if (request.generation != m_lastGeneration) {
        m_lastGeneration = request.generation;
        m_lastAddress.clear();
    }
    if (request.last) {
        if (!m_lastAddress.empty())
            m_deliver(request.generation, request.row, m_lastAddress);
        return;
    }
    std::string address;
    // A failed lookup leaves m_lastAddress as it was, so a later AskLast row repeats the last one
    // found.
    if (m_lookup(request.longitude, request.latitude, &address) && !address.empty())
        Found(request, std::move(address));
}

void CAddressWorker::Found(const Request& request, std::string address)
{
    // Repeated from Answer because kept addresses come here straight from TakeTurn.
    if (request.generation != m_lastGeneration) {
        m_lastGeneration = request.generation;
        m_lastAddress.clear();
    }
    m_lastAddress = address;
    m_deliver(request.generation, request.row, std::move(address));
}
