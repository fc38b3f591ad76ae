/*
 * Downloads one kind of configuration on a worker thread, with a new TCP connection for each
 * attempt. Work repeats Attempt until it returns 0; Attempt connects, builds the kind's request
 * body and calls the virtual Exchange, whose return value says whether to try again while the code
 * holds the result. The default Exchange reads the whole reply before DeliverRecords emits its
 * records. The device list goes through ExchangeDevList instead, which emits records during the
 * receive and so must not be repeated once one has gone out.
 */
#include "serverclient/src/CIDownConfig.h"

#include "common/CAutoLock.h"
#include "common/CommonHelpers.h"
#include "net/NetExchange.h"
#include "protocol/DevListReader.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"

#include <cstring>
#include <memory>

namespace {
constexpr DWORD kConnectTimeoutMs = 10000;
constexpr DWORD kSendTimeoutMs = 10000;
constexpr DWORD kReceiveTimeoutMs = 15000;
constexpr int kUnreadableReply = 9;
constexpr int kLoginServerFailed = 1;

// The callback's second argument points to a record for records but carries a number for kind 2:
// code 9 arrives as the pointer value 9 and must not be dereferenced. Only the low byte of the
// code is kept.
const void* CodeArg(int code)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint8_t>(code)));
}
} // namespace

CIDownConfig::~CIDownConfig()
{
    Stop();
}

void CIDownConfig::SetCallback(void* user, ConfigDownCallback function)
{
    CAutoLock lock(&m_lock);
    m_user = user;
    m_function = function;
}

int CIDownConfig::Start()
{
    return m_worker.Start([this] { return Work(); });
}

int CIDownConfig::Stop()
{
    return m_worker.Stop();
}

void CIDownConfig::Emit(int kind, const void* recordOrCode)
{
    // The pair is copied under the lock and called outside it, so a callback may call SetCallback
    // without blocking on m_lock. A call under way can still use the old pair after SetCallback
    // returns, so the user data must live until the download is stopped.
    m_lock.Lock();
    void* user = m_user;
    ConfigDownCallback function = m_function;
    m_lock.Unlock();
    if (function && user)
        function(kind, recordOrCode, user);
}

std::vector<uint8_t> CIDownConfig::RequestBody()
{
    return {};
}

int CIDownConfig::DeliverRecords(const std::vector<uint8_t>& body)
{
    RecordListView view;
    if (!ParseRecordListReply(m_kind, body.data(), body.size(), &view))
        return kUnreadableReply;
    // Each pointer lies inside the body and is good only while the body exists. The index is
    // widened before the multiplication: with 4520-byte records, index 1,000,000 starts at
    // 4,520,000,000, beyond 32 bits. A stop leaves the rest undelivered and still returns 0; Work
    // then drops the final message.
    for (uint32_t i = 0; i < view.count && !Stopping(); ++i)
        Emit(1, view.records + size_t{i} * view.recordBytes);
    return 0;
}

int CIDownConfig::Attempt(int* code)
{
    const LoginServerInfo server = CurrentLoginServer();
    SOCKET socket = INVALID_SOCKET;
    if (ConnectTcpHost(&socket, server.address.c_str(), server.port, kConnectTimeoutMs) != 0) {
        *code = kLoginServerFailed;
        return 1;
    }
    const ConfigRequestInfo& info = GetConfigRequestInfo(m_kind);
    const std::vector<uint8_t> body = RequestBody();
    ExchangeRequest request;
    // The request only points into server and body, so both locals must outlive the Exchange call.
    request.sessionId = server.sessionId.c_str();
    request.mainType = info.mainType;
    request.command = info.command;
    request.body = body.data();
    request.bodyLength = body.size();
    request.replyCommand = info.replyCommand;
    request.maxReplyBodyBytes = MaxConfigReplyBytes(m_kind);
    const int again = Exchange(socket, request, code);
    CloseSocket(socket);
    return again;
}

int CIDownConfig::Exchange(SOCKET socket, const ExchangeRequest& request, int* code)
{
    ExchangeReply reply;
    const int failed = TcpExchange(socket, request, &reply, kSendTimeoutMs, kReceiveTimeoutMs, m_worker.WakeFd());
    if (failed && (reply.fault == ExchangeFault::TooLarge || reply.fault == ExchangeFault::BadReply)) {
        // A reply refused for its size or its bytes would come the same way
        // again: reported at once as unreadable, not tried again.
        *code = kUnreadableReply;
        return 0;
    }
    if (failed) {
        *code = kLoginServerFailed;
        return 1;
    }
    if (reply.result != 0) {
        *code = MapServerResult(reply.result); // a refusal is not tried again
        return 0;
    }
    *code = DeliverRecords(reply.body);
    return 0;
}

uint32_t CIDownConfig::Work()
{
    // This stays the result when the reconnect count is 0: no attempt is made and (2, 1) is
    // emitted.
    int code = kLoginServerFailed;
    const int attempts = GetReconnectCount();
    for (int n = 0; n < attempts && !Stopping(); ++n) {
        DebugPrintA(0, "ProcessDownDevList nCount:%d", attempts);
        if (Attempt(&code) == 0)
            break;
    }
    if (Stopping())
        return 0;
    if (code == 0)
        Emit(3, nullptr);
    else
        Emit(2, CodeArg(code));
    return 0;
}

// ---- Kinds --------------------------------------------------------------------

namespace {

// Feeds the body of a device-list reply to the reader as it arrives and the
// reader's records to the caller. The body of a refusal is not read.
class CDevListBodySink : public IReplyBodySink, public CDevListReader::ISink {
public:
    explicit CDevListBodySink(const std::function<bool(int, const uint8_t*)>& deliver) : m_deliver(deliver) {}

    bool OnBody(const _IDNPacketHeader& header, const uint8_t* data, size_t length) override
    {
        // A refusal is accepted without creating a reader, so the exchange can finish and report
        // the server's result.
        if (header.result != 0)
            return true;
        if (!m_reader)
            m_reader = std::make_unique<CDevListReader>(header.totalLength - kPacketHeaderBytes, *this);
        return m_reader->Feed(data, length);
    }
    bool OnRecord(int kind, const uint8_t* record) override { return m_deliver(kind, record); }

    bool Delivered() const { return m_reader && m_reader->Delivered(); }
    // Whether the body read whole (an empty body has no counts: not whole).
    bool Finish() { return m_reader && m_reader->Finish(); }

private:
    const std::function<bool(int, const uint8_t*)>& m_deliver;
    std::unique_ptr<CDevListReader> m_reader;
};

} // namespace

DevListOutcome ExchangeDevList(SOCKET socket, const ExchangeRequest& request, DWORD sendTimeoutMs,
                               DWORD receiveTimeoutMs, DWORD startTick, DWORD totalMs, int wakeFd,
                               const std::function<bool(int kind, const uint8_t* record)>& deliver)
{
    CDevListBodySink sink(deliver);
    ExchangeRequest streamed = request;
    streamed.bodySink = &sink;
    ExchangeReply reply;
    const int failed =
        TcpExchangeWithin(socket, streamed, &reply, sendTimeoutMs, receiveTimeoutMs, startTick, totalMs, wakeFd);
    DevListOutcome outcome;
    if (failed) {
        // A link that fails before any record may be tried again; after
        // records it would deliver them twice: the reply is then as
        // unreadable as one refused for its bytes.
        const bool unreadable =
            reply.fault == ExchangeFault::TooLarge || reply.fault == ExchangeFault::BadReply || sink.Delivered();
        // A timeout before the first record gives Link with code 1, while the same timeout after
        // five records gives Unreadable with code 9.
        outcome.end = unreadable ? DevListOutcome::End::Unreadable : DevListOutcome::End::Link;
        outcome.code = unreadable ? kUnreadableReply : kLoginServerFailed;
    } else if (reply.result != 0) {
        // Tested before Finish: a refusal has no reader, so Finish would return false and code 9
        // would replace the server's own.
        outcome.end = DevListOutcome::End::Refused;
        outcome.code = MapServerResult(reply.result);
    } else if (!sink.Finish()) {
        outcome.end = DevListOutcome::End::Unreadable;
        outcome.code = kUnreadableReply;
    } else {
        outcome.end = DevListOutcome::End::Done;
        outcome.code = 0;
    }
    return outcome;
}

int CIDownConfigDev::Exchange(SOCKET socket, const ExchangeRequest& request, int* code)
{
    // A stop seen after a record makes the delivery return false; whatever outcome follows, Work
    // finds the stop and emits no final message.
    const DevListOutcome outcome = ExchangeDevList(socket, request, kSendTimeoutMs, kReceiveTimeoutMs, 0, INFINITE,
                                                   WakeFd(), [this](int kind, const uint8_t* record) {
                                                       Emit(kind, record);
                                                       return !Stopping();
                                                   });
    *code = outcome.code;
    return outcome.end == DevListOutcome::End::Link ? 1 : 0;
}

void CIDownConfigLastStatusInfo::SetDevices(const char* idNos, int count)
{
    CAutoLock lock(&m_lock);
    // Count and bytes change under one lock, so a request never pairs an old count with new ids.
    // Three ids mean 96 bytes, which the caller must supply; a null pointer or a count below 1
    // gives an empty list.
    m_count = (idNos && count > 0) ? static_cast<uint32_t>(count) : 0;
    m_idNos.assign(reinterpret_cast<const uint8_t*>(idNos),
                   reinterpret_cast<const uint8_t*>(idNos) + size_t{m_count} * kIdNoBytes);
}

std::vector<uint8_t> CIDownConfigLastStatusInfo::RequestBody()
{
    CAutoLock lock(&m_lock);
    return BuildLastStatusRequest(m_idNos.data(), m_count);
}

CISetConfigMapTab::CISetConfigMapTab(const void* records, int count, int value)
    : CIDownConfig(ConfigKind::SetMapTab), m_count((records && count > 0) ? static_cast<uint32_t>(count) : 0),
      m_value(static_cast<uint32_t>(value))
{
    const auto* bytes = static_cast<const uint8_t*>(records);
    if (m_count)
        m_records.assign(bytes, bytes + size_t{m_count} * kMapMarkBytes);
}

std::vector<uint8_t> CISetConfigMapTab::RequestBody()
{
    // No lock is needed: the constructor alone sets these fields, before the thread can start.
    return BuildSetMapTabRequest(m_records.data(), m_count, m_value);
}
