#include "platform/abonix/CAbonixSubscription.h"

#include "base/TickClock.h"
#include "platform/abonix/Abonix.h"
#include "platform/abonix/AbonixProtocol.h"
#include "protocol/PacketHeader.h"

#include <algorithm>
#include <cstring>

CAbonixSubscription::~CAbonixSubscription()
{
    Stop();
}

void CAbonixSubscription::SetServer(const char* address, int port)
{
    std::lock_guard lock(m_mutex);
    m_address = address ? std::string(address, strnlen(address, 79)) : std::string();
    m_port = port;
}

void CAbonixSubscription::SetDevices(const void* entries, int count)
{
    {
        std::lock_guard lock(m_mutex);
        m_count = (entries && count > 0) ? static_cast<uint32_t>(count) : 0;
        const auto* bytes = static_cast<const uint8_t*>(entries);
        m_entries.assign(bytes, bytes + (m_count ? size_t{m_count} * kSubscribeEntryBytes : 0));
        m_devicesChanged = true;
    }
    m_worker.Wake(); // the worker sends the new set on its connection
}

void CAbonixSubscription::SetDataFunction(void* object, AbonixDataFunction function)
{
    std::lock_guard lock(m_mutex);
    m_object = object;
    m_function = function;
}

int CAbonixSubscription::Start()
{
    return m_worker.Start([this] { return Work(); });
}

int CAbonixSubscription::Stop()
{
    return m_worker.Stop();
}

uint32_t CAbonixSubscription::Work()
{
    while (!m_worker.WaitStopEvent(0)) {
        std::string address;
        int port;
        {
            std::lock_guard lock(m_mutex);
            address = m_address;
            port = m_port;
        }
        SOCKET socket = INVALID_SOCKET;
        if (!address.empty() && ConnectTcpHost(&socket, address.c_str(), port, 10000) == 0) {
            RunConnection(socket);
            CloseSocket(socket);
        }
        const DWORD failedAt = GetTickCount();
        while (GetElapsedTicks(failedAt) < kRetryMs && !m_worker.WaitStopEvent(kStepMs)) {
        }
    }
    return 0;
}

bool CAbonixSubscription::Subscribe(SOCKET socket)
{
    std::vector<uint8_t> request;
    {
        std::lock_guard lock(m_mutex);
        // A wake left by a new device set is answered by this request, which
        // carries the set; left in the pipe it would cut every attempt short
        // (a set given just after the start would never get subscribed).
        m_worker.Drain();
        if (m_worker.WaitStopEvent(0))
            return false; // the stop's flag is set before its wake
        request = BuildSubscribeRequest(ABX_GetLoginState().sessionId.c_str(), m_kind, m_entries.data(), m_count);
        m_devicesChanged = false;
    }
    if (SendAll(socket, request.data(), request.size(), 5000, m_worker.WakeFd()) != static_cast<int>(request.size()))
        return false;
    // The answer: one header, no body.
    uint8_t header[kPacketHeaderBytes];
    size_t got = 0;
    while (got < sizeof(header)) {
        const int n = RecvWait(socket, header + got, sizeof(header) - got, 15000, m_worker.WakeFd());
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    _IDNPacketHeader reply;
    return ReadPacketHeader(header, sizeof(header), &reply) && reply.mainType == kSubscribeMainType &&
           reply.command == kSubscribeReply && reply.totalLength == kPacketHeaderBytes && reply.result == 0;
}

void CAbonixSubscription::RunConnection(SOCKET socket)
{
    if (!Subscribe(socket))
        return;
    m_parse.Reset();
    const std::string sessionId = ABX_GetLoginState().sessionId;
    DWORD lastReceive = GetTickCount();
    DWORD lastKeepAlive = GetTickCount();
    // A fleet's running records come in bursts of hundreds of frames: each
    // read takes as much of a burst as the parser has room for, so a burst
    // costs a few wake-ups of the thread, not one per segment.
    std::vector<uint8_t> chunk(kReadChunkBytes);
    while (!m_worker.WaitStopEvent(0)) {
        std::vector<uint8_t> update;
        {
            std::lock_guard lock(m_mutex);
            if (m_devicesChanged) {
                update = BuildSetDevicesRequest(sessionId.c_str(), m_entries.data(), m_count);
                m_devicesChanged = false;
            }
        }
        if (!update.empty() && SendAll(socket, update.data(), update.size(), 5000) != static_cast<int>(update.size()))
            return;
        if (GetElapsedTicks(lastKeepAlive) >= kKeepAliveMs) {
            const std::vector<uint8_t> keepAlive = BuildSubscribeKeepAlive(sessionId.c_str());
            SendAll(socket, keepAlive.data(), keepAlive.size(), 5000);
            lastKeepAlive = GetTickCount();
        }
        // The thread sleeps until data, a wake (a new device set or the
        // stop) or the next keep-alive; a quiet subscription wakes about once
        // a second, not twenty times.
        const DWORD keepAliveIn = kKeepAliveMs - std::min(kKeepAliveMs, GetElapsedTicks(lastKeepAlive));
        const WaitResult waited =
            WaitSocketOrWake(socket, false, m_worker.WakeFd(), std::clamp<DWORD>(keepAliveIn, 1, kIdleWaitMs));
        if (waited == WaitResult::Error)
            return;
        if (waited == WaitResult::Woken) {
            // Emptied before the loop's top reads the device set: a set given
            // after this leaves a new wake.
            m_worker.Drain();
            continue;
        }
        int n = 0;
        size_t room = 0;
        if (waited == WaitResult::Ready) {
            room = std::min(chunk.size(), m_parse.Capacity() - m_parse.Used());
            n = RecvRaw(socket, chunk.data(), room);
            if (n == 0 && WaitSocket(socket, false, 0) > 0) {
                // Readable although the read gave nothing: data after all, or the peer closed.
                n = RecvRaw(socket, chunk.data(), room);
                if (n == 0)
                    return;
                if (n < 0)
                    n = 0;
            }
        }
        if (n < 0)
            return;
        if (n == 0) {
            if (GetElapsedTicks(lastReceive) >= kSilenceMs)
                return;
            continue;
        }
        lastReceive = GetTickCount();
        m_parse.Append(chunk.data(), static_cast<size_t>(n));
        if (!HandleFrames(socket))
            return;
        // A read that emptied the socket ends a piece of a burst: the next
        // pieces gather for a moment (the window shows records at its next
        // frame anyway), so a burst costs a few wake-ups, not one per
        // segment. A full read reads on at once; a wake cuts the pause.
        if (static_cast<size_t>(n) < room)
            WaitSocketOrWake(INVALID_SOCKET, false, m_worker.WakeFd(), kGatherMs);
    }
}

bool CAbonixSubscription::HandleFrames(SOCKET)
{
    CAVParse::Frame frame;
    bool keep = true;
    while (keep && m_parse.NextFrame(&frame)) {
        if (frame.type == kFrameData && frame.length >= 16) {
            uint32_t value, kind;
            memcpy(&value, frame.data + 8, 4); // sub-header: value, kind
            memcpy(&kind, frame.data + 12, 4);
            Deliver(kind, value, frame.data + 16, frame.length - 16);
        } else if (frame.type == kFrameError) {
            keep = false;
        }
        m_parse.Consume(&frame);
    }
    m_parse.Compact();
    return keep;
}

void CAbonixSubscription::Deliver(uint32_t kind, uint32_t value, const uint8_t* payload, size_t length)
{
    if (kind != m_kind)
        return;
    void* object;
    AbonixDataFunction function;
    {
        std::lock_guard lock(m_mutex);
        object = m_object;
        function = m_function;
    }
    if (function)
        function(reinterpret_cast<uintptr_t>(payload), length, value, object);
}
