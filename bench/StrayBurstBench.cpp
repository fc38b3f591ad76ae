// The command channel under a burst of stray datagrams: 100 status reads
// in flight while a stranger on 127.0.0.2 sends 10,000 right-looking
// replies to the command socket, 100 of them before each real reply.
// Target: every command answered on its first send (no resend), the
// strays drained and dropped. Printed: datagrams drained per second, the
// strays the kernel lost (0 when the receive buffer held the burst).
#include "bench/BenchSupport.h"
#include "net/NetSocket.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/src/CIMngCmdMgr.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Plays both the real server and the stranger against the client's command manager. An iteration
// issues the commands, collects the requests on the server socket, prepares the replies, then
// sends the burst and waits for the callbacks to count the answers. The manager's running
// counters, read before and after, tell how many datagrams were taken in and how many strays were
// dropped.
constexpr int kCommands = 100;
// Keep this a multiple of kCommands: the burst sends kStrays / kCommands strays before a reply,
// and the loss is worked out from kStrays itself.
constexpr int kStrays = 10000;

SOCKET BoundUdp(uint32_t hostOrderAddress)
{
    SOCKET s = INVALID_SOCKET;
    CreateUdpSocket(&s);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    // The port is left at zero, so the kernel picks a free one; the benchmark asks for it with
    // LocalPort.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        CloseSocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

std::vector<uint8_t> ReplyTo(const uint8_t* request, size_t length)
{
    _IDNPacketHeader header;
    ReadPacketHeader(request, length, &header);
    const std::vector<uint8_t> status(380, 0x11);
    // An answer carries the request's command plus one and repeats its sequence, which ties it to
    // the waiting command.
    return BuildPacket(header.mainType, header.command + 1, nullptr, header.sequence, 0, status.data(), status.size());
}

void CountAnswer(_IDNMngCmdMsg* message, void* user)
{
    // A command that ends in an error is released but not counted, so the wait below runs to its
    // deadline and the benchmark reports it.
    if (message->errorCode == 0)
        ++*static_cast<std::atomic<int>*>(user);
    VADERID_MCReleaseMsg(message);
}

void BM_CommandsThroughStrayBurst(benchmark::State& state)
{
    const SOCKET server = BoundUdp(INADDR_LOOPBACK);
    const SOCKET stranger = BoundUdp(0x7F000002); // 127.0.0.2
    if (server == INVALID_SOCKET || stranger == INVALID_SOCKET) {
        state.SkipWithError("no loopback sockets");
        return;
    }
    // The address is set before the manager starts work, so the commands go to this socket.
    VADERID_SetRealServer("127.0.0.1", LocalPort(server), VADERID_REAL_SERVER_ACCESS);
    VADERID_MCStartWork();
    CIMngCmdMgr& manager = *CIMngCmdMgr::GetInstance();
    int64_t drained = 0, lost = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<int> answered{0};
        for (int i = 0; i < kCommands; ++i)
            VADERID_MCReadDevStatus("10001", &answered, CountAnswer);
        std::vector<std::vector<uint8_t>> replies;
        sockaddr_in client{};
        uint8_t buffer[kPacketBufferBytes];
        // Nothing is answered until all 100 requests are in, which keeps the commands in flight
        // together. Two seconds without a datagram end the wait.
        while (replies.size() < kCommands) {
            const int n = RecvFromWait(server, buffer, sizeof(buffer), &client, 2000);
            if (n <= 0)
                break;
            replies.push_back(ReplyTo(buffer, static_cast<size_t>(n)));
        }
        if (replies.size() < kCommands) {
            state.SkipWithError("requests did not arrive");
            break;
        }
        // The counters run on across iterations, so the differences from here give this burst
        // alone.
        const uint64_t strangersBefore = manager.StrangerDropCount();
        const uint64_t receivedBefore = manager.ReceivedDatagramCount();
        const auto start = std::chrono::steady_clock::now();
        // Each stray names the sequence of the reply that follows it.
        for (int i = 0; i < kCommands; ++i) {
            // Strays are byte for byte the real reply, sequence included; the sender's address is
            // what sets them apart.
            for (int k = 0; k < kStrays / kCommands; ++k)
                SendToAddr(stranger, replies[i].data(), replies[i].size(), client, 200);
            SendToAddr(server, replies[i].data(), replies[i].size(), client, 200);
        }
        const auto deadline = start + std::chrono::seconds(20);
        // The last real reply is sent behind all 10,000 strays, so its answer comes after the
        // burst. The 20 s include the sending.
        while (answered < kCommands && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        seconds += taken.count();
        state.SetIterationTime(taken.count());
        // Real replies count here too: with nothing lost, one burst gives 10,000 + 100 = 10,100
        // datagrams.
        drained += static_cast<int64_t>(manager.ReceivedDatagramCount() - receivedBefore);
        // Strays that never reached the manager's count: 9,990 drops out of 10,000 sent add 10.
        lost += kStrays - static_cast<int64_t>(manager.StrangerDropCount() - strangersBefore);
        if (answered < kCommands) {
            state.SkipWithError("commands left unanswered");
            break;
        }
    }
    state.counters["drained_per_s"] = seconds > 0 ? drained / seconds : 0;
    // Averaged over the iterations: 30 strays lost in 3 bursts are reported as 10.
    state.counters["strays_lost"] = benchmark::Counter(static_cast<double>(lost), benchmark::Counter::kAvgIterations);
    // Read before the shutdown below, while the manager is still running.
    state.counters["rcvbuf_bytes"] = manager.ReceiveBufferBytes();
    VADERID_UnInitialize();
    CloseSocket(server);
    CloseSocket(stranger);
}
BENCHMARK(BM_CommandsThroughStrayBurst)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

ZUQ_BENCHMARK_MAIN();
