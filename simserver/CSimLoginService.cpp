/*
 * Plays the directory server's login channel over one UDP socket. A service thread receives each
 * datagram, checks it, records it under the lock and then answers it here or through an installed
 * handler. A login or redirect answer carries a new session id; the ids of accepted logins are
 * kept with the client's address, which later keep-alives, logouts, password changes and notices
 * rely on. Members called from other threads steer the answers or inspect the log through the same
 * mutex. Main-type handlers are the exception: they are read without it and must be set before
 * Start.
 */
#include "simserver/CSimLoginService.h"

#include "base/CodePage.h"
#include "protocol/LoginPackets.h"
#include "protocol/Md5.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "simserver/CSimFleet.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
// Result bytes of refused logins.
constexpr uint8_t kResultUnknownUser = 1;
constexpr uint8_t kResultWrongPassword = 2;
// The password change's wrong old password: the byte the client library
// reports as result 72.
constexpr uint8_t kResultWrongOldPassword = 64;
// The password answer has no body; its result travels in byte 45 of the packet.
constexpr size_t kPasswordAnswerBytes = 0;
} // namespace

CSimLoginService::CSimLoginService(const CSimFleet& fleet) : m_fleet(fleet) {}

CSimLoginService::~CSimLoginService()
{
    Stop();
}

// The socket is bound before the thread starts, so a datagram sent right after a successful Start
// waits in the socket until the thread reads it.
bool CSimLoginService::Start(uint16_t port)
{
    if (CreateUdpSocket(&m_socket) != 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        CloseSocket(m_socket);
        m_socket = INVALID_SOCKET;
        return false;
    }
    // Read back from the socket, because with port 0 the system picks the number.
    m_port = LocalPort(m_socket);
    return m_worker.Start([this] { return ThreadMain(); }) == 0;
}

void CSimLoginService::Stop()
{
    // The thread must have ended before the socket it receives on is closed; otherwise it could
    // read from a descriptor number already reused elsewhere.
    m_worker.Stop();
    CloseSocket(m_socket);
    m_socket = INVALID_SOCKET;
}

uint32_t CSimLoginService::ThreadMain()
{
    // The largest UDP payload over IPv4 is 65507 bytes, so no datagram is cut off.
    uint8_t datagram[65536];
    while (!m_worker.WaitStopEvent(0)) {
        sockaddr_in from{};
        // A timeout or a failed receive just goes round the loop again; the wake descriptor spares
        // Stop the full wait.
        const int n = RecvFromWait(m_socket, datagram, sizeof(datagram), &from, 1000, m_worker.WakeFd());
        if (n > 0)
            Handle(datagram, static_cast<size_t>(n), from);
    }
    return 0;
}

void CSimLoginService::SetMainTypeHandler(uint8_t mainType, DatagramHandler handler)
{
    // Takes no lock, as Handle doesn't either when it looks a handler up. A handler for the login
    // main type would see only command 9, and only when HandlePasswordChange gave no answer.
    m_handlers[mainType] = std::move(handler);
}

void CSimLoginService::SendTo(const std::vector<uint8_t>& packet, const sockaddr_in& to)
{
    // The send result is dropped: an answer that cannot be sent is lost, as a UDP datagram may be.
    SendToAddr(m_socket, packet.data(), packet.size(), to, 100);
}

// Makes a 32-digit hexadecimal id; the caller holds the lock, since the counter moves on. The
// first id on port 5000 is 00005A55 00000001 00001388 00C0FFEE without the spaces. The counter
// keeps ids apart within one service, the port those of services running side by side.
std::string CSimLoginService::NewSessionId()
{
    char text[40];
    snprintf(text, sizeof(text), "%08X%08X%08X%08X", 0x5A55u, m_nextSession++, static_cast<unsigned>(m_port),
             0xC0FFEEu);
    return text;
}

void CSimLoginService::Handle(const uint8_t* data, size_t length, const sockaddr_in& from)
{
    _IDNPacketHeader header;
    if (!IsValidPacket(data, length) || !ReadPacketHeader(data, length, &header))
        return;
    // The id may fill its field without a terminating zero, hence the bounded length.
    const std::string sessionId(header.sessionId, strnlen(header.sessionId, sizeof(header.sessionId)));
    bool silent;
    {
        // Recorded before the silent check, so waiting tests see datagrams that get no answer. The
        // lock ends with this block because the functions called below take the same non-recursive
        // mutex.
        std::lock_guard lock(m_mutex);
        m_log.push_back({header.mainType, header.command, header.sequence, header.extra, sessionId,
                         std::vector<uint8_t>(data, data + length)});
        silent = m_silent;
    }
    m_received.notify_all();
    if (silent)
        return;
    if (header.mainType == kMainLogin && header.command == 9) {
        // Empty for an unknown session or a short body; the datagram then falls through to the
        // handlers below.
        const std::vector<uint8_t> answer = HandlePasswordChange(sessionId, data, length);
        if (!answer.empty()) {
            SendTo(answer, from);
            return;
        }
    }
    if (header.mainType != kMainLogin || header.command == 9) { // 1 / 9: the password change
        // A main type with a handler of its own (data-server addressing)
        // is answered here; the rest (device commands, the password
        // change) goes to the other handler.
        const auto handler = m_handlers.find(header.mainType);
        if (handler != m_handlers.end()) {
            const std::vector<uint8_t> answer = handler->second(data, length);
            if (!answer.empty())
                SendTo(answer, from);
            return;
        }
        OtherHandler other;
        {
            std::lock_guard lock(m_mutex);
            // Copied so that the handler runs without the lock and may itself call members that
            // take it.
            other = m_other;
        }
        const std::vector<uint8_t> answer = other ? other(data, length) : std::vector<uint8_t>();
        if (!answer.empty())
            SendTo(answer, from);
        return;
    }
    switch (header.command) {
    case kLoginRequest:
        HandleLogin(data, length, from);
        break;
    case kLoginKeepAlive: {
        std::unique_lock lock(m_mutex);
        auto session = m_sessions.find(sessionId);
        // A keep-alive for an ended or unknown session stays unanswered, which is how a client
        // notices that its login is gone.
        if (session == m_sessions.end())
            break;
        // Later notices follow the client if its address or port has changed.
        session->second.address = from;
        lock.unlock();
        SendTo(BuildLoginPacket(kLoginKeepAlive, sessionId.c_str(), header.sequence), from);
        break;
    }
    case kLoginLogout: {
        std::lock_guard lock(m_mutex);
        m_sessions.erase(sessionId);
        break;
    }
    default:
        break; // notice answers and client data are only recorded
    }
}

// The steering decides first: a refusal beats a redirect, and a redirect beats the fleet check, so
// neither looks at the user's password. A request that does not parse gets no answer.
void CSimLoginService::HandleLogin(const uint8_t* data, size_t length, const sockaddr_in& from)
{
    _IDNPacketHeader header;
    LoginRequestFields fields;
    if (!ParseLoginRequest(data, length, &header, &fields))
        return;
    LoginReply reply;
    std::unique_lock lock(m_mutex);
    if (m_refusal >= 0) {
        reply.result = static_cast<uint8_t>(m_refusal);
    } else if (!m_redirectAddress.empty()) {
        reply.result = kLoginResultRedirect;
        // This id is not put into m_sessions: the redirected client has no login here, and a
        // keep-alive with it goes unanswered.
        reply.sessionId = NewSessionId();
        reply.redirectAddress = m_redirectAddress;
        reply.redirectPort = static_cast<uint16_t>(m_redirectPort);
    } else {
        const SimUser* user = m_fleet.FindUser(fields.company, fields.user);
        const std::string expected = user ? ExpectedDigest(fields.company, fields.user) : std::string();
        // Tested before the digest, because an unknown user's expected digest is empty and an
        // empty password field would otherwise match it.
        if (!user) {
            reply.result = kResultUnknownUser;
        } else if (fields.password != expected) {
            reply.result = kResultWrongPassword;
        } else {
            reply.result = kLoginResultOk;
            reply.sessionId = NewSessionId();
            // Keyed by id, so the same user logging in twice holds two sessions, and each gets its
            // own notices.
            m_sessions[reply.sessionId] = {fields.company, fields.user, from};
            m_lastCompany = fields.company;
            m_lastUser = fields.user;
        }
    }
    lock.unlock();
    SendTo(BuildLoginReply(header.sequence, reply), from);
}

// A digest set by a password change wins over the fleet's password. Otherwise the password is
// converted to the ANSI code page before hashing, so non-ASCII passwords depend on that
// conversion. A user without a password expects an empty field.
std::string CSimLoginService::ExpectedDigest(const std::string& company, const std::string& user) const
{
    const auto changed = m_changedDigests.find(company + "/" + user);
    if (changed != m_changedDigests.end())
        return changed->second;
    const SimUser* found = m_fleet.FindUser(company, user);
    return found && !found->password.empty() ? Md5HexText(Utf8ToAnsi(found->password)) : std::string();
}

// The body starts with two 256-byte digest fields, the old one at offset 0 and the new one at 256,
// so at least 512 bytes must follow the header. The session, not the body, says whose password
// changes.
std::vector<uint8_t> CSimLoginService::HandlePasswordChange(const std::string& sessionId, const uint8_t* data,
                                                            size_t length)
{
    constexpr size_t kDigestField = 256;
    _IDNPacketHeader header;
    if (!ReadPacketHeader(data, length, &header) || length < kPacketHeaderBytes + 2 * kDigestField)
        return {};
    const char* body = reinterpret_cast<const char*>(data + kPacketHeaderBytes);
    const std::string oldDigest(body, strnlen(body, kDigestField));
    const std::string newDigest(body + kDigestField, strnlen(body + kDigestField, kDigestField));
    uint8_t result;
    {
        std::lock_guard lock(m_mutex);
        const auto session = m_sessions.find(sessionId);
        if (session == m_sessions.end())
            return {};
        const std::string key = session->second.company + "/" + session->second.user;
        if (oldDigest != ExpectedDigest(session->second.company, session->second.user)) {
            result = kResultWrongOldPassword;
        } else {
            // Kept in memory only; the fleet itself is not altered, and sessions already open stay
            // logged in.
            m_changedDigests[key] = newDigest;
            result = 0;
        }
    }
    const std::vector<uint8_t> answer(kPasswordAnswerBytes, 0);
    // The answer's command is the request's plus one: 9 is answered with 10, under the same
    // sequence.
    std::vector<uint8_t> packet = BuildPacket(header.mainType, static_cast<uint16_t>(header.command + 1), nullptr,
                                              header.sequence, 0, answer.data(), answer.size());
    packet[45] = result; // the result byte
    return packet;
}

void CSimLoginService::SetRedirect(const std::string& address, int port)
{
    // Address and port change under one lock, so a login never gets the new address with the old
    // port.
    std::lock_guard lock(m_mutex);
    m_redirectAddress = address;
    m_redirectPort = port;
}

void CSimLoginService::ClearRedirect()
{
    SetRedirect(std::string(), 0);
}

void CSimLoginService::SetRefusal(int resultByte)
{
    std::lock_guard lock(m_mutex);
    // HandleLogin sends only the low byte, so values must stay within 0 to 255; any negative value
    // means no refusal.
    m_refusal = resultByte;
}

void CSimLoginService::SetSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

int CSimLoginService::DropLink()
{
    std::map<std::string, Session> sessions;
    uint16_t sequence;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the table before anything is sent, so a keep-alive arriving meanwhile
        // already finds no session. Sending happens outside the lock.
        sessions.swap(m_sessions);
        sequence = ++m_sequence;
    }
    for (const auto& [id, session] : sessions)
        SendTo(BuildLoginPacket(kLoginServerEnded, id.c_str(), sequence), session.address);
    return static_cast<int>(sessions.size());
}

int CSimLoginService::SendNotice(uint16_t command, const std::vector<uint8_t>& body)
{
    std::map<std::string, Session> sessions;
    uint16_t sequence;
    {
        std::lock_guard lock(m_mutex);
        sessions = m_sessions;
        // One sequence number serves all sessions of a call; it wraps to 0 after 65535.
        sequence = ++m_sequence;
    }
    for (const auto& [id, session] : sessions)
        SendTo(BuildLoginPacket(command, id.c_str(), sequence, body.data(), body.size()), session.address);
    // Counts the sessions addressed, not the sends that succeeded.
    return static_cast<int>(sessions.size());
}

int CSimLoginService::SendNoticeFromStranger(uint16_t command)
{
    std::map<std::string, Session> sessions;
    {
        std::lock_guard lock(m_mutex);
        sessions = m_sessions;
    }
    SOCKET stranger = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (stranger == INVALID_SOCKET)
        return 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one: the sender differs from the server in
    // address.
    local.sin_addr.s_addr = htonl(0x7F000002); // 127.0.0.2
    int sent = 0;
    if (bind(stranger, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0) {
        for (const auto& [id, session] : sessions) {
            const std::vector<uint8_t> packet = BuildLoginPacket(command, id.c_str(), 1);
            // Unlike SendNotice, only successful sends count, and the shared sequence is left
            // alone.
            sent += SendToAddr(stranger, packet.data(), packet.size(), session.address, 100) > 0;
        }
    }
    close(stranger);
    return sent;
}

std::vector<SimDatagram> CSimLoginService::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

size_t CSimLoginService::CountCommand(uint16_t command) const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const SimDatagram& d : m_log)
        count += d.mainType == kMainLogin && d.command == command;
    return count;
}

bool CSimLoginService::WaitForCommand(uint16_t command, size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Counts everything logged since the last ClearReceived, not just new arrivals: with two
    // keep-alives already there, waiting for one more takes count 3. If enough are there it
    // returns at once, and after the timeout it returns false.
    return m_received.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t n = 0;
        for (const SimDatagram& d : m_log)
            n += d.mainType == kMainLogin && d.command == command;
        return n >= count;
    });
}

std::pair<std::string, std::string> CSimLoginService::LastUser() const
{
    std::lock_guard lock(m_mutex);
    return {m_lastCompany, m_lastUser};
}

size_t CSimLoginService::SessionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

void CSimLoginService::ClearReceived()
{
    std::lock_guard lock(m_mutex);
    // Restarts the counts of CountCommand and WaitForCommand; sessions and the last user stay.
    m_log.clear();
}

void CSimLoginService::SetOtherHandler(OtherHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_other = std::move(handler);
}
