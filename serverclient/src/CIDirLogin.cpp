/*
 * Keeps one UDP login alive on a worker thread: it logs in, follows redirects, sends keep-alives,
 * handles the server's notices and logs in again after a loss. ThreadMain switches between Attempt
 * and RunLoggedInPass according to flags that callers and datagram handlers change under m_mutex.
 * Login and Logout are serialised by m_controlMutex and replace the socket only while the worker
 * is stopped, which is why the worker uses the socket and m_peer without a lock. Status and data
 * callbacks run on the worker with no lock held, so they can call back into this class.
 */
#include "serverclient/src/CIDirLogin.h"

#include "base/CodePage.h"
#include "base/DebugOutput.h"
#include "base/TickClock.h"
#include "common/CommonHelpers.h"
#include "platform/abonix/Abonix.h"
#include "platform/livrane/Livrane.h"
#include "protocol/LoginPackets.h"
#include "protocol/Md5.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirDev.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr size_t kAddressBytes = 79;
constexpr size_t kAccountBytes = 127;
constexpr size_t kSessionIdBytes = 39;
constexpr int kRepliesPerAttempt = 5;
// The receive buffer asked for, and the datagrams read in one go.
constexpr int kReceiveBufferBytes = 1 << 20;
constexpr int kMaxDrainPerTurn = 4096;
constexpr char kRealServerAccess[] = VADERID_REAL_SERVER_ACCESS;

std::mutex g_instanceMutex;
CIDirLogin* g_instance = nullptr; // guarded by g_instanceMutex

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Looks at most four bytes past the limit, the length of the longest UTF-8 character, so for a
// limit of 79 no more than 83 bytes are read. Null gives an empty string.
std::string Cut(const char* text, size_t maxBytes)
{
    if (!text)
        return {};
    return std::string(text, Utf8PrefixBytes(std::string_view(text, strnlen(text, maxBytes + 4)), maxBytes));
}

} // namespace

// A result that is not listed is reported like a server that did not answer.
int LoginStatusOfResult(uint8_t resultByte)
{
    switch (resultByte) {
    case 1:
        return kLoginStatusResult1;
    case 2:
        return kLoginStatusResult2;
    case 4:
        return kLoginStatusResult4;
    case 6:
        return kLoginStatusResult6;
    case 9:
        return kLoginStatusResult9;
    default:
        return kLoginStatusNoAnswer;
    }
}

CIDirLogin* CIDirLogin::Get()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new CIDirLogin;
    return g_instance;
}

// The pointer is taken out under the lock, but the logout runs outside it: the worker may be in a
// callback that calls CurrentLoginServer, and joining it with the lock held would then deadlock.
void CIDirLogin::Release()
{
    CIDirLogin* instance;
    {
        std::lock_guard lock(g_instanceMutex);
        instance = g_instance;
        g_instance = nullptr;
    }
    if (instance)
        instance->Logout();
    delete instance;
}

// Only asks the worker to stop and does not wait for it, unlike Release.
void CIDirLogin::SignalStopForUnload()
{
    std::lock_guard lock(g_instanceMutex);
    if (g_instance)
        g_instance->m_worker.RequestStop();
}

// Does not create the instance; without one the result is an empty record. The global lock is held
// during the copy so that Release cannot delete the object meanwhile. It is taken before m_mutex,
// an order other code has to keep.
LoginServerInfo CurrentLoginServer()
{
    std::lock_guard lock(g_instanceMutex);
    return g_instance ? g_instance->GetServerInfo() : LoginServerInfo{};
}

CIDirLogin::CIDirLogin() = default;

CIDirLogin::~CIDirLogin()
{
    Logout();
}

void CIDirLogin::SetTimings(const LoginTimings& timings)
{
    std::lock_guard lock(m_mutex);
    m_timings = timings;
}

// 0 means that the worker was started, not that the login succeeded: the outcome comes through the
// status callback.
int CIDirLogin::Login(const char* address, int port, const char* company, const char* user, const char* password,
                      bool noRelogin, bool passwordIsDigest)
{
    // Tested before the control lock is taken, because another thread may hold that lock while it
    // waits for this one to end.
    if (std::this_thread::get_id() == m_workerId.load())
        return 1; // the login thread cannot restart itself from a callback
    std::lock_guard control(m_controlMutex);
    uint8_t linkType;
    {
        std::lock_guard lock(m_mutex);
        linkType = m_linkAddrType;
    }
    IRP_SetLinkAddrType(linkType);
    IRP_SetServerAddr(address ? address : "", port);
    // The old worker has to be gone before the fields, the socket and m_peer change. On its way
    // out it still logs the former session off with the old address and id.
    StopThread();

    std::string digest;
    // A ready digest is only cut to length; a plain password is converted to the ANSI code page
    // first and then hashed. An empty or null password leaves the digest empty.
    if (password && password[0])
        digest = passwordIsDigest ? Cut(password, kAccountBytes) : Md5HexText(Utf8ToAnsi(password));
    {
        std::lock_guard lock(m_mutex);
        // Kept apart from m_address, which names the server that accepted the login: after
        // redirects the next attempt starts again from the configured one.
        m_configAddress = Cut(address, kAddressBytes);
        m_configPort = port;
        m_company = Cut(company, kAccountBytes);
        m_user = Cut(user, kAccountBytes);
        m_password = digest;
        m_noRelogin = noRelogin;
        m_loggedIn = false;
    }
    if (CreateUdpSocket(&m_socket) != 0)
        return 1;
    SetLargeRecvBuffer(m_socket, kReceiveBufferBytes);
    m_peer = sockaddr_in{};
    {
        std::lock_guard lock(m_mutex);
        // Both are set before the start: without m_keepTrying the worker would leave at once, and
        // m_loginNow spares the first attempt the relogin delay.
        m_keepTrying = true;
        m_loginNow = true;
    }
    if (m_worker.Start([this] { return ThreadMain(); }) != 0) {
        CloseSocket(m_socket);
        m_socket = INVALID_SOCKET;
        return 1;
    }
    return 0;
}

int CIDirLogin::Logout()
{
    // A callback on the login thread may log out: the thread then ends by
    // itself once the callback returns; it cannot wait for itself.
    if (std::this_thread::get_id() == m_workerId.load()) {
        m_worker.RequestStop();
        return 0;
    }
    // Waits for a Login or Logout in progress on another thread. When StopThread returns the
    // worker has been joined, so no further callback comes from it.
    std::lock_guard control(m_controlMutex);
    StopThread();
    return 0;
}

// Stop flag, wake, join, then close: the socket is never closed while the
// thread may still wait on it.
void CIDirLogin::StopThread()
{
    m_worker.Stop();
    CloseSocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_worker.Drain(); // sends between logins are not cut short by the stop's wake
}

void CIDirLogin::SetLinkAddrType(uint8_t type)
{
    std::lock_guard lock(m_mutex);
    m_linkAddrType = type;
}

// Sets a server without any login exchange: readers of the server info then see this address, an
// empty session id and a logged-in state. Returns 1 and changes nothing when the access text
// differs from the built-in one.
int CIDirLogin::SetRealServer(const char* address, int port, const char* access)
{
    if (!access || strcmp(access, kRealServerAccess) != 0)
        return 1;
    std::lock_guard lock(m_mutex);
    m_address = Cut(address, kAddressBytes);
    m_port = port;
    m_sessionId.clear();
    m_loggedIn = true;
    return 0;
}

void CIDirLogin::SetStatusCallback(void* user, LoginMsgCallback function)
{
    std::lock_guard lock(m_mutex);
    m_statusUser = user;
    m_statusFunction = function;
}

void CIDirLogin::SetDataCallback(void* user, LoginDataCallback function)
{
    std::lock_guard lock(m_mutex);
    m_dataUser = user;
    m_dataFunction = function;
}

int CIDirLogin::SendLoginData(int command, const void* body, int length)
{
    // The sign is tested before the cast, since a negative length would become a huge size_t.
    // Header and body together have to fit into one packet buffer; a null body is accepted only
    // with length 0.
    if (length < 0 || (length > 0 && !body) || static_cast<size_t>(length) > kPacketBufferBytes - kPacketHeaderBytes)
        return 1;
    const LoginServerInfo server = GetServerInfo();
    const std::vector<uint8_t> packet = BuildLoginPacket(static_cast<uint16_t>(command), server.sessionId.c_str(),
                                                         NextSequence(), body, static_cast<size_t>(length));
    // Uses a socket of its own, because m_socket belongs to the worker and may be closed by a
    // Logout at any moment. 0 means that the whole datagram was handed over for sending, not that
    // it arrived.
    SOCKET socket = INVALID_SOCKET;
    if (CreateUdpSocket(&socket) != 0)
        return 1;
    const int sent = SendToHost(socket, packet.data(), packet.size(), server.address.c_str(), server.port, 100);
    CloseSocket(socket);
    return sent == static_cast<int>(packet.size()) ? 0 : 1;
}

// All fields are copied under one lock, so address, port and session id belong together even while
// a login is replacing them.
LoginServerInfo CIDirLogin::GetServerInfo() const
{
    std::lock_guard lock(m_mutex);
    LoginServerInfo info;
    info.address = m_address;
    info.port = m_port;
    info.sessionId = m_sessionId;
    info.loggedIn = m_loggedIn;
    info.linkAddrType = m_linkAddrType;
    return info;
}

uint16_t CIDirLogin::NextSequence()
{
    // Callers' threads and the worker draw from the same counter. It has 16 bits and continues
    // with 0 after 65535.
    std::lock_guard lock(m_mutex);
    return ++m_requestCounter;
}

bool CIDirLogin::Stopping() const
{
    return m_worker.WaitStopEvent(0);
}

// The pair is copied and called without the lock, so the callback may use methods that take it. A
// call already under way can still reach the former pair after the setter has returned, so its
// user data has to outlive that call.
void CIDirLogin::Report(int status)
{
    LoginMsgCallback function;
    void* user;
    {
        std::lock_guard lock(m_mutex);
        function = m_statusFunction;
        user = m_statusUser;
    }
    if (function)
        function(status, user);
}

uint32_t CIDirLogin::ThreadMain()
{
    // Lets Login and Logout recognise a call made from one of the worker's own callbacks.
    m_workerId = std::this_thread::get_id();
    DWORD lastAttempt = GetTickCount();
    DWORD lastKeepAlive = lastAttempt;
    DWORD lastReceive = lastAttempt;
    for (;;) {
        LoginTimings timings;
        bool loggedIn, loginNow, noRelogin;
        {
            std::lock_guard lock(m_mutex);
            if (!m_keepTrying)
                break;
            timings = m_timings;
            loggedIn = m_loggedIn;
            loginNow = m_loginNow;
            noRelogin = m_noRelogin;
        }
        if (Stopping())
            break;
        if (loggedIn) {
            RunLoggedInPass(lastKeepAlive, lastReceive);
            std::lock_guard lock(m_mutex);
            // noRelogin ends the loop only after a session was lost; a first login that fails is
            // still repeated.
            if (!m_loggedIn && noRelogin)
                break;
            continue;
        }
        if (!loginNow && !IsTickElapsed(lastAttempt, timings.reloginMs)) {
            // With no socket to watch this is a pause of at most pollMs that a stop request cuts
            // short.
            WaitSocketOrWake(INVALID_SOCKET, false, m_worker.WakeFd(), timings.pollMs);
            continue;
        }
        const int status = Attempt();
        if (Stopping())
            break;
        // Taken after the attempt, so the relogin delay counts from its end however long the
        // server was waited for.
        lastAttempt = GetTickCount();
        if (status == kLoginStatusOk)
            lastKeepAlive = lastReceive = lastAttempt;
        {
            std::lock_guard lock(m_mutex);
            m_loginNow = false;
        }
        Report(status);
    }
    bool wasLoggedIn;
    {
        std::lock_guard lock(m_mutex);
        wasLoggedIn = m_loggedIn;
        m_loggedIn = false; // the server is told below; nothing goes out in this login's name after
    }
    // Also true after notice 7 or 11, which end the loop but leave the session marked as logged
    // in. A session that the server ended itself gets no logout.
    if (wasLoggedIn) {
        // The wake pipe is set by now: these two go out without watching it.
        SendBare(kLoginLogout, -1);
        // Sent a second time because a datagram can be lost and no answer is awaited.
        SendBare(kLoginLogout, -1);
    }
    // Thread ids can be reused: a stale one could make Logout on another thread believe it runs on
    // the worker and skip the join.
    m_workerId = std::thread::id();
    return 0;
}

// One turn of a live session: a keep-alive when due, a wait of up to pollMs, the datagrams that
// are there, then the silence check. The caller owns both clocks, so they carry over from turn to
// turn.
void CIDirLogin::RunLoggedInPass(DWORD& lastKeepAlive, DWORD& lastReceive)
{
    LoginTimings timings;
    {
        std::lock_guard lock(m_mutex);
        timings = m_timings;
    }
    const DWORD now = GetTickCount();
    if (IsTickElapsed(lastKeepAlive, timings.keepAliveMs)) {
        SendBare(kLoginKeepAlive, m_worker.WakeFd());
        lastKeepAlive = now;
        LogStrangerDrops();
    }
    if (WaitSocketOrWake(m_socket, false, m_worker.WakeFd(), timings.pollMs) == WaitResult::Ready) {
        uint8_t datagram[kPacketBufferBytes];
        // The limit makes sure that a steady stream of datagrams cannot hold off the keep-alive
        // and the silence check.
        for (int i = 0; i < kMaxDrainPerTurn && !Stopping(); ++i) {
            sockaddr_in from{};
            const int n = RecvFromRaw(m_socket, datagram, sizeof(datagram), &from);
            // A reset reported on the UDP socket concerns an earlier send, so reading goes on with
            // the next datagram.
            if (n < 0 && IgnoreUdpReset(m_socket, errno) == 0)
                continue;
            if (n <= 0)
                break;
            // Only the server's datagrams are signs of life.
            if (HandleDatagram(datagram, static_cast<size_t>(n), from))
                lastReceive = GetTickCount();
            std::lock_guard lock(m_mutex);
            if (!m_loggedIn || !m_keepTrying)
                break; // the rest is read as the state now says
        }
    }
    bool lost = false;
    {
        std::lock_guard lock(m_mutex);
        // m_loggedIn is tested again because a datagram of this turn may have ended the session,
        // which was then reported already.
        if (m_loggedIn && IsTickElapsed(lastReceive, timings.silenceMs)) {
            m_loggedIn = false;
            // A silent link is retried at once, without the relogin delay, unless noRelogin ends
            // the loop first.
            m_loginNow = true;
            lost = true;
        }
    }
    if (lost)
        Report(kLoginStatusLinkLost);
}

void CIDirLogin::SendBare(uint16_t command, int wakeFd)
{
    const LoginServerInfo server = GetServerInfo();
    const std::vector<uint8_t> packet = BuildLoginPacket(command, server.sessionId.c_str(), NextSequence());
    SendToHost(m_socket, packet.data(), packet.size(), server.address.c_str(), server.port, 100, wakeFd);
}

bool CIDirLogin::SendRequest(const sockaddr_in& server, const std::string& sessionId)
{
    LoginRequestFields fields;
    uint8_t linkType;
    DWORD sendWaitMs;
    {
        // The fields are copied so that the lock is not held while the send waits. Each repeat of
        // the request carries a new sequence number.
        std::lock_guard lock(m_mutex);
        fields.company = m_company;
        fields.user = m_user;
        fields.password = m_password;
        linkType = m_linkAddrType;
        sendWaitMs = m_timings.sendWaitMs;
    }
    fields.version = GetLoginVersionText();
    const std::vector<uint8_t> request = BuildLoginRequest(sessionId.c_str(), NextSequence(), linkType, fields);
    return SendToAddr(m_socket, request.data(), request.size(), server, sendWaitMs, m_worker.WakeFd()) ==
           static_cast<int>(request.size());
}

// Up to five datagrams of the server, the first login reply among them,
// each waited for up to replyWaitMs.
bool CIDirLogin::ReadReply(LoginReply* reply, const sockaddr_in& from)
{
    DWORD replyWaitMs;
    {
        std::lock_guard lock(m_mutex);
        replyWaitMs = m_timings.replyWaitMs;
    }
    uint8_t datagram[kPacketBufferBytes];
    // With a replyWaitMs of 1000 a silent server costs one second, while one that keeps sending
    // other packets can take up to five. A receive error also uses up one of the five turns.
    for (int i = 0; i < kRepliesPerAttempt && !Stopping(); ++i) {
        const int n = ReceiveFromServer(datagram, sizeof(datagram), from, replyWaitMs);
        if (n == 0)
            return false; // time-out
        if (n > 0 && ParseLoginReply(datagram, static_cast<size_t>(n), reply))
            return true;
    }
    return false;
}

// The wait is real time and runs to its end however many strangers'
// datagrams arrive meanwhile.
int CIDirLogin::ReceiveFromServer(uint8_t* buffer, size_t size, const sockaddr_in& server, DWORD waitMs)
{
    using namespace std::chrono;
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto end = steady_clock::now() + milliseconds(waitMs);
    for (;;) {
        const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
        // The remainder is held at 0 because a negative one would turn into an enormous wait: -1
        // as a DWORD is 4294967295 ms. With 0 a datagram that has already arrived is still read.
        const WaitResult waited =
            WaitSocketOrWake(m_socket, false, m_worker.WakeFd(), static_cast<DWORD>(std::max<int64_t>(left, 0)));
        // A time-out and a wake both give 0, so ReadReply gives up in either case; only a failed
        // wait gives -1.
        if (waited != WaitResult::Ready)
            return waited == WaitResult::Error ? -1 : 0;
        sockaddr_in sender{};
        const int n = RecvFromRaw(m_socket, buffer, size, &sender);
        if (n < 0 && IgnoreUdpReset(m_socket, errno) != 0)
            return -1;
        if (n <= 0)
            continue; // a reset reported once, or nothing after all
        if (SameEndpoint(sender, server))
            return n;
        NoteStranger(sender);
    }
}

void CIDirLogin::NoteStranger(const sockaddr_in& from)
{
    ++m_strangerDrops;
    m_lastStranger = from;
}

// One line per keep-alive period or attempt at most.
void CIDirLogin::LogStrangerDrops()
{
    // The counter is never reset; the line shows the growth since the last one. With 12 drops now
    // and 5 logged before, it reports 7.
    const uint64_t drops = m_strangerDrops.load();
    if (drops == m_loggedDrops)
        return;
    char sender[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &m_lastStranger.sin_addr, sender, sizeof(sender));
    DebugPrintA(0, "CIDirLogin: dropped %llu datagrams from other hosts than the server (last %s:%d)",
                static_cast<unsigned long long>(drops - m_loggedDrops), sender, ntohs(m_lastStranger.sin_port));
    m_loggedDrops = drops;
}

// One login attempt along the chain of redirects, returning the status to report. Only a failed
// send is repeated; once a request is out, a missing reply ends the attempt.
int CIDirLogin::Attempt()
{
    std::string address, sessionId;
    int port, maxRedirects;
    {
        std::lock_guard lock(m_mutex);
        address = m_configAddress;
        port = m_configPort;
        sessionId = m_sessionId;
        maxRedirects = m_timings.maxRedirects;
    }
    // hop counts the redirects followed so far. With maxRedirects at 3 up to four servers are
    // asked, and a redirect from the fourth ends the attempt.
    for (int hop = 0;; ++hop) {
        // The server's name is looked up once per hop, not on every send.
        sockaddr_in server{};
        const bool known = MakeAddress(address.c_str(), port, &server);
        bool sent = false;
        const int attempts = GetReconnectCount();
        for (int i = 0; known && i < attempts && !sent && !Stopping(); ++i)
            sent = SendRequest(server, sessionId);
        LoginReply reply;
        const bool answered = sent && ReadReply(&reply, server);
        LogStrangerDrops();
        if (!answered)
            return kLoginStatusNoAnswer;
        if (reply.result == kLoginResultOk) {
            // Set before OnLoggedIn marks the session as live, because HandleDatagram accepts
            // datagrams from this endpoint only.
            m_peer = server;
            OnLoggedIn(address, port, reply.sessionId);
            return kLoginStatusOk;
        }
        if (reply.result != kLoginResultRedirect) {
            // Result 4 is final: the worker leaves after reporting it. Other refusals are tried
            // again after the relogin delay.
            if (reply.result == 4) {
                std::lock_guard lock(m_mutex);
                m_keepTrying = false;
            }
            return LoginStatusOfResult(reply.result);
        }
        // The id that came with the redirect is presented to the next server. It is stored as
        // well, so a later attempt starts with it.
        sessionId = reply.sessionId.substr(0, kSessionIdBytes);
        {
            std::lock_guard lock(m_mutex);
            m_sessionId = sessionId;
        }
        // A redirect loop or a redirect without a usable target ends here.
        if (hop >= maxRedirects || reply.redirectAddress.empty() || reply.redirectPort == 0)
            return kLoginStatusNoAnswer;
        address = reply.redirectAddress.substr(0, kAddressBytes);
        port = reply.redirectPort;
    }
}

// Address, port, id and state change under one lock, so a reader never sees the new server with
// the old id. The libraries are told afterwards, outside the lock; the address set here replaces
// the configured one that Login gave them.
void CIDirLogin::OnLoggedIn(const std::string& address, int port, const std::string& sessionId)
{
    uint8_t linkType;
    const std::string id = sessionId.substr(0, kSessionIdBytes);
    {
        std::lock_guard lock(m_mutex);
        m_address = address;
        m_port = port;
        m_sessionId = id;
        m_loggedIn = true;
        linkType = m_linkAddrType;
    }
    IRP_SetLinkAddrType(linkType);
    IRP_SetServerAddr(address.c_str(), port);
    IRP_SetSessionID(id.c_str());
    ABX_SetSessionID(id.c_str());
}

// Starts from the notice's own header, so every field except the command and the length goes back
// as it came. The notice has to hold a full header, which HandleDatagram has checked.
void CIDirLogin::Answer(const uint8_t* notice, uint16_t command, const sockaddr_in& to)
{
    _IDNPacketHeader header;
    memcpy(&header, notice, sizeof(header));
    header.command = command;
    header.totalLength = kPacketHeaderBytes; // the answer carries no body
    SendToAddr(m_socket, &header, sizeof(header), to, 100, m_worker.WakeFd());
}

// The result tells whether the datagram came from the server, not whether it was understood: a
// malformed or unknown packet from the server still counts as a sign of life.
bool CIDirLogin::HandleDatagram(const uint8_t* data, size_t length, const sockaddr_in& from)
{
    if (!SameEndpoint(from, m_peer)) {
        NoteStranger(from); // a stranger can neither end nor keep the session
        return false;
    }
    _IDNPacketHeader header;
    if (!IsValidPacket(data, length) || !ReadPacketHeader(data, length, &header) || header.mainType != kMainLogin)
        return true;
    switch (header.command) {
    case kLoginKeepAlive:
        break;
    case kLoginServerEnded: {
        {
            std::lock_guard lock(m_mutex);
            // m_keepTrying stays set, so the worker logs in again unless noRelogin forbids it.
            m_loggedIn = false;
        }
        Report(kLoginStatusNoAnswer);
        break;
    }
    case kLoginNotice7:
    case kLoginNotice11: {
        const bool is7 = header.command == kLoginNotice7;
        // The answer goes out before the status callback, which may take long. Clearing
        // m_keepTrying then ends the worker without another login.
        Answer(data, is7 ? kLoginNotice7Answer : kLoginNotice11Answer, from);
        {
            std::lock_guard lock(m_mutex);
            m_keepTrying = false;
        }
        Report(is7 ? kLoginStatusNotice7 : kLoginStatusNotice11);
        break;
    }
    case kLoginDevListChanged:
        // Here the callback runs first, so the server gets its answer only after the callback has
        // returned.
        CIDirDev::Get()->NotifyDeviceChange(0);
        Answer(data, kLoginDevListChangedAnswer, from);
        break;
    case kLoginClientData: {
        LoginDataCallback function;
        void* user;
        {
            std::lock_guard lock(m_mutex);
            function = m_dataFunction;
            user = m_dataUser;
        }
        // The body lies in the receive buffer of the current pass, so the callback has to copy
        // whatever it wants to keep.
        if (function)
            function(kLoginClientData, data + kPacketHeaderBytes, static_cast<int>(length - kPacketHeaderBytes), user);
        break;
    }
    default:
        DebugPrintA(0, "CIDirLogin::AnalyRecvData unkown Packet:%d", header.command);
        break;
    }
    return true;
}
