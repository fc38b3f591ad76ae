// The simulator's answers beside the login: device commands on the login
// channel's UDP port, and on a TCP listener at the same port number the
// configuration downloads, the status and online polls and the
// subscriptions (platform/abonix/PROTOCOL.md), with pushed alarms, running
// data and transparent data.
//
// Steering (from tests or the control channel): a result byte for every
// command or for one kind, commands unanswered, a refusal or an
// overstated count for the downloads, a malformed poll reply.
//
// Threads: one thread for the TCP listener and one per TCP connection;
// commands are answered on the login service's thread. Every member may
// be called from any thread.
#pragma once

#include "CBaseThread.h"
#include "CSimVehicles.h"
#include "NetSocket.h"
#include "PacketHeader.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CSimDataService {
public:
    explicit CSimDataService(CSimVehicles& vehicles);
    ~CSimDataService();

    // Listens on 127.0.0.1:port over TCP and opens the UDP socket commands
    // are answered from.
    bool Start(uint16_t port);
    void Stop();

    // A command datagram that reached the login port.
    void HandleCommand(const uint8_t* data, size_t length, const sockaddr_in& from);

    // Pushes one record to every subscriber of the kind whose set holds
    // the device. Returns the subscribers reached.
    int Push(uint32_t kind, const std::string& idNo, const std::vector<uint8_t>& payload, uint32_t value = 0);
    int SubscriberCount() const;
    // Waits until count subscriptions are open.
    bool WaitForSubscribers(int count, int timeoutMs) const;

    // Steering. A result byte of -1 means: as the fleet file says.
    void SetCommandResult(int kind, int resultByte); // kind 0: every kind
    void SetCommandsSilent(bool silent);
    void SetDownloadRefusal(int resultByte);
    void SetDownloadOverstated(bool overstated);
    void SetPollMalformed(bool malformed);
    // Commands received so far (kind by sequence order).
    std::vector<int> ReceivedCommands() const;
    size_t CommandDatagrams() const;

private:
    struct Subscriber {
        SOCKET socket = INVALID_SOCKET;
        uint32_t kind = 0;
        std::set<std::string> devices;
        std::mutex writeMutex;
    };

    uint32_t ListenMain();
    void Serve(SOCKET socket);
    bool ReadPacket(SOCKET socket, _IDNPacketHeader* header, std::vector<uint8_t>* body, DWORD waitMs);
    std::vector<uint8_t> Answer(const _IDNPacketHeader& header, const std::vector<uint8_t>& body, uint8_t* result);
    void ServeSubscriber(SOCKET socket, const std::vector<uint8_t>& body);

    CSimVehicles& m_vehicles;
    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_udp = INVALID_SOCKET;
    CWakePipe m_wake;
    CBaseThread m_thread;
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_mutex; // guards everything below
    mutable std::condition_variable m_changed;
    std::list<std::thread> m_connections;
    std::set<SOCKET> m_open;
    std::vector<std::shared_ptr<Subscriber>> m_subscribers;
    std::map<int, int> m_commandResults;
    bool m_commandsSilent = false;
    int m_downloadRefusal = -1;
    bool m_downloadOverstated = false;
    bool m_pollMalformed = false;
    std::vector<int> m_received;
    size_t m_commandDatagrams = 0;
};
