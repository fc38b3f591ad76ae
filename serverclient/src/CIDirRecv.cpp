/*
 * Runs one query session on its own thread: a limited number of attempts to connect and send the
 * request, then reading until the derived class says it is finished, the link fails or a stop is
 * requested. Received bytes pass through m_parse, and HandleFrames turns its frames into OnRecord
 * calls or the end flag, which alone does not end the session: IsFinished has to agree. Start
 * prepares the shared state before the thread exists, and a stop sets the stop event before it
 * aborts the socket, so the loops find the stop when a socket call returns.
 */
#include "serverclient/src/CIDirRecv.h"

#include "base/CManualEvent.h"
#include "base/TickClock.h"
#include "common/CAutoLock.h"
#include "common/CommonHelpers.h"
#include "protocol/DataServerPackets.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"

#include <algorithm>

namespace {
constexpr size_t kQueryParseBytes = 10240;
constexpr size_t kQueryRecvBytes = 2920;
constexpr DWORD kDataWaitMs = 200;
constexpr int kRecvBurst = 32;
} // namespace

CIDirRecv::CIDirRecv() = default;

CIDirRecv::~CIDirRecv()
{
    // The overrides of a derived class are already gone here, so a derived class whose thread may
    // still run has to stop it in its own destructor.
    StopClose();
    m_socket.Close();
}

int CIDirRecv::SetMsgCallback(void* user, QueryMsgCallback function)
{
    // PostMsg holds the same lock during the call, so this waits for a running callback, and the
    // old pair is not called after it returns.
    CAutoLock lock(&m_msgLock);
    m_msgUser = user;
    m_msgFn = function;
    return 0;
}

int CIDirRecv::Start()
{
    if (m_thread.IsRunning())
        return 1;
    // A finished thread is joined before a new one starts.
    m_thread.StopThread(INFINITE);
    m_ended = false;
    if (m_parse.Capacity() == 0)
        m_parse.SetBufferSize(kQueryParseBytes);
    m_parse.Reset();
    m_socket.Rearm();
    return m_thread.StartThread([this] { return ThreadMain(); }) ? 0 : 1;
}

void CIDirRecv::StopThreadClosing()
{
    m_thread.SetStopEvent();
    // The thread may open a new connection meanwhile: close it again until
    // the thread has ended.
    do
        m_socket.Abort();
    while (!m_thread.WaitThreadEnd(100));
    m_thread.StopThread(INFINITE);
}

int CIDirRecv::StopWait()
{
    if (!m_thread.IsRunning()) {
        m_thread.StopThread(INFINITE);
        return 1;
    }
    StopThreadClosing();
    return 0;
}

int CIDirRecv::StopClose()
{
    if (!m_thread.IsRunning()) {
        m_thread.StopThread(INFINITE);
        return 0;
    }
    StopThreadClosing();
    return 1;
}

bool CIDirRecv::IsStopping() const
{
    return m_thread.WaitStopEvent(0);
}

void CIDirRecv::PostMsg(int type, int code)
{
    CAutoLock lock(&m_msgLock);
    if (m_msgFn)
        m_msgFn(type, code, m_msgUser);
}

bool CIDirRecv::ConnectAndRequest(int* code, int* retry)
{
    *code = VADERID_ERR_NO_ANSWER;
    *retry = 1;
    return false;
}

void CIDirRecv::OnRecord(const uint8_t*, const uint8_t*, size_t) {}

bool CIDirRecv::SendRequest(const std::vector<uint8_t>& request, uint16_t replyCommand, int* code, int* retry)
{
    *code = VADERID_ERR_NO_ANSWER;
    *retry = 1;
    m_socket.Close();
    const LoginServerInfo target = CurrentLoginServer();
    if (!m_socket.Connect(target.address, target.port, kSendTimeoutMs, m_thread.GetStopEvent()))
        return false;
    uint8_t reply[kPacketHeaderBytes];
    _IDNPacketHeader header;
    // The chain ends at the first failure. A send error, a missing header or a reply to another
    // command leaves the no-answer code with retry 1, while a matching header with a non-zero
    // result gives the mapped code with retry 0. The connection stays open only on success.
    if (m_socket.SendAll(request.data(), request.size(), kSendTimeoutMs) &&
        m_socket.RecvExact(reply, sizeof(reply), kReplyTimeoutMs) && ReadPacketHeader(reply, sizeof(reply), &header) &&
        IsReplyTo(&header, replyCommand)) {
        *retry = 0; // the server answered: a refusal is not retried
        if (header.result == 0)
            return true;
        *code = MapServerResult(header.result);
    }
    m_socket.Close();
    return false;
}

bool CIDirRecv::Attempts()
{
    // With a reconnect count of 0 no attempt is made and this code is the one reported.
    int code = VADERID_ERR_NO_ANSWER;
    const int count = GetReconnectCount();
    for (int attempt = 0; attempt < count && !IsStopping(); ++attempt) {
        int retry = 1;
        if (ConnectAndRequest(&code, &retry))
            return true;
        if (!retry)
            break;
    }
    if (!IsStopping())
        PostMsg(1, code);
    return false;
}

uint32_t CIDirRecv::ThreadMain()
{
    if (Attempts())
        ReceiveLoop();
    m_socket.Close();
    return 0;
}

void CIDirRecv::HandleFrames()
{
    CAVParse::Frame frame;
    // One receive can complete several frames, so the loop runs until NextFrame finds no more. In
    // a 40-byte Data frame the record is the 24 bytes from offset 16; a length of exactly 16 gives
    // an empty record.
    while (m_parse.NextFrame(&frame)) {
        if (frame.type == kFrameEnd) {
            m_ended = true;
        } else if (frame.type == kFrameData && frame.length >= 16) {
            // A Data frame shorter than its sub-header carries no row.
            OnRecord(frame.data + kFrameHeaderBytes, frame.data + 16, frame.length - 16);
        }
        m_parse.Consume(&frame);
    }
    m_parse.Compact();
}

void CIDirRecv::ReceiveLoop()
{
    m_parse.Reset();
    m_lastReceive = m_lastKeepAlive = GetTickCount();
    uint8_t buffer[kQueryRecvBytes];
    while (!IsStopping()) {
        // Tested before the wait, so a finished query reports at once instead of after up to 200
        // ms more.
        if (IsFinished()) {
            PostMsg(3, 0);
            return;
        }
        const int ready = m_socket.WaitReadable(kDataWaitMs);
        if (ready != 0) {
            // Take what is there in a few receives before waiting again.
            for (int i = 0; i < kRecvBurst && !m_ended; ++i) {
                // Never more than the splitter can take: a chunk it refused
                // would be lost and the frames behind it cut.
                const size_t room = std::min(sizeof(buffer), m_parse.Capacity() - m_parse.Used());
                const long n = ready > 0 ? m_socket.RecvSome(buffer, room) : -1;
                if (n < 0) {
                    if (!IsStopping())
                        PostMsg(1, VADERID_ERR_LINK_LOST);
                    return;
                }
                if (n == 0)
                    break;
                m_lastReceive = GetTickCount();
                m_parse.Append(buffer, static_cast<size_t>(n));
                HandleFrames();
            }
        } else if (IsTickElapsed(m_lastReceive, kSilenceMs)) {
            PostMsg(1, VADERID_ERR_LINK_LOST);
            return;
        }
        // Checked after data as well as after idle waits, so a steady stream does not hold back
        // the keep-alive.
        if (IsTickElapsed(m_lastKeepAlive, kKeepAliveMs)) {
            const auto keepAlive = BuildFrame(kFrameKeepAlive);
            m_socket.SendAll(keepAlive.data(), keepAlive.size(), kSendTimeoutMs);
            m_lastKeepAlive = GetTickCount();
        }
    }
}
