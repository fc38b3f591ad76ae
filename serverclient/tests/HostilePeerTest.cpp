// The library under hostile peers, through its C interface: strangers on
// another loopback address (127.0.0.2) or port that answer commands, keep
// a dead link alive or crowd a login attempt, a burst of stray datagrams
// before a real reply, short command answers and a server that drips the
// device list.
#include "base/TickClock.h"
#include "net/NetSocket.h"
#include "protocol/ConfigPackets.h"
#include "protocol/LoginPackets.h"
#include "protocol/ReplyCheck.h"
#include "serverclient/src/CIDirLogin.h"
#include "serverclient/src/CIMngCmdMgr.h"
#include "serverclient/tests/ChannelTestSupport.h"
#include "serverclient/tests/Recorder.h"
#include "serverclient/tests/SimFleetFixture.h"
#include "serverclient/tests/UdpPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

// The code starts at -1, so an outcome that was never filled in cannot pass for 0, the code of
// success. The answer stays empty for messages other than a status read.
struct Outcome {
    int code = -1;
    std::vector<uint8_t> answer;
};

// OnMessage appends while the test thread polls, so both sides take the mutex. At hands out a copy
// because a later push_back may move the elements, and it throws when the index is not there yet.
struct Outcomes {
    std::mutex mutex;
    std::vector<Outcome> list;
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return list.size();
    }
    Outcome At(size_t i)
    {
        std::lock_guard lock(mutex);
        return list.at(i);
    }
};

// Keeps the code and, for a status read, the 380-byte answer.
void OnMessage(_IDNMngCmdMsg* message, void* user)
{
    auto* out = static_cast<Outcomes*>(user);
    Outcome outcome;
    outcome.code = message->errorCode;
    // The 380 bytes are copied whatever the error code is. A command that timed out is expected to
    // carry a zeroed answer, and the test of dropped replies compares exactly that.
    if (message->kind == 5) {
        const auto* answer = reinterpret_cast<const uint8_t*>(message->result[1]);
        outcome.answer.assign(answer, answer + 380);
    }
    {
        std::lock_guard lock(out->mutex);
        out->list.push_back(std::move(outcome));
    }
    // The release comes last, because the answer above is read through a pointer held in the
    // message.
    VADERID_MCReleaseMsg(message);
}

CIMngCmdMgr& Manager()
{
    return *CIMngCmdMgr::GetInstance();
}

class HostileCommands : public ::testing::Test {
protected:
    // The peer must be bound before its port can be named as the server, and the server must be
    // named before the command work starts. The fake clock is already in place by then, since the
    // members are constructed before SetUp runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Bound());
        VADERID_SetRecntCount(1);
        VADERID_SetRealServer("127.0.0.1", m_server.Port(), VADERID_REAL_SERVER_ACCESS);
        ASSERT_EQ(VADERID_MCStartWork(), 0);
    }
    // Shutting the library down here, while m_out and the fake clock still exist, keeps a late
    // callback from writing into a destroyed recorder. The reconnect count outlives the fixture,
    // so it is put back to 3.
    void TearDown() override
    {
        VADERID_UnInitialize();
        VADERID_SetRecntCount(3);
    }

    // Moves the fake clock in whole pass periods the manager can follow.
    void Advance(uint64_t ms)
    {
        // Time that is not a whole number of periods is rounded up: one period and 1 ms moves the
        // clock by two. The sleep is real time and longer than one receive wait, so the manager
        // gets to run at each step instead of seeing one large jump.
        for (uint64_t done = 0; done < ms; done += CIMngCmdMgr::kPassPeriodMs) {
            m_clock.Advance(CIMngCmdMgr::kPassPeriodMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(CIMngCmdMgr::kReceiveWaitMs + 100));
        }
    }
    // Sends one status command and returns the datagram as the server received it, or nothing
    // after 2 s. The check is an EXPECT because a fatal assertion needs a function returning void,
    // so callers test for an empty result themselves.
    std::vector<uint8_t> ReadStatus()
    {
        EXPECT_EQ(VADERID_MCReadDevStatus("10001", &m_out, OnMessage), 0);
        return m_server.Receive(2000);
    }

    // The clock is declared before the object that installs its address, and so is destroyed after
    // it.
    CFakeClock m_clock{1000};
    CScopedClock m_scoped{&m_clock};
    CUdpPeer m_server;
    Outcomes m_out;
};

TEST_F(HostileCommands, RepliesFromAnotherHostOrPortAreDroppedAndTheCommandTimesOut)
{
    // One stranger differs from the server in its address, the other in its port alone, so a check
    // of just one of the two would let a forged answer through.
    CUdpPeer otherHost(kStrangerAddress);
    CUdpPeer otherPort;
    ASSERT_TRUE(otherHost.Bound());
    CUdpPeer* strangers[] = {&otherHost, &otherPort};
    for (CUdpPeer* stranger : strangers) {
        // Each round issues a new command and leaves it open, which is why two outcomes are
        // expected at the end.
        const std::vector<uint8_t> request = ReadStatus();
        ASSERT_FALSE(request.empty());
        // The right-looking answer: type 2 / 12, the command's sequence, a
        // full 380-byte status, result 0.
        const uint64_t before = Manager().StrangerDropCount();
        ASSERT_TRUE(stranger->SendTo(CUdpPeer::ReplyTo(request, 0, std::vector<uint8_t>(380, 0xAB)), m_server.From()));
        // Waiting for the drop to be counted proves that the datagram was read and turned away.
        // Without it the zero outcomes below could merely mean that it had not arrived yet.
        ASSERT_TRUE(WaitUntil([&] { return Manager().StrangerDropCount() == before + 1; }));
    }
    EXPECT_EQ(m_out.Count(), 0u);
    // One period beyond the timeout gives the manager a pass that finds both commands overdue.
    Advance(CIMngCmdMgr::kTimeoutAfterMs + CIMngCmdMgr::kPassPeriodMs);
    ASSERT_TRUE(WaitUntil([&] { return m_out.Count() == 2; }));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_out.At(i).code, CIMngCmdMgr::kNoAnswer);
        EXPECT_EQ(m_out.At(i).answer, std::vector<uint8_t>(380, 0)) << "no stranger's bytes";
    }
}

TEST_F(HostileCommands, AnswerNotTheLengthOfItsRecordIsABadReply)
{
    using Send = std::function<int(Outcomes*)>;
    // The three senders share one signature, so the table can mix them. Each lambda has a type of
    // its own, which the loop uses later to tell status reads from the rest.
    const Send status = [](Outcomes* out) { return VADERID_MCReadDevStatus("10001", out, OnMessage); };
    const Send motion = [](Outcomes* out) { return VADERID_MCReadMotionParam("10001", 1, out, OnMessage, nullptr); };
    const Send text = [](Outcomes* out) { return VADERID_MCSendText("10001", "hi", out, OnMessage); };
    // Result 0 demands the exact record length: 380 bytes for a status, 44 for motion, so 379, 381
    // and 43 are bad replies. With result 52 an empty body is fine and the refusal comes through
    // as code 59. The text command keeps no answer, so its 10 stray bytes do no harm.
    const struct {
        const char* what;
        Send send;
        size_t bodyBytes;
        uint8_t result;
        int code;
    } cases[] = {
        {"status, whole", status, 380, 0, 0},
        {"status, empty", status, 0, 0, CIMngCmdMgr::kBadReply},
        {"status, 10 bytes", status, 10, 0, CIMngCmdMgr::kBadReply},
        {"status, one short", status, 379, 0, CIMngCmdMgr::kBadReply},
        {"status, one over", status, 381, 0, CIMngCmdMgr::kBadReply},
        {"status, refused without body", status, 0, 52, 59},
        {"motion, one short", motion, 43, 0, CIMngCmdMgr::kBadReply},
        {"motion, whole", motion, 44, 0, 0},
        {"text keeps no answer", text, 10, 0, 0},
    };
    for (const auto& c : cases) {
        // A recorder for each case keeps the count at one, so the outcome at index 0 belongs to
        // the request just answered.
        Outcomes out;
        ASSERT_EQ(c.send(&out), 0) << c.what;
        const std::vector<uint8_t> request = m_server.Receive(2000);
        ASSERT_FALSE(request.empty()) << c.what;
        m_server.Reply(request, c.result, std::vector<uint8_t>(c.bodyBytes, 0x5A));
        ASSERT_TRUE(WaitUntil([&] { return out.Count() == 1; })) << c.what;
        EXPECT_EQ(out.At(0).code, c.code) << c.what;
        // OnMessage keeps bytes for status reads alone, so the comparison is limited to them. Of
        // the rows above, only the whole status passes both conditions.
        if (c.send.target_type() == status.target_type() && c.bodyBytes == 380) {
            EXPECT_EQ(out.At(0).answer, std::vector<uint8_t>(380, 0x5A)) << c.what;
        }
    }
}

TEST_F(HostileCommands, ReplyAfterABurstOfTenThousandStraysIsAnswered)
{
    constexpr int kStrays = 10000;
    const std::vector<uint8_t> request = ReadStatus();
    ASSERT_FALSE(request.empty());
    CUdpPeer stranger(kStrangerAddress);
    ASSERT_TRUE(stranger.Bound());
    // Stray replies in the server's form, then the real one. At most two
    // windows are queued at a time, which the granted receive buffer
    // surely holds (a 432-byte datagram takes about 1280 bytes of it), so
    // the outcome does not hang on how this machine schedules the reader.
    const std::vector<uint8_t> stray = CUdpPeer::ReplyTo(request, 0, std::vector<uint8_t>(380, 0xEE));
    // Dividing by 5120, four times the 1280 bytes a datagram takes, lets two windows fill at most
    // half the buffer unless the floor of 32 applies. A buffer of 425984 bytes gives a window of
    // 83, and two windows take 166 * 1280 = 212480 bytes.
    const int window = std::max(32, Manager().ReceiveBufferBytes() / 5120);
    const uint64_t before = Manager().StrangerDropCount();
    for (int sent = 0; sent < kStrays; ++sent) {
        if (sent % window == 0) {
            // Before a new window starts, all but one window of the earlier strays must have been
            // dropped. With a window of 83, the check at 166 sent waits for 83 drops, then 83 more
            // go out, so at most 166 are ever queued. At 0 sent it holds at once.
            ASSERT_TRUE(WaitUntil([&] { return Manager().StrangerDropCount() - before + window >= uint64_t(sent); }));
        }
        ASSERT_TRUE(stranger.SendTo(stray, m_server.From())) << sent;
    }
    // The real reply goes out after the last stray, while up to two windows may still be queued
    // ahead of it.
    m_server.Reply(request, 0, std::vector<uint8_t>(380, 0x11));
    ASSERT_TRUE(WaitUntil([&] { return m_out.Count() == 1; }));
    EXPECT_EQ(m_out.At(0).code, 0);
    EXPECT_EQ(m_out.At(0).answer, std::vector<uint8_t>(380, 0x11));
    // Reaching exactly 10000 drops shows that no stray was lost on the way and that the real reply
    // was not counted among them.
    EXPECT_TRUE(WaitUntil([&] { return Manager().StrangerDropCount() == before + kStrays; }));
}

// True when this process may pass the system's receive-buffer limit.
bool MayForceBuffers()
{
    // Bit 12 is CAP_NET_ADMIN, the capability Linux asks for before a socket may exceed the
    // receive-buffer limit.
    constexpr int kCapNetAdmin = 12;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is seven characters long, and stoull skips the tab after it. A mask of 1000
        // in hexadecimal has just bit 12 set and gives true, a mask of 0 gives false.
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> kCapNetAdmin) & 1;
    }
    return false;
}

TEST_F(HostileCommands, ReceiveBufferIsAsLargeAsTheKernelAllows)
{
    int limit = CIMngCmdMgr::kReceiveBufferBytes;
    std::ifstream rmemMax("/proc/sys/net/core/rmem_max");
    int systemMax = 0;
    // The system limit counts only if it can be read and this process may not pass it. With a
    // limit of 212992 below the wanted size, the kernel must report at least 425984.
    if (rmemMax >> systemMax && !MayForceBuffers())
        limit = std::min(limit, systemMax);
    // Linux reports twice the size it was asked for.
    EXPECT_GE(Manager().ReceiveBufferBytes(), 2 * limit);
}

// ---- The login channel ------------------------------------------------------

class HostileLogin : public ::testing::Test {
protected:
    // The poll and the waits are short and pass in real time, while keep-alive and silence periods
    // follow the fake clock. A reply wait of 1500 ms leaves room for a burst of strangers within
    // one attempt. The timings go to the shared login object, so they are set before any login
    // starts.
    void SetUp() override
    {
        VADERID_SetRecntCount(3);
        LoginTimings timings;
        timings.pollMs = 10;
        timings.replyWaitMs = 1500;
        timings.sendWaitMs = 300;
        CIDirLogin::Get()->SetTimings(timings);
        VADERID_RegLoginMsg(&m_statuses, RecordStatus);
    }
    void TearDown() override { VADERID_UnInitialize(); }

    CFakeClock m_clock{1000000};
    CScopedClock m_scopedClock{&m_clock};
    CStatusRecorder m_statuses;
};

TEST_F(HostileLogin, StrangersKeepAlivesDoNotHideTheLossOfASilentServer)
{
    CSimServer sim{TestFleet()};
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(VADERID_LoginDirSvr("127.0.0.1", sim.LoginPort(), "zuq", "admin", "123456", 1, 0), 0);
    ASSERT_TRUE(m_statuses.WaitFor(1));
    ASSERT_EQ(m_statuses.At(0), VADERID_LOGIN_OK);
    // Silence begins after the login reply, so that reply is the last thing heard from the server,
    // and the 60 s count from it.
    sim.Login().SetSilent(true);
    // A stranger's keep-alive every 5 s; the server says nothing.
    auto strangerAfter = [&](DWORD ms) {
        const uint64_t before = CIDirLogin::Get()->StrangerDropCount();
        m_clock.Advance(ms);
        ASSERT_EQ(sim.Login().SendNoticeFromStranger(kLoginKeepAlive), 1);
        ASSERT_TRUE(WaitUntil([&] { return CIDirLogin::Get()->StrangerDropCount() > before; }));
    };
    // Eleven steps of 5000 ms and one of 4999 make 59999 ms since the server was last heard. The
    // single millisecond further down completes the 60 s, so the limit is tested from both sides.
    for (int i = 0; i < 11; ++i)
        strangerAfter(5000);
    strangerAfter(4999);
    EXPECT_FALSE(m_statuses.WaitFor(2, 100)) << "not yet 60 s";
    m_clock.Advance(1);
    ASSERT_TRUE(m_statuses.WaitFor(2));
    EXPECT_EQ(m_statuses.At(1), VADERID_LOGIN_LINK_LOST);
}

TEST_F(HostileLogin, StrangersBeforeTheReplyNeitherCountNorEndTheAttempt)
{
    CUdpPeer server;
    CUdpPeer otherHost(kStrangerAddress);
    CUdpPeer otherPort;
    ASSERT_TRUE(otherHost.Bound());
    ASSERT_EQ(VADERID_LoginDirSvr("127.0.0.1", server.Port(), "zuq", "admin", "123456", 0, 0), 0);
    const std::vector<uint8_t> request = server.Receive(2000);
    ASSERT_EQ(request.size(), 472u);
    _IDNPacketHeader header;
    // The sequence of the real request goes into the forged replies as well, so they match it in
    // everything but their sender and session id.
    ASSERT_TRUE(ReadPacketHeader(request.data(), request.size(), &header));
    LoginReply ok;
    ok.result = kLoginResultOk;
    ok.sessionId = "REAL-SESSION";
    LoginReply forged = ok;
    forged.sessionId = "FORGED";
    // Seven login replies from strangers, more than the reads of an attempt.
    const uint64_t before = CIDirLogin::Get()->StrangerDropCount();
    for (int i = 0; i < 7; ++i) {
        // Even rounds use the other host and odd rounds the other port, which gives four and three
        // forged replies.
        CUdpPeer& stranger = i % 2 ? otherPort : otherHost;
        ASSERT_TRUE(stranger.SendTo(BuildLoginReply(header.sequence, forged), server.From()));
    }
    // All seven must be dropped before the real reply leaves. Otherwise it could overtake them and
    // the test would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return CIDirLogin::Get()->StrangerDropCount() == before + 7; }));
    ASSERT_TRUE(server.SendTo(BuildLoginReply(header.sequence, ok), server.From()));
    ASSERT_TRUE(m_statuses.WaitFor(1));
    EXPECT_EQ(m_statuses.Values(), std::vector<int>{VADERID_LOGIN_OK});
    EXPECT_EQ(CIDirLogin::Get()->GetServerInfo().sessionId, "REAL-SESSION");
    // The fake clock stands still, so no keep-alive falls due during these 100 ms, and a datagram
    // here could only come from a further attempt.
    EXPECT_TRUE(server.Receive(100).empty()) << "one request: the same attempt succeeded";
}

// ---- The synchronous device list ---------------------------------------------

TEST(HostileDownload, DrippedDeviceListFailsOnceTheWholeExchangeTakesSixtySeconds)
{
    CFakeClock clock{5000};
    CScopedClock scoped{&clock};
    CSimFixture sim;
    ASSERT_TRUE(sim.Started());
    sim.Server().Data().SetDownloadDrip(20); // 16 bytes every 20 ms: steady, never silent
    std::atomic<bool> done{false};
    // The download below blocks the test thread, so another thread moves the clock. It adds 500 ms
    // for every 5 ms slept, about a hundredfold: 60 s pass in 120 steps, or some 0.6 s of real
    // time.
    std::thread mover([&] {
        while (!done) {
            clock.Advance(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto realStart = std::chrono::steady_clock::now();
    const uint64_t fakeStart = clock.SteadyMs();
    int devices = 0;
    const int rc = VADERID_DEVDownDevList(
        0, 0, &devices, [](int, const void*, void* user) { ++*static_cast<int*>(user); }, 0);
    // The time is taken before the mover stops, right after the call returns. The mover must be
    // joined before the clock it uses goes out of scope.
    const uint64_t fakeTaken = clock.SteadyMs() - fakeStart;
    done = true;
    mover.join();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(devices, 0);
    // As bytes keep arriving, a limit on silence would not trip here; only a limit on the whole
    // exchange explains a failure after 60 s. The 30 s allowed on top equal 60 steps of the mover,
    // roughly 300 ms of real time.
    EXPECT_GE(fakeTaken, 60000u);
    EXPECT_LT(fakeTaken, 90000u); // noticed soon after, even on a busy machine
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

// A login server whose device list announces more than any fleet the
// client takes (the bound of 200,000 devices, and a byte): refused at its
// header, reported as unreadable (9) at once, not asked for again.
TEST(HostileDownload, DeviceListAnnouncedAboveItsBoundIsUnreadableAfterOneAttempt)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, so the system picks a free one, and getsockname reads it back for the
    // client to use.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    std::atomic<int> connections{0};
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop) {
            // The wait is cut into 50 ms pieces so that the loop notices the stop flag even when
            // nobody connects.
            if (WaitSocket(listener, false, 50) <= 0)
                continue;
            const int peer = accept(listener, nullptr, nullptr);
            if (peer < 0)
                continue;
            ++connections;
            uint8_t request[256];
            WaitSocket(peer, false, 5000);
            RecvRaw(peer, request, sizeof(request));
            std::vector<uint8_t> header = BuildPacket(2, 2, "s", 0, 0, nullptr, 0);
            // The length at offset 4 counts the 52-byte header too, so this announces a body one
            // byte above the bound. No body follows, which means the client has to decide on the
            // header alone.
            const uint32_t total = static_cast<uint32_t>(52 + kMaxDevListReplyBytes + 1);
            memcpy(header.data() + 4, &total, 4);
            SendAll(peer, header.data(), header.size(), 5000);
            uint8_t sink[64];
            // The connection is held open until the client leaves. Closing it first would look
            // like a reply that broke off, a different failure.
            WaitSocket(peer, false, 5000); // until the client closes
            RecvRaw(peer, sink, sizeof(sink));
            close(peer);
        }
    });
    VADERID_SetRealServer("127.0.0.1", ntohs(address.sin_port), VADERID_REAL_SERVER_ACCESS);
    // The callback writes these while the test thread polls them, hence the atomics.
    std::atomic<int> records{0}, failures{0}, code{-1};
    struct Seen {
        std::atomic<int>* records;
        std::atomic<int>* failures;
        std::atomic<int>* code;
    } seen{&records, &failures, &code};
    VADERID_HANDLE handle = nullptr;
    VADERID_DEVOpenDevDown(&handle);
    VADERID_DEVRegDevDownCB(handle, &seen, [](int kind, const void* record, void* user) {
        auto* s = static_cast<Seen*>(user);
        // For kind 2 the record pointer is not an address but carries the error code itself, so it
        // is converted and not dereferenced.
        if (kind == 2) {
            *s->code = static_cast<int>(reinterpret_cast<uintptr_t>(record));
            ++*s->failures;
        } else if (kind == 0 || kind == 1) {
            ++*s->records;
        }
    });
    ASSERT_EQ(VADERID_DEVStartDevDown(handle, 2, -1), 0);
    EXPECT_TRUE(WaitUntil([&] { return failures > 0; }));
    // Closing the handle comes before the counters go out of scope, and before the join, since the
    // server thread may be waiting for the client to close.
    VADERID_DEVCloseDevDown(handle);
    stop = true;
    server.join();
    close(listener);
    VADERID_UnInitialize();
    EXPECT_EQ(code, VADERID_ERR_UNKNOWN_RESULT);
    EXPECT_EQ(records, 0);
    // A single connection shows that an unreadable list is not requested a second time.
    EXPECT_EQ(connections, 1);
}

// A login server on loopback that answers every connection with the same
// bytes (after reading the request), then waits for the client to close.
class CScriptedLoginServer {
public:
    // Listens on a port chosen by the system and names itself to the library as the real server,
    // so building one is enough to redirect later downloads. The thread starts last, once the
    // listener and the answer are ready.
    explicit CScriptedLoginServer(std::vector<uint8_t> answer) : m_answer(std::move(answer))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), size);
        listen(m_listener, 8);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        VADERID_SetRealServer("127.0.0.1", ntohs(address.sin_port), VADERID_REAL_SERVER_ACCESS);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CScriptedLoginServer()
    {
        // The join may wait for an open connection to end, so clients should be closed first. The
        // listener is closed after it because the thread uses the descriptor until then.
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    int Connections() const { return m_connections; }

private:
    void Serve()
    {
        while (!m_stop) {
            if (WaitSocket(m_listener, false, 50) <= 0)
                continue;
            const int peer = accept(m_listener, nullptr, nullptr);
            if (peer < 0)
                continue;
            ++m_connections;
            uint8_t request[256];
            WaitSocket(peer, false, 5000);
            RecvRaw(peer, request, sizeof(request));
            SendAll(peer, m_answer.data(), m_answer.size(), 5000);
            // Ending the sending side tells the client that no more bytes follow, which is what
            // makes a shortened reply visible as broken off. The receiving side stays open to
            // learn when the client closes.
            shutdown(peer, SHUT_WR);
            uint8_t sink[64];
            WaitSocket(peer, false, 5000); // until the client closes
            RecvRaw(peer, sink, sizeof(sink));
            close(peer);
        }
    }

    std::vector<uint8_t> m_answer;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// The device list is read as it arrives: a reply that breaks off, runs past
// its announced length or counts more records than it holds is reported as
// unreadable after one attempt (records it delivered are followed by the
// failure, never by the end), and the synchronous download gives 1.
TEST(HostileDownload, DeviceListThatBreaksOffRunsLongOrMiscountsIsUnreadable)
{
    // Two groups and three devices make five records, the number behind the expectations in the
    // table below.
    std::vector<uint8_t> groups(2 * kDeviceGroupBytes, 0), devices(3 * kDeviceInfoBytes, 0);
    const std::vector<uint8_t> body = BuildDevListReply(groups.data(), 2, devices.data(), 3);
    const std::vector<uint8_t> whole = BuildPacket(2, 2, "s", 0, 0, body.data(), body.size());
    // The lengths and counts inside still describe the whole list; only its last 100 bytes are
    // cut. That spoils the third device, so two groups and two devices, four records, come before
    // the failure.
    std::vector<uint8_t> broken(whole.begin(), whole.end() - 100);
    std::vector<uint8_t> surplus = whole;
    surplus.insert(surplus.end(), 64, 0);
    std::vector<uint8_t> miscounted = whole;
    // The header's length still fits three devices, so the contradiction can be found before a
    // record is handed out, and none is expected.
    miscounted[52 + 4] = 4; // four devices in a body of three
    struct Case {
        const char* name;
        std::vector<uint8_t> answer;
        int records; // delivered before the failure; -1: none or all five, as the
                     // surplus bytes come with the reply's last piece or after it
    } cases[] = {{"broken off", broken, 4}, {"surplus bytes", surplus, -1}, {"miscounted", miscounted, 0}};
    const auto delivered = [](int expected, int got) { return expected < 0 ? got == 0 || got == 5 : got == expected; };
    for (const Case& c : cases) {
        CScriptedLoginServer server(c.answer);
        std::atomic<int> records{0}, failures{0}, ends{0}, code{-1};
        struct Seen {
            std::atomic<int>*records, *failures, *ends, *code;
        } seen{&records, &failures, &ends, &code};
        VADERID_HANDLE handle = nullptr;
        VADERID_DEVOpenDevDown(&handle);
        VADERID_DEVRegDevDownCB(handle, &seen, [](int kind, const void* record, void* user) {
            auto* s = static_cast<Seen*>(user);
            // Kind 2 is the failure and kind 3 the regular end; the rest are counted as records,
            // groups and devices alike.
            if (kind == 2) {
                *s->code = static_cast<int>(reinterpret_cast<uintptr_t>(record));
                ++*s->failures;
            } else if (kind == 3) {
                ++*s->ends;
            } else {
                ++*s->records;
            }
        });
        ASSERT_EQ(VADERID_DEVStartDevDown(handle, 2, -1), 0);
        // Waiting for either ending lets a wrongly reported success fail at once in the checks
        // below instead of running out the wait.
        EXPECT_TRUE(WaitUntil([&] { return failures + ends > 0; })) << c.name;
        VADERID_DEVCloseDevDown(handle);
        EXPECT_EQ(code, VADERID_ERR_UNKNOWN_RESULT) << c.name;
        EXPECT_EQ(ends, 0) << c.name;
        EXPECT_TRUE(delivered(c.records, records)) << c.name << ": " << records;
        // This must be checked before the synchronous download, which connects to the same server
        // again.
        EXPECT_EQ(server.Connections(), 1) << c.name;

        int synchronous = 0;
        // The result is 1 even when the callback has already received records, so a caller must
        // not take those for a complete list.
        EXPECT_EQ(VADERID_DEVDownDevList(
                      0, 0, &synchronous, [](int, const void*, void* user) { ++*static_cast<int*>(user); }, 0),
                  1)
            << c.name;
        EXPECT_TRUE(delivered(c.records, synchronous)) << c.name << ": " << synchronous;
        // The library is shut down while this round's server still exists; the next round sets up
        // another on its own port.
        VADERID_UnInitialize();
    }
}

} // namespace
