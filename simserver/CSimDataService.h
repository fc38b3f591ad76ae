// The simulator's answers beside the login: device commands on the login
// channel's UDP port, and on TCP connections to the same port number (which
// CSimServer's listener hands over by their first header) the
// configuration downloads, the status and online polls and the
// subscriptions (platform/abonix/PROTOCOL.md), with pushed alarms, running
// data and transparent data.
//
// Steering (from tests or the control channel): a result byte for every
// command or for one kind, commands unanswered, a refusal, an overstated
// count or a dripped reply for the downloads, a malformed poll reply.
//
// Threads: connections are served on the listener's connection threads;
// commands are answered on the login service's thread. Every member may
// be called from any thread.
#pragma once

#include "net/NetSocket.h"
#include "protocol/PacketHeader.h"
#include "simserver/CSimDevices.h"
#include "simserver/CSimVehicles.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct SimMark;
// The 4520-byte map-mark records of the fleet file's marks.
std::vector<std::vector<uint8_t>> MakeMarkRecords(const std::vector<SimMark>& marks);
// The map marks the simulator serves a user when the fleet file names none:
// a circle, a rectangle, a polygon and a route.
std::vector<uint8_t> SimMapMarks(uint32_t* count);

class CSimDataService {
public:
    explicit CSimDataService(CSimVehicles& vehicles);
    ~CSimDataService();

    // Serves one TCP connection whose first packet header (kPacketHeaderBytes
    // bytes) has been read already; returns when the exchange or the
    // subscription ends, or when wakeFd becomes readable. The caller owns
    // and closes the socket.
    void ServeConnection(SOCKET socket, int wakeFd, const uint8_t* head);

    // A command datagram that reached the login port: the reply to send
    // back from that port, empty when none goes back.
    std::vector<uint8_t> HandleCommand(const uint8_t* data, size_t length);

    // Pushes one record to every subscriber of the kind whose set holds
    // the device. Returns the subscribers reached.
    int Push(uint32_t kind, const std::string& idNo, const std::vector<uint8_t>& payload, uint32_t value = 0);
    int SubscriberCount() const;
    // Waits until count subscriptions are open.
    bool WaitForSubscribers(int count, int timeoutMs) const;
    // The subscription kinds a test waits for (the protocol's kinds).
    static constexpr uint32_t kAnySubscription = 0;
    static constexpr uint32_t kRunningSubscription = 2;
    static constexpr uint32_t kAlarmSubscription = 3;
    // Waits until an open subscription's set holds the device; with a kind,
    // a subscription of that kind, the only one its pushes reach (a client
    // may have its running subscription's set before its alarm one's).
    bool WaitForSubscribedDevice(const std::string& idNo, int timeoutMs, uint32_t kind = kAnySubscription) const;

    // Steering. A result byte of -1 means: as the fleet file says.
    void SetCommandResult(int kind, int resultByte); // kind 0: every kind
    void SetCommandsSilent(bool silent);
    // Called with the alarm numbers and the 236-byte alarm record (zero
    // when the client sent none) of every acknowledgement command (kind 21)
    // answered with success; set before the server starts.
    using AckHandler = std::function<void(const std::vector<uint32_t>& numbers, const uint8_t* record)>;
    void SetAckHandler(AckHandler handler) { m_onAck = std::move(handler); }
    void SetDownloadRefusal(int resultByte);
    void SetDownloadOverstated(bool overstated);
    // Sends each download reply in pieces of kDripPieceBytes, one every
    // intervalMs (0: all at once), so that a client sees it arrive steadily
    // but slowly.
    void SetDownloadDrip(DWORD intervalMs);
    static constexpr size_t kDripPieceBytes = 16;
    void SetPollMalformed(bool malformed);
    // The devices' command state (kept by the server; null: none).
    void SetDevices(CSimDevices* devices) { m_devices = devices; }
    // The shield list of the logged-in user: the login's last user (key and
    // the fleet's list); a kind-15 command replaces it, answered 0.
    using UserFn = std::function<std::pair<std::string, std::vector<int32_t>>()>;
    void SetCurrentUser(UserFn user);
    std::vector<uint32_t> ShieldList() const;
    // Acknowledgements received (kind 21): identity number, type, time.
    struct AckRecord {
        std::string idNo;
        uint16_t type = 0;
        uint32_t time = 0;
    };
    std::vector<AckRecord> ReceivedAcks() const;
    // The map-mark tables, one per user ("company/user"), each starting as
    // the seed (4520-byte records; the fleet file's marks, else the four
    // shapes of SimMapMarks). An upload adds (value 0, the next mark id),
    // changes (1) or deletes (2) by mark id.
    void SetMarkSeed(std::vector<std::vector<uint8_t>> records);
    // The result byte of the next uploads (-1: answered 0) and their delay.
    void SetMarkRefusal(int resultByte);
    void SetMarkDelayMs(int ms);
    // "id name" of each mark of the current user's table.
    std::vector<std::string> MarkList() const;
    // Commands received so far (kind by sequence order).
    std::vector<int> ReceivedCommands() const;
    // The last command bodies received (kind, the bytes after the header).
    static constexpr size_t kCommandLogSize = 64;
    std::vector<std::pair<int, std::vector<uint8_t>>> CommandLog() const;
    size_t CommandDatagrams() const;
    // Camera steering received (kind 3), oldest first, the last
    // kPtzLogSize; cleared on demand.
    struct PtzRecord {
        std::string idNo;
        int32_t channel = 0, action = 0, speed = 0, value = 0;
    };
    static constexpr size_t kPtzLogSize = 1024;
    std::vector<PtzRecord> ReceivedPtz() const;
    void ClearPtz();

private:
    AckHandler m_onAck;
    struct Subscriber {
        SOCKET socket = INVALID_SOCKET;
        uint32_t kind = 0;
        std::set<std::string> devices;
        std::mutex writeMutex;
    };

    std::vector<uint32_t> ShieldListLocked() const;
    void NoteCommandLocked(int kind, const uint8_t* body, size_t length);
    bool ReadPacket(SOCKET socket, int wakeFd, _IDNPacketHeader* header, std::vector<uint8_t>* body, DWORD waitMs);
    bool ReadBody(SOCKET socket, int wakeFd, const uint8_t* head, _IDNPacketHeader* header, std::vector<uint8_t>* body,
                  DWORD waitMs);
    std::vector<uint8_t> Answer(const _IDNPacketHeader& header, const std::vector<uint8_t>& body, uint8_t* result);
    void ServeSubscriber(SOCKET socket, int wakeFd, const std::vector<uint8_t>& body);
    // The device list sent in pieces from the fleet's encoded records, each
    // piece set up in one reused buffer: no reply of the whole list is
    // built (131 MB at 100,000 devices).
    void SendDevList(SOCKET socket, int wakeFd, const _IDNPacketHeader& request);
    // False when the client went away or the wake pipe fired.
    static bool SendDripped(SOCKET socket, int wakeFd, const std::vector<uint8_t>& packet, DWORD intervalMs);

    CSimVehicles& m_vehicles;
    std::atomic<CSimDevices*> m_devices{nullptr};

    mutable std::mutex m_mutex; // guards everything below
    mutable std::condition_variable m_changed;
    std::vector<std::shared_ptr<Subscriber>> m_subscribers;
    std::map<int, int> m_commandResults;
    bool m_commandsSilent = false;
    int m_downloadRefusal = -1;
    bool m_downloadOverstated = false;
    DWORD m_downloadDripMs = 0;
    bool m_pollMalformed = false;
    std::vector<int> m_received;
    std::vector<std::pair<int, std::vector<uint8_t>>> m_commandLog;
    UserFn m_currentUser;
    std::map<std::string, std::vector<uint32_t>> m_shields; // by "company/user", once changed
    std::vector<std::vector<uint8_t>>& MarkTableLocked();
    int StoreMarksLocked(const std::vector<uint8_t>& body);
    std::vector<std::vector<uint8_t>> m_markSeed;
    std::map<std::string, std::vector<std::vector<uint8_t>>> m_markTables;
    int m_nextMarkId = 1;
    int m_markRefusal = -1;
    int m_markDelayMs = 0;
    std::vector<AckRecord> m_acks;
    std::vector<PtzRecord> m_ptz;
    size_t m_commandDatagrams = 0;
};
