/*
 * Runs one upload session on its own thread: a data server is asked for once, then each attempt
 * opens a connection to it, moves the derived session to the resume offset and enters WorkLoop.
 * That loop alternates SendPending and ReceiveFrames on the same thread, so the send frame, the
 * splitter and both clocks need no lock. The session ends well when the derived class calls
 * Finish, usually from OnServerFrame; sending the End frame alone does not end it. Other threads
 * reach in only through Start, Stop, the callback setter and the read-only queries.
 */
#include "serverclient/src/CIDataSend.h"

#include "base/CManualEvent.h"
#include "base/TickClock.h"
#include "common/CAutoLock.h"
#include "common/CommonHelpers.h"
#include "protocol/WireBytes.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDataRecv.h"
#include "serverclient/src/CIDirLogin.h"

#include <algorithm>

namespace {
constexpr size_t kSendParseBytes = 10240;
constexpr size_t kSendRecvBytes = 1460;
constexpr int kSendBufferBytes = 102400;
constexpr int kRecvBufferBytes = 4096000;
constexpr DWORD kReopenDelayMs = 1000;
// These waits share one thread between both directions: during an upload the receive side is
// looked at about every 200 ms and waited on for 10 ms, so it takes little sending time.
constexpr DWORD kWritableWaitMs = 200;
constexpr DWORD kLookEveryMs = 200;
constexpr DWORD kReadableWaitMs = 10;
} // namespace

// The division rounds down, so 999 of 1000 gives 99 and 100 appears only when everything is done.
// A done value beyond the total also gives 100.
int PercentDone(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 0;
    const uint64_t percent = done >= total ? 100 : done * 100 / total;
    return static_cast<int>(percent);
}

CIDataSend::CIDataSend() = default;

// By now the derived part is already destroyed, so a derived session whose overrides use its own
// members has to call Stop in its own destructor.
CIDataSend::~CIDataSend()
{
    Stop();
}

int CIDataSend::SetMsgCallback(void* user, SessionMsgCallback function)
{
    CAutoLock lock(&m_msgLock);
    m_msgUser = user;
    m_msgFn = function;
    return 0;
}

int CIDataSend::Start()
{
    if (m_thread.IsRunning())
        return 0;
    m_thread.StopThread(INFINITE);
    // Cleared before the thread starts, because ThreadMain makes no attempt while the flag is set.
    m_finished = false;
    if (m_parse.Capacity() == 0)
        m_parse.SetBufferSize(kSendParseBytes);
    m_parse.Reset();
    // An earlier Stop may have left the socket aborted; it has to be usable again before the new
    // thread connects.
    m_socket.Rearm();
    return m_thread.StartThread([this] { return ThreadMain(); }) ? 1 : 0;
}

// Waits for the session thread, so it must not be called from a message callback, which runs on
// that thread.
int CIDataSend::Stop()
{
    m_finished = true;
    if (!m_thread.IsRunning()) {
        m_thread.StopThread(INFINITE);
        return 0;
    }
    m_thread.SetStopEvent();
    // The abort is repeated every 100 ms because the thread may open another connection just after
    // the previous one was aborted.
    do
        m_socket.Abort();
    while (!m_thread.WaitThreadEnd(100));
    m_thread.StopThread(INFINITE);
    return 1;
}

uint32_t CIDataSend::ServerValue() const
{
    return GetU32(m_server.data(), 0);
}

void CIDataSend::PostMsg(int type, int value)
{
    // The callback runs under the lock, so once SetMsgCallback has returned on another thread the
    // former pair is no longer called.
    CAutoLock lock(&m_msgLock);
    if (m_msgFn)
        m_msgFn(type, value, m_msgUser);
}

bool CIDataSend::SeekTo(uint32_t)
{
    return true;
}

bool CIDataSend::ReadNextPiece(uint8_t*, size_t*, uint32_t*, uint32_t*)
{
    return false;
}

void CIDataSend::OnServerFrame(uint8_t, const uint8_t*, size_t) {}

// 0 with the resume offset set, -1 when the connection or its reply failed, else the mapped code
// of the server's refusal. The caller needs the difference because most refusals are not tried
// again.
int CIDataSend::Open(uint32_t* resumeOffset)
{
    if (!m_socket.Connect(DataServerAddress(m_server), DataServerPort(m_server), kOpenTimeoutMs,
                          m_thread.GetStopEvent()))
        return -1;
    // Both clocks start afresh, so silence on the previous connection does not count against this
    // one.
    m_lastSend = m_lastReceive = GetTickCount();
    m_socket.SetBufferSizes(kSendBufferBytes, kRecvBufferBytes);
    // The session id is read at every opening, so a reconnect after a new login uses the new id.
    const auto request = BuildOpenSendRequest(CurrentLoginServer().sessionId.c_str(), m_block);
    uint8_t reply[kOpenSendReplyBytes];
    _IDNPacketHeader header;
    if (!m_socket.SendAll(request.data(), request.size(), kOpenTimeoutMs) ||
        !m_socket.RecvExact(reply, sizeof(reply), kOpenTimeoutMs) || !ReadPacketHeader(reply, sizeof(reply), &header) ||
        !IsReplyTo(&header, kDataOpenSend + 1)) {
        m_socket.Close();
        return -1;
    }
    if (header.result != 0) {
        m_socket.Close();
        return MapServerResult(header.result);
    }
    *resumeOffset = GetU32(reply, 52);
    return 0;
}

uint32_t CIDataSend::ThreadMain()
{
    int code = AskDataServer(kDirectionSend, m_block.data(), m_block.size(), VADERID_ERR_NO_ANSWER,
                             "CIDataSend::RequireSvrAddr", m_thread, m_socket.WakeFd(), &m_server);
    if (m_thread.WaitStopEvent(0))
        return 0;
    if (code != 0) {
        PostMsg(1, code);
        return 0;
    }
    DebugPrintA(0, "CIDataSend::SendProcess Begin");
    code = VADERID_ERR_DATA_LINK;
    const int count = GetReconnectCount();
    // Every connection uses up an attempt, also one that worked for a while: with a count of 3 the
    // session opens at most three. A failed opening waits a second before the next try, a
    // connection lost in WorkLoop is replaced at once.
    for (int attempt = 0; attempt < count && !m_thread.WaitStopEvent(0) && !m_finished; ++attempt) {
        DebugPrintA(0, "CIDataSend::Connect2Svr nCount:%d", attempt);
        uint32_t offset = 0;
        const int opened = Open(&offset);
        if (opened == 0) {
            DebugPrintA(0, "CIDataSend::DoReconnect offset:%u", offset);
            if (!SeekTo(offset)) {
                // The server claims more than there is: what it holds is
                // not this data, so finishing would report a false success.
                code = VADERID_ERR_UNKNOWN_RESULT;
                break;
            }
            code = WorkLoop();
            if (code == 0)
                break;
            DebugPrintA(0, "CIDataSend::WorkProcess Failed");
            continue;
        }
        code = opened < 0 ? VADERID_ERR_DATA_LINK : opened;
        if (code != VADERID_ERR_DATA_LINK && code != VADERID_ERR_REOPEN_UP)
            break;
        if (!WaitTicks(kReopenDelayMs, m_thread.GetStopEvent()))
            break;
    }
    m_socket.Close();
    // A stop is silent, and success is not announced here either: that message is left to the
    // derived session.
    if (!m_thread.WaitStopEvent(0) && code != 0)
        PostMsg(1, code);
    DebugPrintA(0, "CIDataSend::SendProcess End");
    return 0;
}

// Puts the next frame into the send buffer when it is empty and sends what
// is left of it. False when the connection failed.
bool CIDataSend::SendPending()
{
    // True on the first call too, when both are 0. A frame that is still waiting is kept and tried
    // again instead of reading another piece.
    if (m_sendDone >= m_sendFrame.size()) {
        // The piece is read straight behind the 16 header bytes and the frame then trimmed: a
        // piece of 100 bytes makes a frame of 116.
        m_sendFrame.resize(16 + kPieceBytes);
        size_t length = kPieceBytes;
        uint32_t value = 0, offset = 0;
        if (ReadNextPiece(m_sendFrame.data() + 16, &length, &value, &offset) && length > 0) {
            BuildFrameHeader(m_sendFrame.data(), kFrameData, static_cast<uint16_t>(16 + length));
            PutU32(m_sendFrame.data(), 8, offset); // the piece's file offset
            PutU32(m_sendFrame.data(), 12, value);
            m_sendFrame.resize(16 + length);
        } else {
            m_sendFrame = BuildFrame(kFrameEnd);
            m_endSent = true; // set once the frame is queued; it goes out below
        }
        m_sendDone = 0;
    }
    // No room to send is not a failure: the frame stays queued and WorkLoop gets its turn to
    // receive.
    if (m_socket.WaitWritable(kWritableWaitMs) <= 0)
        return true;
    if (!m_socket.SendAll(m_sendFrame.data() + m_sendDone, m_sendFrame.size() - m_sendDone, kWritableWaitMs))
        return false;
    m_sendDone = m_sendFrame.size();
    m_lastSend = GetTickCount();
    return true;
}

// Reads what the server sent and hands every frame on. 0, or 25 when the
// connection was closed.
int CIDataSend::ReceiveFrames()
{
    const int ready = m_socket.WaitReadable(kReadableWaitMs);
    // Silence is judged only when nothing is readable, so data that already waits is read before
    // the link is given up.
    if (ready == 0)
        return IsTickElapsed(m_lastReceive, kSilenceMs) ? VADERID_ERR_LINK_LOST : 0;
    uint8_t buffer[kSendRecvBytes];
    // Never more than the splitter can take: a chunk it refused would be
    // lost and the frames behind it cut.
    const size_t room = std::min(sizeof(buffer), m_parse.Capacity() - m_parse.Used());
    const long n = ready > 0 ? m_socket.RecvSome(buffer, room) : -1;
    if (n < 0)
        return VADERID_ERR_LINK_LOST;
    if (n == 0)
        return 0;
    m_lastReceive = GetTickCount();
    m_parse.Append(buffer, static_cast<size_t>(n));
    CAVParse::Frame frame;
    while (m_parse.NextFrame(&frame)) {
        // The frame length includes the 8-byte header, so a frame of 20 bytes gives a body of 12.
        // Consume follows only after the handler has used the body.
        OnServerFrame(frame.type, frame.data + kFrameHeaderBytes, frame.length - kFrameHeaderBytes);
        m_parse.Consume(&frame);
    }
    m_parse.Compact();
    return 0;
}

int CIDataSend::WorkLoop()
{
    // A frame left over from the lost connection is dropped, since SeekTo has already moved the
    // source to where the server wants to continue.
    m_sendFrame.clear();
    m_sendDone = 0;
    m_endSent = false;
    m_parse.Reset();
    DWORD lastLook = GetTickCount();
    int code = 0;
    while (!m_thread.WaitStopEvent(0) && !m_finished) {
        // m_endSent is set when the End frame is queued, so the second test keeps sending until
        // that frame has gone out.
        const bool sending = !m_endSent || m_sendDone < m_sendFrame.size();
        if (sending && !SendPending()) {
            code = VADERID_ERR_LINK_LOST;
            break;
        }
        if (!sending || IsTickElapsed(lastLook, kLookEveryMs)) {
            lastLook = GetTickCount();
            code = ReceiveFrames();
            if (code != 0)
                break;
        }
        // Needed only once everything is sent; before that the Data frames keep the connection
        // busy.
        if (!sending && IsTickElapsed(m_lastSend, kKeepAliveMs)) {
            const auto keepAlive = BuildFrame(kFrameKeepAlive);
            m_socket.SendAll(keepAlive.data(), keepAlive.size(), 1000);
            m_lastSend = GetTickCount();
        }
    }
    m_socket.Close();
    // A stop also breaks the socket; returning 0 keeps ThreadMain from taking that for a lost
    // link.
    if (m_thread.WaitStopEvent(0))
        return 0;
    return code;
}
