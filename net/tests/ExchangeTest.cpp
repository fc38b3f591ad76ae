// Reply checks, the exchanges over real sockets and host resolution.
#include "base/CManualEvent.h"
#include "net/CWakeableThread.h"
#include "net/NetExchange.h"
#include "protocol/ConfigPackets.h"
#include "protocol/ReplyCheck.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Uses main type 2 and patches the result byte at offset 45 after BuildPacket has run. With the
// default of 0 the packet reads as a success; UdpReplyCheck passes 17 to see that very byte come
// back.
std::vector<uint8_t> Reply(uint16_t command, const std::string& body, uint8_t result = 0)
{
    std::vector<uint8_t> packet = BuildPacket(2, command, "s", 0, 0, body.data(), body.size());
    packet[45] = result;
    return packet;
}

// Overwrites the four bytes at offset 4 in host byte order and leaves the vector's size alone, so
// a header can announce a length that differs from the bytes present.
void SetTotalLength(std::vector<uint8_t>& packet, uint32_t length)
{
    memcpy(&packet[4], &length, 4);
}

TEST(ReplyAssembler, Cases)
{
    const auto good = Reply(14, "0123456789");
    auto shortLength = Reply(14, "abc");
    // One below the 52 bytes of the header alone, though 55 bytes are really there.
    SetTotalLength(shortLength, 51);
    auto hugeLength = Reply(14, "abc");
    // Close to the top of 32 bits: adding as little as 16 to it wraps to 0, so a check that adds
    // before comparing would let it through.
    SetTotalLength(hugeLength, 0xFFFFFFF0u);
    // The header still announces 62 bytes (52 + 10) while the chunk holds 63.
    auto withSurplus = good;
    withSurplus.push_back('!');
    const struct {
        const char* name;
        std::vector<std::vector<uint8_t>> chunks;
        ReplyState expected;
    } cases[] = {
        {"whole reply in one chunk", {good}, ReplyState::Complete},
        {"header split in two",
         {{good.begin(), good.begin() + 20}, {good.begin() + 20, good.end()}},
         ReplyState::Complete},
        {"body still missing", {{good.begin(), good.end() - 1}}, ReplyState::NeedMore},
        {"wrong reply command", {Reply(12, "0123456789")}, ReplyState::Failed},
        {"totalLength below 52", {shortLength}, ReplyState::Failed},
        {"totalLength above the limit", {hugeLength}, ReplyState::Failed},
        {"surplus bytes in the chunk", {withSurplus}, ReplyState::Failed},
        {"surplus bytes in a later chunk", {good, {'!'}}, ReplyState::Failed},
    };
    for (const auto& c : cases) {
        CReplyAssembler assembler(14);
        // The result of each Feed is ignored because the state after the last chunk counts. In the
        // last case the first chunk completes the reply and the single byte after it must still
        // turn the state to Failed.
        for (const auto& chunk : c.chunks)
            assembler.Feed(chunk.data(), chunk.size());
        EXPECT_EQ(c.expected, assembler.State()) << c.name;
        // Taken in every state: with nine of ten body bytes received, or after a failure, the
        // partial body must not be handed out.
        const std::vector<uint8_t> body = assembler.TakeBody();
        if (c.expected == ReplyState::Complete)
            EXPECT_EQ("0123456789", std::string(body.begin(), body.end())) << c.name;
        else
            EXPECT_TRUE(body.empty()) << c.name;
    }
}

// The device list of the largest control room (100,000 vehicles and more)
// passes its bound, which is still a bound; every other reply keeps 64 MiB.
TEST(ReplyAssembler, DeviceListBoundHoldsALargeFleetAndNoMore)
{
    // Makes a bare 52-byte header that announces a body of the given size. The assembler has to
    // judge by the announced length alone, so replies of many megabytes are tested without
    // building them.
    const auto announcing = [](size_t bodyBytes) {
        auto header = Reply(2, "");
        SetTotalLength(header, static_cast<uint32_t>(52 + bodyBytes));
        return header;
    };
    const size_t fleet100k = 8 + 2000 * kDeviceGroupBytes + 100000 * kDeviceInfoBytes;
    // The exact limit of the device list: this size is still accepted and one byte more fails. A
    // change to the record sizes or to the group limit moves both sides of the test together.
    const size_t fleet200k = 8 + size_t{kMaxFleetGroups} * kDeviceGroupBytes + 200000 * kDeviceInfoBytes;
    const struct {
        const char* name;
        size_t limit, bodyBytes;
        ReplyState expected;
    } cases[] = {
        {"100,000 devices within the device-list bound", MaxConfigReplyBytes(ConfigKind::DevList), fleet100k,
         ReplyState::NeedMore},
        {"200,000 devices and 50,000 groups", MaxConfigReplyBytes(ConfigKind::DevList), fleet200k,
         ReplyState::NeedMore},
        {"a byte more", MaxConfigReplyBytes(ConfigKind::DevList), fleet200k + 1, ReplyState::Failed},
        {"100,000 devices against the general bound", kMaxReplyBodyBytes, fleet100k, ReplyState::Failed},
        {"last status of 200,000 devices", MaxConfigReplyBytes(ConfigKind::LastStatusInfo),
         16 + 200000 * kLastStatusInfoBytes, ReplyState::NeedMore},
        {"map marks keep the general bound", MaxConfigReplyBytes(ConfigKind::MapTab), kMaxReplyBodyBytes + 1,
         ReplyState::Failed},
    };
    for (const auto& c : cases) {
        CReplyAssembler assembler(2, c.limit);
        const auto header = announcing(c.bodyBytes);
        EXPECT_EQ(c.expected, assembler.Feed(header.data(), header.size())) << c.name;
        // Every failure in this table comes from the size, so TooLarge must be set for exactly the
        // failed rows.
        EXPECT_EQ(c.expected == ReplyState::Failed, assembler.TooLarge()) << c.name;
    }
}

TEST(UdpReplyCheck, ValidatesBeforeCopying)
{
    // A value that no reply here carries, so a check that left the result unwritten would not pass
    // for the expected 17.
    uint8_t result = 0xEE;
    std::vector<uint8_t> body;
    const auto good = Reply(2, "xyz", 17);
    EXPECT_TRUE(CheckUdpReply(good.data(), good.size(), 2, &result, &body));
    EXPECT_EQ(17, result);
    EXPECT_EQ("xyz", std::string(body.begin(), body.end()));

    auto lying = good;
    SetTotalLength(lying, 4000); // claims more than arrived
    // Empties the \"xyz\" of the good reply, so that a body found after the refused one could only
    // have been copied from it.
    body.clear();
    EXPECT_FALSE(CheckUdpReply(lying.data(), lying.size(), 2, &result, &body));
    EXPECT_TRUE(body.empty());
    // Thirty bytes end inside the 52-byte header, so the reply must be refused before the fields
    // beyond them are read.
    EXPECT_FALSE(CheckUdpReply(good.data(), 30, 2, &result, &body));
    EXPECT_FALSE(CheckUdpReply(good.data(), good.size(), 4, &result, &body));
}

// A peer on the other end of a socket pair that reads one request and
// writes the given bytes.
class PeerThread {
public:
    // The thread owns its copy of the answer, so the caller may pass a temporary. It starts within
    // the initialiser and uses the descriptor until it ends, which must therefore stay open until
    // the destructor has joined it.
    PeerThread(int fd, std::vector<uint8_t> answer)
        : m_thread([fd, answer = std::move(answer)] {
              uint8_t request[2048];
              WaitSocket(fd, false, 5000);
              // One read is enough because the tests that use this peer set no request body; a
              // larger request would need a loop like the one in the next test.
              RecvRaw(fd, request, sizeof(request));
              if (!answer.empty())
                  SendAll(fd, answer.data(), answer.size(), 5000);
          })
    {
    }
    ~PeerThread() { m_thread.join(); }

private:
    std::thread m_thread;
};

TEST(TcpExchange, ReceivesAReplyInPieces)
{
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    std::string big(5000, 'b');
    ExchangeReply reply;
    {
        // The inner block ends before the descriptors are closed, so the peer's destructor has
        // joined its thread by then.
        PeerThread peer(fds[1], Reply(36, big, 0));
        ExchangeRequest request;
        request.mainType = 2;
        request.command = 35;
        request.replyCommand = 36;
        EXPECT_EQ(0, TcpExchange(fds[0], request, &reply, 1000, 2000));
    }
    EXPECT_EQ(big, std::string(reply.body.begin(), reply.body.end()));
    close(fds[0]);
    close(fds[1]);
}

// Requests of every size leave as the one packet BuildPacket makes (a large
// body is sent behind its header, not copied into one packet); a reply
// handed in again gives its memory to the next body, which holds exactly
// the new reply.
TEST(TcpExchange, SendsEveryRequestWholeAndAReusedReplyHoldsOnlyTheNewBody)
{
    // The order of the rows matters, since one reply object serves them all: \"second\" follows a
    // longer text and \"x\" follows 70,000 bytes, so bytes left over from an earlier body would
    // show.
    const struct {
        const char* name;
        size_t requestBytes;
        std::string replyBody;
    } cases[] = {
        {"no body", 0, "first reply, the longest of all"},
        {"a small body", 100, "second"},
        {"64 KB, one packet", 64 * 1024, ""},
        {"above 64 KB, header apart", 64 * 1024 + 1, "fourth"},
        {"300 KB", 300 * 1024, std::string(70000, 'r')},
        {"300 KB again, a short reply", 300 * 1024, "x"},
    };
    ExchangeReply reply; // handed to every exchange
    for (const auto& c : cases) {
        std::vector<uint8_t> body(c.requestBytes);
        // Neighbouring bytes differ by 7 modulo 256 and the start depends on the size, so lost or
        // shifted bytes show up. With 100 bytes, body[0] is 100, body[1] is 107 and body[23] is
        // 261 - 256 = 5.
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<uint8_t>(i * 7 + c.requestBytes);
        const std::vector<uint8_t> expected = BuildPacket(2, 35, "sess", 9, 1, body.data(), body.size());
        int fds[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
        std::vector<uint8_t> received;
        // Reads while the exchange is still sending: 300 KB need not fit the socket buffers, and
        // without a reader the send could wait until it times out.
        std::thread peer([&] {
            uint8_t piece[65536];
            // Counts bytes instead of waiting for the end of the stream, as the client keeps its
            // side open for the reply.
            while (received.size() < expected.size()) {
                const int n = RecvWait(fds[1], piece, sizeof(piece), 5000);
                // A time-out, a closed peer or an error ends the reading, so a short request fails
                // the comparison below instead of hanging the test.
                if (n <= 0)
                    break;
                received.insert(received.end(), piece, piece + n);
            }
            const std::vector<uint8_t> answer = Reply(36, c.replyBody);
            SendAll(fds[1], answer.data(), answer.size(), 5000);
        });
        ExchangeRequest request;
        request.mainType = 2;
        request.command = 35;
        request.replyCommand = 36;
        request.sessionId = "sess";
        request.sequence = 9;
        request.extra = 1;
        request.body = body.data();
        request.bodyLength = body.size();
        EXPECT_EQ(0, TcpExchange(fds[0], request, &reply, 2000, 5000)) << c.name;
        // The peer fills the received vector without a lock; only the join makes it readable here.
        peer.join();
        // Compared inside EXPECT_TRUE, so a mismatch prints two sizes and not hundreds of
        // kilobytes.
        EXPECT_TRUE(received == expected) << c.name << ": " << received.size() << " of " << expected.size();
        EXPECT_EQ(c.replyBody, std::string(reply.body.begin(), reply.body.end())) << c.name;
        EXPECT_EQ(ExchangeFault::None, reply.fault) << c.name;
        close(fds[0]);
        close(fds[1]);
    }
}

TEST(TcpExchange, FailsCleanly)
{
    auto tooShort = Reply(36, "abc");
    SetTotalLength(tooShort, 20);
    auto surplus = Reply(36, "abc");
    surplus.insert(surplus.end(), {'x', 'y'});
    auto tooLarge = Reply(36, "abc");
    // One byte above the limit, with only three body bytes really sent: the fault has to come from
    // the announced length.
    SetTotalLength(tooLarge, 52 + kMaxReplyBodyBytes + 1);
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        ExchangeFault fault;
    } cases[] = {
        {"peer closes before the header", {6, 2, 36}, ExchangeFault::Link},
        {"totalLength below 52", tooShort, ExchangeFault::BadReply},
        {"surplus bytes", surplus, ExchangeFault::BadReply},
        {"wrong command", Reply(38, "abc"), ExchangeFault::BadReply},
        {"announced above the limit", tooLarge, ExchangeFault::TooLarge},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
        ExchangeReply reply;
        int rc;
        {
            PeerThread peer(fds[1], c.answer);
            ExchangeRequest request;
            request.command = 35;
            request.replyCommand = 36;
            rc = TcpExchange(fds[0], request, &reply, 1000, 300);
            // Runs after the exchange has returned, so it sees no end of stream: with the
            // three-byte answer it gives up waiting for the rest and reports Link.
            shutdown(fds[1], SHUT_WR);
        }
        EXPECT_EQ(1, rc) << c.name;
        // Some answers did bring \"abc\", yet a failed exchange must not pass on any of it.
        EXPECT_TRUE(reply.body.empty()) << c.name;
        EXPECT_EQ(c.fault, reply.fault) << c.name;
        close(fds[0]);
        close(fds[1]);
    }
}

TEST(UdpExchange, SendsAndChecksOneDatagram)
{
    SOCKET server, client;
    ASSERT_EQ(0, CreateUdpSocket(&server));
    ASSERT_EQ(0, CreateUdpSocket(&client));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one and LocalPort reads it
    // back. Fixed ports could clash between parallel test runs.
    ASSERT_EQ(0, bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    const int port = LocalPort(server);
    std::thread peer([server] {
        uint8_t datagram[1460];
        sockaddr_in from{};
        const int n = RecvFromWait(server, datagram, sizeof(datagram), &from, 5000);
        // The size test comes first: it keeps a result of 0 or -1 from being cast to size_t and
        // ensures a whole header before the packet is examined.
        if (n >= 52 && IsValidPacket(datagram, static_cast<size_t>(n))) {
            const auto answer = Reply(2, "data-server", 0);
            SendToAddr(server, answer.data(), answer.size(), from, 1000);
        }
    });
    ExchangeRequest request;
    request.mainType = 3;
    request.command = 1;
    request.replyCommand = 2;
    ExchangeReply reply;
    EXPECT_EQ(0, UdpExchange(client, request, &reply, "127.0.0.1", port, 5000));
    // The thread still uses the server socket until it ends, so the join has to come before
    // CloseSocket.
    peer.join();
    EXPECT_EQ("data-server", std::string(reply.body.begin(), reply.body.end()));
    CloseSocket(server);
    CloseSocket(client);
}

TEST(UdpExchange, DatagramsFromOtherSendersAreSkipped)
{
    SOCKET server, client, stranger;
    ASSERT_EQ(0, CreateUdpSocket(&server));
    ASSERT_EQ(0, CreateUdpSocket(&client));
    ASSERT_EQ(0, CreateUdpSocket(&stranger));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // The port in the structure is still 0, so the stranger gets a port of its own as well as
    // another loopback address.
    address.sin_addr.s_addr = htonl(0x7F000002); // 127.0.0.2
    ASSERT_EQ(0, bind(stranger, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    const int port = LocalPort(server);
    std::thread peer([server, stranger] {
        uint8_t datagram[1460];
        sockaddr_in from{};
        if (RecvFromWait(server, datagram, sizeof(datagram), &from, 5000) < 52)
            return;
        // A stranger answers first, with the right command.
        const auto forged = Reply(2, "elsewhere", 0);
        // Goes to the address the request came from, so it reaches the very socket on which the
        // client waits.
        SendToAddr(stranger, forged.data(), forged.size(), from, 1000);
        // Gives the forged datagram time to be taken first, so the client must drop it and go on
        // waiting within the same exchange.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto answer = Reply(2, "data-server", 0);
        SendToAddr(server, answer.data(), answer.size(), from, 1000);
    });
    ExchangeRequest request;
    request.mainType = 3;
    request.command = 1;
    request.replyCommand = 2;
    ExchangeReply reply;
    EXPECT_EQ(0, UdpExchange(client, request, &reply, "127.0.0.1", port, 5000));
    peer.join();
    EXPECT_EQ("data-server", std::string(reply.body.begin(), reply.body.end()));
    for (SOCKET s : {server, client, stranger})
        CloseSocket(s);
}

// Always fails, so ResolveHostWith has to fall back on the dotted quad and the test needs no name
// service.
bool LookupKnowsNothing(const char*, in_addr*)
{
    return false;
}

TEST(ResolveHost, DottedQuadFallback)
{
    const struct {
        const char* text;
        int rc;
        const char* address;
    } cases[] = {
        {"10.20.30.40", 0, "10.20.30.40"},
        {"010.020.030.040", 0, "10.20.30.40"}, // 15 characters, read as decimal
        {"0010.0020.0030.04", 1, ""},          // 17 characters: not read
        {"10.20.30.256", 1, ""},               // a part above 255
        {"10.20.-1.4", 1, ""},
        {"0.0.0.0", 1, ""},
        {"no.such.host", 1, ""},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        in_addr address{};
        EXPECT_EQ(c.rc, ResolveHostWith(c.text, LookupKnowsNothing, &address)) << c.text;
        if (c.rc == 0) {
            char text[32];
            inet_ntop(AF_INET, &address, text, sizeof(text));
            EXPECT_STREQ(c.address, text) << c.text;
        }
    }
}

} // namespace

// The one stop sequence of the socket workers: Stop wakes a worker blocked
// in a long socket wait at once and joins it; RequestStop, called by the
// worker itself (a callback on it), asks without joining, and the later
// Stop joins. A restart starts with the pipe drained.
TEST(CWakeableThread, StopWakesABlockedWaitAndAWorkerCanAskForItself)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    CWakeableThread worker;
    std::atomic<int> woken{0};
    CManualEvent waiting;
    auto blockedWait = [&] {
        while (!worker.WaitStopEvent(0)) {
            // Set just before the wait begins. A Stop that falls between the two is not lost,
            // since the woken pipe stays readable and the wait then returns at once.
            waiting.Set();
            if (WaitSocketOrWake(pair[0], false, worker.WakeFd(), 60000) == WaitResult::Woken)
                ++woken;
        }
        return 0u;
    };
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(worker.Start(blockedWait), 0);
    EXPECT_EQ(worker.Start(blockedWait), 1); // one worker at a time
    ASSERT_TRUE(waiting.Wait(60000));
    EXPECT_EQ(worker.Stop(), 0);
    // Half the 60 s of the blocked wait, so a worker that ended by time-out and not by the wake
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Exactly one wake: the stop must already be visible to WaitStopEvent when the wait returns,
    // or the loop would go round again and count more.
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.Stop(), 1);

    ASSERT_EQ(worker.Start([&] {
        worker.RequestStop();
        return 0u;
    }),
              0);
    // Waits until the worker has ended by itself, so that the Stop below meets a finished thread
    // and not a running one.
    while (worker.IsRunning())
        std::this_thread::yield();
    EXPECT_EQ(worker.Stop(), 1); // ended by itself; joined here
    ASSERT_EQ(worker.Start([&] {
        // The stop's wake was drained by the start: a short wait times out.
        return WaitSocketOrWake(pair[0], false, worker.WakeFd(), 10) == WaitResult::Timeout ? 0u : 1u;
    }),
              0);
    worker.Stop();
    close(pair[0]);
    close(pair[1]);
}
