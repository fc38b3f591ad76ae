#include "client/model/CAddressWorker.h"

#include "client/model/CAddressCache.h"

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
    return {};
}

void CAddressWorker::SetLookup(Lookup lookup, Deliver deliver)
{
    Stop();
    m_lookup = std::move(lookup);
    m_deliver = std::move(deliver);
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
    while (m_maxPending != 0 && m_queue.size() > m_maxPending) {
        m_queue.pop_front();
        ++m_dropped;
    }
}

void CAddressWorker::Queue(const Request& request)
{
    if (!m_lookup)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_maxPending != 0 && m_queue.size() >= m_maxPending) {
            m_queue.pop_front();
            ++m_dropped;
        }
        m_queue.push_back(request);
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
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

size_t CAddressWorker::Pending()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

size_t CAddressWorker::Outstanding()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + (m_running ? 1 : 0);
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
    }
    m_wake.notify_all();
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
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            if (m_newestFirst) {
                request = m_queue.back();
                m_queue.pop_back();
            } else {
                request = m_queue.front();
                m_queue.pop_front();
            }
            m_running = true;
        }
        Answer(request);
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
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
    if (m_lookup(request.longitude, request.latitude, &address) && !address.empty()) {
        m_lastAddress = address;
        m_deliver(request.generation, request.row, std::move(address));
    }
}
