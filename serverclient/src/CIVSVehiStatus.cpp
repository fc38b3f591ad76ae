/*
 * Keeps one thread that polls the login server for two kinds of device records and hands the
 * replies to callbacks. Work decides when a poll is due, Poll makes one exchange over a connection
 * of its own and checks the reply's size, and Hand passes the body on. The device set and
 * callbacks may change while the thread runs, because Poll and Hand copy what they need under
 * m_lock and release it before any network wait or callback. The reply and widened block belong to
 * the thread and are reused.
 */
#include "serverclient/src/CIVSVehiStatus.h"

#include "base/TickClock.h"
#include "common/CAutoLock.h"
#include "common/CommonHelpers.h"
#include "net/NetExchange.h"
#include "protocol/ConfigPackets.h"
#include "protocol/StatusPackets.h"
#include "serverclient/src/CIDirLogin.h"

#include <algorithm>

namespace {
constexpr DWORD kConnectTimeoutMs = 10000;
constexpr DWORD kSendTimeoutMs = 10000;
constexpr DWORD kReceiveTimeoutMs = 15000;

// What is left of a period that began at start; 0 once it has passed.
DWORD MsLeft(DWORD start, DWORD periodMs)
{
    // Compared before subtracting because DWORD is unsigned: with a period of 2000, 1500 elapsed
    // leaves 500, but 2500 would wrap to a huge wait.
    const DWORD elapsed = GetElapsedTicks(start);
    return elapsed >= periodMs ? 0 : periodMs - elapsed;
}
} // namespace

CIVSVehiStatus::~CIVSVehiStatus()
{
    Stop();
}

void CIVSVehiStatus::SetStatusCallback(void* user, VehiStatusCallback function)
{
    CAutoLock lock(&m_lock);
    m_statusUser = user;
    m_statusFunction = function;
}

void CIVSVehiStatus::SetOnlineCallback(void* user, DisOnlineStatusCallback function)
{
    CAutoLock lock(&m_lock);
    m_onlineUser = user;
    m_onlineFunction = function;
}

void CIVSVehiStatus::SetDevices(const char* idNos, int count)
{
    CAutoLock lock(&m_lock);
    m_count = (idNos && count > 0) ? static_cast<uint32_t>(count) : 0;
    // Only this reference is dropped; a poll already running holds its own and finishes with the
    // old set.
    m_request.reset();
    if (m_count)
        m_request = std::make_shared<const std::vector<uint8_t>>(BuildPollRequest(idNos, m_count));
}

int CIVSVehiStatus::Start()
{
    return m_worker.Start([this] { return Work(); });
}

int CIVSVehiStatus::Stop()
{
    return m_worker.Stop();
}

uint32_t CIVSVehiStatus::Work()
{
    bool statusDue = true;
    bool onlineDue = true;
    DWORD statusTick = 0; // when the status poll last succeeded (read once it has)
    DWORD onlineTick = 0; // the same for the online poll
    DWORD passTick = GetTickCount();
    bool firstPass = true;
    // The clock's milliseconds until the next pass with something to do:
    // the next pass while a poll is due (the retry), else the first moment
    // a poll falls due; none while waiting for it.
    auto untilPass = [&]() -> DWORD {
        if (firstPass)
            return 0;
        DWORD left = MsLeft(passTick, kPassPeriodMs);
        // If the status poll succeeded 100 s ago and the online poll 90 s ago, 200 s and 210 s are
        // left, so the thread waits 200 s. The outer max keeps passes at least kPassPeriodMs
        // apart.
        if (!statusDue && !onlineDue)
            left = std::max(left, std::min(MsLeft(statusTick, kPollPeriodMs), MsLeft(onlineTick, kPollPeriodMs)));
        return left;
    };
    while (!m_worker.WaitStopEvent(ClockWaitMs(untilPass()))) {
        if (untilPass() != 0)
            continue; // an installed clock not moved on far enough yet
        firstPass = false;
        passTick = GetTickCount();
        if (!statusDue && GetElapsedTicks(statusTick) >= kPollPeriodMs)
            statusDue = true;
        if (!onlineDue && GetElapsedTicks(onlineTick) >= kPollPeriodMs)
            onlineDue = true;
        // A failed poll leaves its flag set and its tick alone, so the next pass tries it again.
        // The tick is taken after the exchange, so the period runs from the success, not from the
        // start of the poll.
        if (statusDue && Poll(PollKind::Status)) {
            statusDue = false;
            statusTick = GetTickCount();
        }
        // Looks for a stop once more, since the status poll may have taken long and another
        // connect could delay the end of the thread.
        if (onlineDue && !m_worker.WaitStopEvent(0) && Poll(PollKind::Online)) {
            onlineDue = false;
            onlineTick = GetTickCount();
        }
    }
    return 0;
}

bool CIVSVehiStatus::Poll(PollKind kind)
{
    std::shared_ptr<const std::vector<uint8_t>> body;
    uint32_t count;
    {
        // Count and body are taken together, so the size check below matches the request sent even
        // if SetDevices runs meanwhile.
        CAutoLock lock(&m_lock);
        count = m_count;
        if (count == 0 || !m_request)
            return false;
        body = m_request;
    }
    const LoginServerInfo server = CurrentLoginServer();
    SOCKET socket = INVALID_SOCKET;
    if (ConnectTcpHost(&socket, server.address.c_str(), server.port, kConnectTimeoutMs) != 0)
        return false;
    ExchangeRequest request;
    request.sessionId = server.sessionId.c_str();
    request.mainType = kPollMainType;
    request.command = kind == PollKind::Status ? kStatusPollCommand : kOnlinePollCommand;
    request.replyCommand = kind == PollKind::Status ? kStatusPollReply : kOnlinePollReply;
    request.body = body->data();
    request.bodyLength = body->size();
    // The reply of the last poll gives its memory to this one's body.
    ExchangeReply& reply = m_reply;
    const int failed = TcpExchange(socket, request, &reply, kSendTimeoutMs, kReceiveTimeoutMs, m_worker.WakeFd());
    CloseSocket(socket);
    if (failed || reply.result != 0 || reply.body.empty())
        return false;
    // Two devices need 170 bytes, two 84-byte rows and two flags. Widening count to size_t first
    // keeps the product from overflowing 32 bits.
    const bool whole = kind == PollKind::Status ? reply.body.size() == size_t{count} * (kStatusRowBytes + 1)
                                                : IsWholeOnlineReply(reply.body.size(), count);
    if (!whole)
        return false;
    Hand(kind, reply.body, count);
    return true;
}

void CIVSVehiStatus::Hand(PollKind kind, const std::vector<uint8_t>& body, uint32_t count)
{
    // Copied so that the callbacks run unlocked and may set new ones themselves. A pair replaced
    // just after the copy can still be called once more.
    m_lock.Lock();
    void* statusUser = m_statusUser;
    VehiStatusCallback statusFunction = m_statusFunction;
    void* onlineUser = m_onlineUser;
    DisOnlineStatusCallback onlineFunction = m_onlineFunction;
    m_lock.Unlock();
    if (kind == PollKind::Status && statusFunction) {
        // The flags follow the widened records: for two devices they begin at byte 264.
        if (WidenStatusReply(body.data(), body.size(), count, &m_block))
            statusFunction(reinterpret_cast<const _IDNVehicleRunning*>(m_block.data()),
                           m_block.data() + size_t{count} * kVehicleRunningBytes, static_cast<int>(count), statusUser);
    } else if (kind == PollKind::Online && onlineFunction) {
        // Points straight into the reply body, which the next poll reuses, so the rows must not be
        // kept after the callback returns.
        onlineFunction(reinterpret_cast<const _tagVehicleOnline*>(body.data()), static_cast<int>(count), onlineUser);
    }
}
