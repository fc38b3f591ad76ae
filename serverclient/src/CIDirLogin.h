// The process-wide login to the directory server.
//
// One UDP channel with its own thread: it logs in (following redirects),
// sends a keep-alive every 5 s, takes 60 s without any datagram from the
// server as a lost link, tries a new login every 30 s while not logged in,
// answers the server's notices, reports the login status through the
// status callback and sends the logout twice when it ends while logged in.
// Every other session takes the server address, port and session id of
// the current login from here, as a copy (CurrentLoginServer).
//
// Threads: the exports call Login, Logout and the setters from any
// thread; Login and Logout are serialised. The status, data and
// device-change callbacks run on the login thread, without this object's
// lock. A callback may call Logout: the thread then ends after it returns.
// Timing compares GetTickCount() values; the thread waits only in short
// real intervals (socket polls with the wake pipe), so a test moves the
// clock with CFakeClock.
//
// Only the server is heard: datagrams from any other address or port are
// dropped and counted. They neither keep the link alive nor count among
// the datagrams a login attempt reads, nor cut its wait short. The socket
// gets a large receive buffer and is drained each time it is readable.
#pragma once

#include "base/WinTypes.h"
#include "net/CWakeableThread.h"
#include "net/NetSocket.h"
#include "serverclient/include/VaderId.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The intervals of the login thread. The periods are measured on the
// injectable clock; the waits are real.
struct LoginTimings {
    DWORD keepAliveMs = 5000; // keep-alive period while logged in
    DWORD silenceMs = 60000;  // no datagram for this long: link lost
    DWORD reloginMs = 30000;  // new attempt after a failed one
    DWORD sendWaitMs = 5000;  // writability wait of a login request
    DWORD replyWaitMs = 5000; // real wait for each datagram of a login reply
    DWORD pollMs = 1000;      // real wait for a datagram while logged in
    int maxRedirects = 4;     // redirect hops within one attempt
};

// What the other sessions need of the current login.
struct LoginServerInfo {
    std::string address; // where the last login succeeded
    int port = 0;
    std::string sessionId; // empty until the first login
    bool loggedIn = false;
    uint8_t linkAddrType = 0;
};

// Login status codes of the status callback.
enum LoginStatus : int {
    kLoginStatusOk = 0,
    kLoginStatusNoAnswer = 1,
    kLoginStatusLinkLost = 2,
    kLoginStatusResult1 = 3,
    kLoginStatusResult2 = 4,
    kLoginStatusResult4 = 6,
    kLoginStatusNotice7 = 7,
    kLoginStatusNotice11 = 8,
    kLoginStatusResult6 = 9,
    kLoginStatusResult9 = 10,
};

// The status a login reply's result byte gives (other than 0 and 8).
int LoginStatusOfResult(uint8_t resultByte);

class CIDirLogin {
public:
    // The one login object, created on first use.
    static CIDirLogin* Get();
    // Logs out and deletes it (the library's uninitialisation).
    static void Release();
    // At unload: asks a running login thread to end, waits for nothing.
    static void SignalStopForUnload();

    CIDirLogin();
    virtual ~CIDirLogin();
    CIDirLogin(const CIDirLogin&) = delete;
    CIDirLogin& operator=(const CIDirLogin&) = delete;

    // Stops a running login, stores the login values, creates the socket
    // and starts the thread. 1 when no socket could be made.
    int Login(const char* address, int port, const char* company, const char* user, const char* password,
              bool noRelogin, bool passwordIsDigest);
    // Stops the thread (flag, wake, join) and closes the socket. 0.
    int Logout();

    void SetLinkAddrType(uint8_t type);
    // 0 with the right access text, else 1 and nothing changes.
    int SetRealServer(const char* address, int port, const char* access);
    void SetStatusCallback(void* user, LoginMsgCallback function);
    void SetDataCallback(void* user, LoginDataCallback function);
    // One datagram of main type 1 to the current server; 0 when sent.
    int SendLoginData(int command, const void* body, int length);

    LoginServerInfo GetServerInfo() const;
    bool IsThreadRunning() const { return m_worker.IsRunning(); }
    // Datagrams dropped because another host (or port) than the server's
    // sent them.
    uint64_t StrangerDropCount() const { return m_strangerDrops.load(); }
    // Tests shorten the real waits; set before Login.
    void SetTimings(const LoginTimings& timings);

private:
    uint32_t ThreadMain();
    void RunLoggedInPass(DWORD& lastKeepAlive, DWORD& lastReceive);
    int Attempt();
    bool SendRequest(const sockaddr_in& server, const std::string& sessionId);
    bool ReadReply(struct LoginReply* reply, const sockaddr_in& from);
    // One datagram from the server within waitMs of real time; datagrams
    // of other senders are dropped on the way. 0 on time-out or wake.
    int ReceiveFromServer(uint8_t* buffer, size_t size, const sockaddr_in& server, DWORD waitMs);
    void OnLoggedIn(const std::string& address, int port, const std::string& sessionId);
    // False when the datagram is not the server's (dropped and counted).
    bool HandleDatagram(const uint8_t* data, size_t length, const sockaddr_in& from);
    void NoteStranger(const sockaddr_in& from);
    void LogStrangerDrops();
    void Answer(const uint8_t* notice, uint16_t command, const sockaddr_in& to);
    // A header-only datagram to the current server; wakeFd (-1: none)
    // ends the writability wait early.
    void SendBare(uint16_t command, int wakeFd);
    void Report(int status);
    bool Stopping() const;
    uint16_t NextSequence();
    void StopThread();

    std::mutex m_controlMutex; // serialises Login, Logout and the release

    // The address and port of the server the session logged in to:
    // datagrams from anywhere else are dropped. Login thread only.
    sockaddr_in m_peer{};
    std::atomic<uint64_t> m_strangerDrops{0};
    uint64_t m_loggedDrops = 0;   // login thread only
    sockaddr_in m_lastStranger{}; // login thread only

    mutable std::mutex m_mutex; // guards the fields below
    LoginTimings m_timings;
    LoginMsgCallback m_statusFunction = nullptr;
    void* m_statusUser = nullptr;
    LoginDataCallback m_dataFunction = nullptr;
    void* m_dataUser = nullptr;
    std::string m_configAddress; // as given to Login (79 bytes)
    int m_configPort = 0;
    std::string m_address; // current server (79 bytes)
    int m_port = 0;
    std::string m_company; // 127 bytes each
    std::string m_user;
    std::string m_password; // digest text or empty
    bool m_noRelogin = false;
    std::string m_sessionId; // at most 39 bytes
    bool m_loggedIn = false;
    bool m_keepTrying = false;
    bool m_loginNow = false;
    uint16_t m_requestCounter = 0;
    uint8_t m_linkAddrType = 0;

    // Written by Login and Logout while no thread runs; read by the thread.
    SOCKET m_socket = INVALID_SOCKET;
    CWakeableThread m_worker;
    std::atomic<std::thread::id> m_workerId{}; // the login thread, while it runs
};

// A copy of the current login's server, session id and state; empty when
// no login object exists.
LoginServerInfo CurrentLoginServer();
