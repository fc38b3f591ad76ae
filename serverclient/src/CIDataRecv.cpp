/*
 * Receives a stream from a data server on a worker thread. ThreadMain first asks the login server
 * over UDP, through AskDataServer, which data server to use, then connects with Open and runs
 * ReceiveLoop, for up to the configured number of attempts. ReceiveLoop feeds the received bytes
 * to m_parse, and HandleFrames hands complete frames to OnDataFrame and OnRecordFrame or reports
 * an end or error through PostMsg. The flags m_ended and m_reported carry the outcome back from
 * the frame handling to the loop. Start resets this state and Stop joins the thread.
 */
#include "serverclient/src/CIDataRecv.h"

#include "base/CManualEvent.h"
#include "base/TickClock.h"
#include "common/CAutoLock.h"
#include "common/CommonHelpers.h"
#include "net/NetExchange.h"
#include "protocol/WireBytes.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kDownloadParseBytes = 102400;
// Bytes asked of one receive: large enough that a fast link costs few
// system calls, bounded by the room left in the splitter.
constexpr size_t kDownloadRecvBytes = 65536;
constexpr int kSendBufferBytes = 102400;
constexpr int kRecvBufferBytes = 4096000;
// Longest idle wait before the receive loop looks again at the stop event, the silence limit and
// the keep-alive.
constexpr DWORD kDataWaitMs = 500;
constexpr DWORD kFrameSendWaitMs = 500;
constexpr DWORD kUdpReplyTimeoutMs = 10000;
// Receives handled per wakeup before the keep-alive and stop checks.
constexpr int kRecvBurst = 16;
} // namespace

// Returns 0 with the record filled, the mapped code if the server refuses, or failCode once the
// attempts run out or a stop is signalled. The record is left untouched unless the result is 0.
int AskDataServer(uint32_t direction, const void* block, size_t blockLength, int failCode, const char* logName,
                  const CBaseThread& thread, int wakeFd, DataServerRecord* record)
{
    // The body: the direction, then the block zero-padded to 392 bytes.
    uint8_t body[kAddressingBodyBytes] = {};
    PutU32(body, 0, direction);
    // A 100-byte block leaves the last 292 bytes zero, and one longer than 392 is cut so that the
    // copy stays inside the body.
    memcpy(body + 4, block, std::min(blockLength, kDownloadBlockBytes));
    const int count = GetReconnectCount();
    for (int attempt = 0; attempt < count && !thread.WaitStopEvent(0); ++attempt) {
        DebugPrintA(0, "%s nCount:%d", logName, attempt);
        // Read anew for each attempt, so a login server changed in between is used. The copy must
        // outlive the exchange, because request.sessionId points into its string.
        const LoginServerInfo target = CurrentLoginServer();
        ExchangeRequest request;
        request.sessionId = target.sessionId.c_str();
        request.mainType = kMainDataServer;
        request.command = kDataAddressing;
        request.extra = target.linkAddrType;
        request.body = body;
        request.bodyLength = sizeof(body);
        request.replyCommand = kDataAddressing + 1;
        ExchangeReply reply;
        SOCKET socket = INVALID_SOCKET;
        int failed = CreateUdpSocket(&socket);
        if (failed == 0)
            failed =
                UdpExchange(socket, request, &reply, target.address.c_str(), target.port, kUdpReplyTimeoutMs, wakeFd);
        CloseSocket(socket);
        if (failed == 0) {
            // A refusal is a valid answer and ends the attempts at once; only a failed exchange is
            // tried again.
            if (reply.result != 0)
                return MapServerResult(reply.result);
            // A record shorter than its 204 bytes keeps zeros in the rest.
            record->fill(0);
            memcpy(record->data(), reply.body.data(), std::min(reply.body.size(), record->size()));
            return 0;
        }
        if (!WaitTicks(CIDataRecv::kAddressingDelayMs, thread.GetStopEvent()))
            break;
    }
    return failCode;
}

CIDataRecv::CIDataRecv() = default;

// The worker uses this object, so it has to be joined before the members go. Any derived part is
// already destroyed by then, so a derived class whose code the thread uses must call Stop in its
// own destructor.
CIDataRecv::~CIDataRecv()
{
    Stop();
}

int CIDataRecv::SetMsgCallback(void* user, SessionMsgCallback function)
{
    // Function and user pointer change together under the lock that PostMsg holds, so a message
    // never pairs a new function with an old user pointer.
    CAutoLock lock(&m_msgLock);
    m_msgUser = user;
    m_msgFn = function;
    return 0;
}

int CIDataRecv::SetDataCallback(void* user, SessionDataCallback function)
{
    CAutoLock lock(&m_dataLock);
    m_dataUser = user;
    m_dataFn = function;
    return 0;
}

int CIDataRecv::SetRecordCallback(void* user, PlaybackDataCallback function)
{
    CAutoLock lock(&m_recordLock);
    m_recordUser = user;
    m_recordFn = function;
    return 0;
}

int CIDataRecv::Start()
{
    if (m_thread.IsRunning())
        return 1;
    m_thread.StopThread(INFINITE); // joins a thread that ended by itself
    // Cleared only after the join above, when the old thread can no longer set these flags.
    m_started = false;
    m_ended = false;
    m_reported = false;
    // The buffer is sized on the first start and kept for later ones.
    if (m_parse.Capacity() == 0)
        m_parse.SetBufferSize(kDownloadParseBytes);
    m_parse.Reset();
    m_socket.Rearm();
    return m_thread.StartThread([this] { return ThreadMain(); }) ? 0 : 1;
}

// Must not be called from a callback that runs on the worker thread, since it waits for that
// thread to end. When the thread has already ended by itself, it is still joined and the result is
// 1.
int CIDataRecv::Stop()
{
    if (!m_thread.IsRunning()) {
        m_thread.StopThread(INFINITE);
        return 1;
    }
    m_thread.SetStopEvent();
    // The abort is repeated every 100 ms, because the worker may have moved on to another blocking
    // socket call after the previous one.
    do
        m_socket.Abort();
    while (!m_thread.WaitThreadEnd(100));
    m_thread.StopThread(INFINITE);
    return 0;
}

void CIDataRecv::PostMsg(int type, int value)
{
    // The lock is held during the callback, so once SetMsgCallback has returned, another thread is
    // no longer inside the old function. A slow callback holds up the setter for as long.
    CAutoLock lock(&m_msgLock);
    if (m_msgFn)
        m_msgFn(type, value, m_msgUser);
}

void CIDataRecv::PostData(const void* data, int length, int offset)
{
    CAutoLock lock(&m_dataLock);
    if (m_dataFn)
        m_dataFn(data, length, offset, m_dataUser);
}

void CIDataRecv::PostRecord(const uint8_t* subHeader, const void* data, int length)
{
    CAutoLock lock(&m_recordLock);
    if (m_recordFn)
        m_recordFn(subHeader, static_cast<int>(kPlaybackSubHeaderBytes), data, length, m_recordUser);
}

// Ends the session for a cause already reported: ReceiveLoop then sends its stop frame and returns
// Reported instead of Done.
void CIDataRecv::EndWithReported()
{
    m_ended = true;
    m_reported = true;
}

void CIDataRecv::OnDataFrame(const uint8_t*, const uint8_t*, size_t) {}
void CIDataRecv::OnRecordFrame(const uint8_t*, const uint8_t*, size_t) {}

// Returns 0 when the stream is open, -1 for a connection failure or an unusable reply, and
// otherwise the server's mapped refusal. ThreadMain tells these apart by sign, and the socket is
// closed again after a failed exchange or a refusal.
int CIDataRecv::Open()
{
    const std::string host = DataServerAddress(m_server);
    if (!m_socket.Connect(host, DataServerPort(m_server), kOpenTimeoutMs, m_thread.GetStopEvent()))
        return -1;
    m_socket.SetBufferSizes(kSendBufferBytes, kRecvBufferBytes);
    const auto request = BuildOpenReceiveRequest(CurrentLoginServer().sessionId.c_str(), m_block);
    uint8_t reply[kPacketHeaderBytes];
    _IDNPacketHeader header;
    if (!m_socket.SendAll(request.data(), request.size(), kOpenTimeoutMs) ||
        !m_socket.RecvExact(reply, sizeof(reply), kOpenTimeoutMs) || !ReadPacketHeader(reply, sizeof(reply), &header) ||
        !IsReplyTo(&header, kDataOpenReceive + 1)) {
        m_socket.Close();
        return -1;
    }
    if (header.result == 0)
        return 0;
    m_socket.Close();
    return MapServerResult(header.result);
}

uint32_t CIDataRecv::ThreadMain()
{
    int code = AskDataServer(kDirectionReceive, m_block.data(), m_block.size(), VADERID_ERR_DATA_LINK,
                             "CIDataRecv::Require2Server", m_thread, m_socket.WakeFd(), &m_server);
    // A requested stop ends the thread without a message.
    if (IsStopping())
        return 0;
    if (code != 0) {
        PostMsg(1, code);
        return 0;
    }
    DebugPrintA(0, "CIDataRecv::RecvProcess Begin");
    m_started = true;
    code = VADERID_ERR_DATA_LINK;
    // One count covers both failed opens and lost links and does not start over after a good open:
    // with 3 attempts, two lost links leave one more try.
    const int count = GetReconnectCount();
    for (int attempt = 0; attempt < count && !IsStopping(); ++attempt) {
        BeforeReconnect();
        DebugPrintA(0, "CIDataRecv::DoReconnect nCount:%d", attempt);
        const int opened = Open();
        if (opened == 0) {
            DebugPrintA(0, "CIDataRecv::RecvFromSvr nCount:%d", attempt);
            // Done and Reported clear the code, so nothing is posted a second time below. On Retry
            // the code set by the loop stays and is reported if no attempt is left.
            if (ReceiveLoop(&code) != LoopEnd::Retry) {
                code = 0;
                break;
            }
            DebugPrintA(0, "CIDataRecv::RecvFromSvr Failed");
            // A lost stream is reopened without a delay; only a failed open waits kReopenDelayMs.
            continue;
        }
        // An Open result of -1 becomes VADERID_ERR_DATA_LINK and is tried again, as is
        // VADERID_ERR_REOPEN_DOWN.
        code = opened < 0 ? VADERID_ERR_DATA_LINK : opened;
        if (code != VADERID_ERR_DATA_LINK && code != VADERID_ERR_REOPEN_DOWN)
            break; // a refusal of the open ends the attempts
        if (!WaitTicks(kReopenDelayMs, m_thread.GetStopEvent()))
            break;
    }
    m_socket.Close();
    if (!IsStopping() && code != 0)
        PostMsg(1, code);
    DebugPrintA(0, "CIDataRecv::RecvProcess End");
    return 0;
}

CIDataRecv::LoopEnd CIDataRecv::HandleFrames(int* code)
{
    CAVParse::Frame frame;
    LoopEnd end = LoopEnd::Done;
    while (end == LoopEnd::Done && m_parse.NextFrame(&frame)) {
        const uint8_t* body = frame.data + kFrameHeaderBytes;
        // Relies on NextFrame giving no frame shorter than its header, as the unsigned subtraction
        // would wrap around.
        const size_t bodyLength = frame.length - kFrameHeaderBytes;
        switch (frame.type) {
        case kFrameEnd:
            // Guards against a repeated end frame or one after an error, so the end is posted
            // once.
            if (!m_ended) {
                m_ended = true;
                PostMsg(3, 0);
            }
            break;
        case kFrameError:
            if (bodyLength >= 4 && !m_ended) {
                const uint32_t value = GetU32(body, 0);
                // MapServerResult takes one byte, so the range is tested before the cast: 0x105
                // would otherwise be cut to 5 and reported as a different result.
                const int mapped =
                    value <= 0xFF ? MapServerResult(static_cast<uint8_t>(value)) : VADERID_ERR_UNKNOWN_RESULT;
                if (mapped == VADERID_ERR_RECONNECT) {
                    DebugPrintA(0, "CIDataRecv::RecvFromSvr DoDataRecv Failed:%d", mapped);
                    *code = mapped;
                    end = LoopEnd::Retry;
                } else {
                    // Reported once; the session ends without another attempt.
                    PostMsg(1, mapped);
                    EndWithReported();
                }
            }
            break;
        case kFrameData:
            // The payload starts 16 bytes into the frame, so a frame of exactly 16 bytes is passed
            // on with length 0. The hook also gets the body start, to read the fields before the
            // payload.
            if (frame.length >= 16 && !m_ended)
                OnDataFrame(body, frame.data + 16, frame.length - 16u);
            break;
        case kFramePlaybackRecord:
            if (bodyLength >= kPlaybackSubHeaderBytes && !m_ended)
                OnRecordFrame(body, body + kPlaybackSubHeaderBytes, bodyLength - kPlaybackSubHeaderBytes);
            break;
        default:
            break;
        }
        // Released only after the handler has returned, because body points into the frame. Frames
        // left over after m_ended are consumed here without being delivered.
        m_parse.Consume(&frame);
    }
    m_parse.Compact();
    return end;
}

CIDataRecv::LoopEnd CIDataRecv::ReceiveLoop(int* code)
{
    // Drops a partial frame left by the previous connection, which must not be joined to the first
    // bytes of the new one.
    m_parse.Reset();
    *code = 0;
    DWORD lastReceive = GetTickCount();
    DWORD lastKeepAlive = lastReceive;
    std::vector<uint8_t> buffer(kDownloadRecvBytes);
    while (!IsStopping()) {
        // Tells the server to stop before closing, whether the session ended normally or by a
        // reported error.
        if (m_ended) {
            const auto stop = BuildFrame(kFrameStop);
            m_socket.SendAll(stop.data(), stop.size(), kFrameSendWaitMs);
            m_socket.Close();
            return m_reported ? LoopEnd::Reported : LoopEnd::Done;
        }
        const int ready = m_socket.WaitReadable(kDataWaitMs);
        // A negative result takes this branch too, so that RecvSome meets the error and the
        // disconnect handling below runs.
        if (ready != 0) {
            for (int i = 0; i < kRecvBurst && !m_ended; ++i) {
                // Never more than the splitter can take, so nothing is dropped.
                const size_t room = m_parse.Capacity() - m_parse.Used();
                const long n = m_socket.RecvSome(buffer.data(), std::min(buffer.size(), room));
                if (n < 0) {
                    DebugPrintA(0, "CIDataRecv::RecvFromSvr Disconnect");
                    *code = VADERID_ERR_LINK_LOST;
                    m_socket.Close();
                    // Stop aborts the socket, which can make the receive fail; that case must not
                    // count as a lost link.
                    return IsStopping() ? LoopEnd::Done : LoopEnd::Retry;
                }
                // Zero means nothing more to read for now, so the burst ends and the timers get
                // their turn.
                if (n == 0)
                    break;
                lastReceive = GetTickCount();
                m_parse.Append(buffer.data(), static_cast<size_t>(n));
                if (HandleFrames(code) == LoopEnd::Retry) {
                    m_socket.Close();
                    return LoopEnd::Retry;
                }
            }
        } else if (IsTickElapsed(lastReceive, kSilenceMs)) {
            DebugPrintA(0, "CIDataRecv::RecvFromSvr Timeout");
            *code = VADERID_ERR_LINK_LOST;
            m_socket.Close();
            return LoopEnd::Retry;
        }
        // Timed from the last keep-alive and not from the last receive, so it is sent during a
        // busy stream too. The send result is ignored; a broken link shows up as a failed receive
        // or as silence.
        if (IsTickElapsed(lastKeepAlive, kKeepAliveMs)) {
            const auto keepAlive = BuildFrame(kFrameKeepAlive);
            m_socket.SendAll(keepAlive.data(), keepAlive.size(), kFrameSendWaitMs);
            lastKeepAlive = GetTickCount();
        }
    }
    m_socket.Close();
    return LoopEnd::Done;
}
