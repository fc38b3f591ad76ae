// The simulator's login channel: a UDP socket on loopback that answers
// login requests (checking company, user and the MD5 password against the
// fleet), keep-alives and logouts as the directory server does, and that a
// test steers: redirect, refuse with a given result byte, go silent, end a
// login (command 6) or send a notice.
//
// Every datagram received is recorded, so a test can wait for the client's
// keep-alives, logouts and notice answers.
//
// Threads: one service thread (poll on the socket and a wake pipe); every
// other member may be called from any thread.
#pragma once

#include "net/CWakeableThread.h"
#include "net/NetSocket.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CSimFleet;

struct SimDatagram {
    uint8_t mainType = 0;
    uint16_t command = 0;
    uint16_t sequence = 0;
    uint8_t extra = 0;
    std::string sessionId;
    std::vector<uint8_t> bytes; // the whole datagram
};

class CSimLoginService {
public:
    explicit CSimLoginService(const CSimFleet& fleet);
    ~CSimLoginService();
    CSimLoginService(const CSimLoginService&) = delete;
    CSimLoginService& operator=(const CSimLoginService&) = delete;

    // Binds 127.0.0.1:port (0: a free port) and starts the thread.
    bool Start(uint16_t port);
    void Stop();
    int Port() const { return m_port; }

    // Steering. A redirect answers every login with result 8 and this
    // target; a refusal answers with the given byte (-1: none).
    void SetRedirect(const std::string& address, int port);
    void ClearRedirect();
    void SetRefusal(int resultByte);
    // Silent: datagrams are recorded but nothing is answered or sent.
    void SetSilent(bool silent);
    // Sends command 6 (the server ended the login) to every logged-in
    // client and forgets them. Returns how many.
    int DropLink();
    // Sends a notice with this command and body to every logged-in client.
    int SendNotice(uint16_t command, const std::vector<uint8_t>& body = {});
    // The same datagram as SendNotice, sent from another loopback address
    // (127.0.0.2): a stranger posing as the server. Returns the sessions sent to.
    int SendNoticeFromStranger(uint16_t command);

    // Datagrams of another main type go to its handler, whose non-empty
    // answer is sent back to the sender. Set before Start.
    using DatagramHandler = std::function<std::vector<uint8_t>(const uint8_t*, size_t)>;
    void SetMainTypeHandler(uint8_t mainType, DatagramHandler handler);

    // Observation.
    std::vector<SimDatagram> Received() const;
    size_t CountCommand(uint16_t command) const;
    // True once count datagrams of this command (main type 1) arrived.
    bool WaitForCommand(uint16_t command, size_t count, int timeoutMs) const;
    size_t SessionCount() const;
    // The company and user of the last successful login (empty before one).
    std::pair<std::string, std::string> LastUser() const;
    void ClearReceived();

    // Datagrams that are not the login channel's own (device commands,
    // the password change) and have no main-type handler go to this
    // handler, on the service thread; its non-empty answer goes back to
    // the sender from the login port, as the server answers.
    using OtherHandler = std::function<std::vector<uint8_t>(const uint8_t* data, size_t length)>;
    void SetOtherHandler(OtherHandler handler);

private:
    struct Session {
        std::string company;
        std::string user;
        sockaddr_in address{};
    };

    uint32_t ThreadMain();
    void Handle(const uint8_t* data, size_t length, const sockaddr_in& from);
    void HandleLogin(const uint8_t* data, size_t length, const sockaddr_in& from);
    // The password change of a logged-in session's user: 72 when the old
    // password's digest is not the user's, else 0 and later logins of the
    // run need the new one. Empty for an unknown session or a short body.
    std::vector<uint8_t> HandlePasswordChange(const std::string& sessionId, const uint8_t* data, size_t length);
    // The digest a login of this user must carry (lock held).
    std::string ExpectedDigest(const std::string& company, const std::string& user) const;
    void SendTo(const std::vector<uint8_t>& packet, const sockaddr_in& to);
    std::string NewSessionId();

    const CSimFleet& m_fleet;
    SOCKET m_socket = INVALID_SOCKET;
    int m_port = 0;
    CWakeableThread m_worker;

    mutable std::mutex m_mutex; // guards everything below
    mutable std::condition_variable m_received;
    std::vector<SimDatagram> m_log;
    std::map<std::string, Session> m_sessions;           // by session id
    std::map<std::string, std::string> m_changedDigests; // "company/user": digest set by a password change
    std::string m_lastCompany, m_lastUser;
    std::string m_redirectAddress;
    int m_redirectPort = 0;
    int m_refusal = -1;
    bool m_silent = false;
    uint32_t m_nextSession = 1;
    uint16_t m_sequence = 0;
    OtherHandler m_other;
    std::map<uint8_t, DatagramHandler> m_handlers; // written before Start
};
