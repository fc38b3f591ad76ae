/*
 * Answers packet requests on stream sockets and command datagrams, and keeps what they change.
 * ServeConnection reads one request: a subscription goes to ServeSubscriber, a plain device list
 * is streamed by SendDevList, and the rest is built by Answer. HandleCommand logs a datagram,
 * settles its result byte and returns the reply for its caller to send. Push writes to the sockets
 * that ServeSubscriber has registered. m_mutex guards the settings, logs, mark tables and
 * subscriber list, and a subscriber's writeMutex its socket and device set; where both are held,
 * m_mutex comes first.
 */
#include "simserver/CSimDataService.h"

#include "base/CodePage.h"
#include "platform/abonix/AbonixProtocol.h"
#include "protocol/ConfigPackets.h"
#include "protocol/MngCmdPackets.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "protocol/StatusPackets.h"
#include "serverclient/include/VaderId.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

namespace {
// Bounds the allocation in ReadBody, since the length is the client's word: a header that claims 4
// GB is turned away before memory is taken for it.
constexpr size_t kMaxRequestBody = 16u * 1024 * 1024;

// Picks the requests that the refusal and the drip apply to. The mark upload (main type 6, command
// 16) is not among them and has a refusal and a delay of its own.
bool IsDownloadRequest(const _IDNPacketHeader& header)
{
    return (header.mainType == 2 && header.command == 1) ||
           (header.mainType == 6 &&
            (header.command == 3 || header.command == 5 || header.command == 9 || header.command == 18));
}

// Repeats the request's main type and sequence number. With an empty body the packet is a bare
// header; a caller that sends the body separately has to correct totalLength itself.
std::vector<uint8_t> Reply(const _IDNPacketHeader& request, uint16_t command, uint8_t result,
                           const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> packet =
        BuildPacket(request.mainType, command, nullptr, request.sequence, 0, body.data(), body.size());
    packet[45] = result; // the result byte
    return packet;
}
} // namespace

CSimDataService::CSimDataService(CSimVehicles& vehicles) : m_vehicles(vehicles)
{
    // Until a fleet file names its marks, every user starts from the four
    // shapes.
    uint32_t count = 0;
    const std::vector<uint8_t> shapes = SimMapMarks(&count);
    std::vector<std::vector<uint8_t>> seed;
    // One record of 4520 bytes per mark: the four shapes start at 0, 4520, 9040 and 13560, and the
    // last ends at 18080.
    for (uint32_t i = 0; i < count; ++i)
        seed.emplace_back(shapes.begin() + i * 4520, shapes.begin() + (i + 1) * 4520);
    // The shapes carry the ids 101 to 104, which are kept, so the first uploaded mark becomes 105.
    SetMarkSeed(std::move(seed));
}

CSimDataService::~CSimDataService() = default;

bool CSimDataService::ReadBody(SOCKET socket, int wakeFd, const uint8_t* head, _IDNPacketHeader* header,
                               std::vector<uint8_t>* body, DWORD waitMs)
{
    // The lower bound on totalLength is tested before the subtraction, which would otherwise wrap
    // to a huge number for a length below the header's size.
    if (!ReadPacketHeader(head, kPacketHeaderBytes, header) || header->version != kPacketVersion ||
        header->totalLength < kPacketHeaderBytes || header->totalLength - kPacketHeaderBytes > kMaxRequestBody)
        return false;
    body->assign(header->totalLength - kPacketHeaderBytes, 0);
    size_t got = 0;
    // A stream delivers bytes in pieces of any size, so this reads on until the body is full.
    // waitMs applies to each read, not to the whole body, and an empty body passes without a read.
    while (got < body->size()) {
        const int n = RecvWait(socket, body->data() + got, body->size() - got, waitMs, wakeFd);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// For packets whose header is still on the socket, such as those that follow a subscription. A
// read that yields nothing, for whatever reason, gives false, and the caller ends the connection.
bool CSimDataService::ReadPacket(SOCKET socket, int wakeFd, _IDNPacketHeader* header, std::vector<uint8_t>* body,
                                 DWORD waitMs)
{
    uint8_t bytes[kPacketHeaderBytes];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const int n = RecvWait(socket, bytes + got, sizeof(bytes) - got, waitMs, wakeFd);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return ReadBody(socket, wakeFd, bytes, header, body, waitMs);
}

// head was taken off the socket by the caller, so just the body is read here. One request is
// served per connection, except that a subscription stays until its client leaves or falls silent.
void CSimDataService::ServeConnection(SOCKET socket, int wakeFd, const uint8_t* head)
{
    _IDNPacketHeader header;
    std::vector<uint8_t> body;
    if (!ReadBody(socket, wakeFd, head, &header, &body, 15000))
        return;
    if (header.mainType == kSubscribeMainType && header.command == kSubscribeRequest) {
        ServeSubscriber(socket, wakeFd, body);
        return;
    }
    DWORD dripMs;
    bool plainDevList;
    {
        std::lock_guard lock(m_mutex);
        // Zero for requests that are not downloads, so a poll is answered at once even while the
        // drip is set.
        dripMs = IsDownloadRequest(header) ? m_downloadDripMs : 0;
        // SendDevList knows no refusal, no overstated count and no drip. With one of these set,
        // the device list takes the longer way through Answer.
        plainDevList = header.mainType == 2 && header.command == 1 && m_downloadRefusal < 0 && !m_downloadOverstated &&
                       dripMs == 0;
    }
    if (plainDevList) {
        SendDevList(socket, wakeFd, header);
        uint8_t sink[64];
        RecvWait(socket, sink, sizeof(sink), 2000, wakeFd);
        return;
    }
    uint8_t result = 0;
    std::vector<uint8_t> answer = Answer(header, body, &result);
    if (dripMs) {
        // The drip cuts one buffer into pieces, so header and body are joined here and Reply
        // states their full length.
        if (!SendDripped(socket, wakeFd, Reply(header, header.command + 1, result, answer), dripMs))
            return;
    } else {
        // The header, then the answer as it is: a device list of 13 MB is
        // not copied once more behind a header.
        std::vector<uint8_t> head = Reply(header, header.command + 1, result, {});
        // Reply was given no body and so stated the header's length alone. The field has to cover
        // the answer too, or the client would take the packet to end at its header.
        const uint32_t total = static_cast<uint32_t>(head.size() + answer.size());
        _IDNPacketHeader replyHeader;
        memcpy(&replyHeader, head.data(), sizeof(replyHeader));
        replyHeader.totalLength = total;
        memcpy(head.data(), &replyHeader, sizeof(replyHeader));
        // The answer follows only when the header went out whole; after a partial header the
        // client could not tell where the body starts.
        if (SendAll(socket, head.data(), head.size(), 10000, wakeFd) == static_cast<int>(head.size()) &&
            !answer.empty())
            SendAll(socket, answer.data(), answer.size(), 10000, wakeFd);
    }
    // Wait for the client to close first, so its last read sees all.
    uint8_t sink[64];
    RecvWait(socket, sink, sizeof(sink), 2000, wakeFd);
}

// Sends a device list without holding it in memory at once: the total length is worked out from
// the counts, then the records pass through one buffer, piece by piece. It returns nothing, so a
// failed send simply ends the reply early.
void CSimDataService::SendDevList(SOCKET socket, int wakeFd, const _IDNPacketHeader& request)
{
    // About 1 MB a piece: large enough that the sends are few, small enough
    // to stay in the processor's cache.
    constexpr size_t kPieceRecords = 800;
    uint32_t groups = 0;
    const std::vector<uint8_t> g = m_vehicles.GroupRecords(&groups);
    const size_t devices = m_vehicles.DeviceRecordCount();
    std::vector<uint8_t> piece = Reply(request, request.command + 1, 0, {});
    // Added up in 64 bits, so a sum beyond the 32-bit length field is noticed instead of wrapping.
    // The 8 stands for the two counts, of groups and of devices.
    const uint64_t total = uint64_t{piece.size()} + 8 + g.size() + uint64_t{devices} * kDeviceInfoBytes;
    if (total > UINT32_MAX)
        return;
    _IDNPacketHeader replyHeader;
    memcpy(&replyHeader, piece.data(), sizeof(replyHeader));
    replyHeader.totalLength = static_cast<uint32_t>(total);
    memcpy(piece.data(), &replyHeader, sizeof(replyHeader));
    // The header, the counts and the groups go first, then the devices.
    const uint32_t counts[2] = {groups, static_cast<uint32_t>(devices)};
    const auto* countBytes = reinterpret_cast<const uint8_t*>(counts);
    piece.insert(piece.end(), countBytes, countBytes + sizeof(counts));
    piece.insert(piece.end(), g.begin(), g.end());
    if (SendAll(socket, piece.data(), piece.size(), 10000, wakeFd) != static_cast<int>(piece.size()))
        return;
    // The first piece has gone out, so its buffer is now reused for device records. It is sized
    // once and overwritten in each round.
    piece.resize(kPieceRecords * kDeviceInfoBytes);
    for (size_t first = 0; first < devices;) {
        // With 2,000 devices the rounds start at 0, 800 and 1,600, and the last one copies the
        // remaining 400.
        const size_t n = m_vehicles.CopyDeviceRecords(first, kPieceRecords, piece.data());
        if (n == 0)
            return; // the list shrank: the client sees a short reply
        const size_t bytes = n * kDeviceInfoBytes;
        if (SendAll(socket, piece.data(), bytes, 10000, wakeFd) != static_cast<int>(bytes))
            return;
        first += n;
    }
}

bool CSimDataService::SendDripped(SOCKET socket, int wakeFd, const std::vector<uint8_t>& packet, DWORD intervalMs)
{
    // Imitates a slow line. A pause follows each piece, the last one included, so true comes back
    // one interval after the final byte.
    for (size_t at = 0; at < packet.size(); at += kDripPieceBytes) {
        const size_t piece = std::min(kDripPieceBytes, packet.size() - at);
        if (SendAll(socket, packet.data() + at, piece, 5000, wakeFd) != static_cast<int>(piece))
            return false;
        // The pause watches the wake pipe alone, so a stop ends it at once.
        if (WaitSocketOrWake(INVALID_SOCKET, false, wakeFd, intervalMs) != WaitResult::Timeout)
            return false;
    }
    return true;
}

// Builds the body of a reply. On success *result is not touched, so the caller sets it to 0
// beforehand.
std::vector<uint8_t> CSimDataService::Answer(const _IDNPacketHeader& header, const std::vector<uint8_t>& body,
                                             uint8_t* result)
{
    int refusal;
    bool overstated, malformed;
    {
        // The settings are copied and the lock released, because some branches below take m_mutex
        // again and a std::mutex must not be locked twice by one thread.
        std::lock_guard lock(m_mutex);
        refusal = m_downloadRefusal;
        overstated = m_downloadOverstated;
        malformed = m_pollMalformed;
    }
    if (IsDownloadRequest(header) && refusal >= 0) {
        *result = static_cast<uint8_t>(refusal);
        return {};
    }
    // Added to the stated count but not to the records: two student marks are then announced as
    // 1,002.
    const uint32_t extra = overstated ? 1000 : 0; // counts beyond the body
    std::vector<std::string> idNos;
    if (header.mainType == 2 && header.command == 1) {
        // The reply is built in place (the group records, then the device
        // records appended): 13 MB at 10,000 devices, copied no more.
        uint32_t groups = 0, devices = 0;
        const std::vector<uint8_t> g = m_vehicles.GroupRecords(&groups);
        // Built without devices; the device count at offset 4, behind the group count, is written
        // once the records have been appended and their number is known.
        std::vector<uint8_t> reply = BuildDevListReply(g.data(), groups, nullptr, 0);
        m_vehicles.AppendDeviceRecords(&reply, &devices);
        const uint32_t stated = devices + extra;
        memcpy(reply.data() + 4, &stated, 4);
        return reply;
    }
    if (header.mainType == 6 && header.command == 3) {
        const std::vector<uint32_t> types = ShieldList();
        std::vector<uint8_t> reply =
            BuildRecordListReply(ConfigKind::ArmShield, types.data(), static_cast<uint32_t>(types.size()));
        const uint32_t stated = static_cast<uint32_t>(types.size()) + extra;
        memcpy(reply.data(), &stated, 4);
        return reply;
    }
    if (header.mainType == 6 && header.command == 5) {
        // Held for the whole branch, since table refers to the stored marks and an upload on
        // another connection could change them during the copy.
        std::lock_guard lock(m_mutex);
        const auto& table = MarkTableLocked();
        std::vector<uint8_t> records;
        for (const auto& record : table)
            records.insert(records.end(), record.begin(), record.end());
        std::vector<uint8_t> reply =
            BuildRecordListReply(ConfigKind::MapTab, records.data(), static_cast<uint32_t>(table.size()));
        const uint32_t stated = static_cast<uint32_t>(table.size()) + extra;
        memcpy(reply.data(), &stated, 4);
        return reply;
    }
    if (header.mainType == 6 && header.command == 9) {
        const size_t size = GetConfigRequestInfo(ConfigKind::StudentInfo).recordBytes;
        // Two made-up records, zero except for the six characters at the start of each.
        std::vector<uint8_t> records(2 * size, 0);
        const uint32_t count = 2;
        memcpy(records.data(), "mark-1", 6);
        memcpy(records.data() + size, "mark-2", 6);
        std::vector<uint8_t> reply = BuildRecordListReply(ConfigKind::StudentInfo, records.data(), count);
        const uint32_t stated = count + extra;
        memcpy(reply.data(), &stated, 4);
        return reply;
    }
    if (header.mainType == 6 && header.command == 18 && ParseIdNoList(body.data(), body.size(), 16, &idNos)) {
        // One record for each id-no asked for, in the order of the request. A list that cannot be
        // parsed does not get here and ends as an unknown request.
        std::vector<uint8_t> records(idNos.size() * kLastStatusInfoBytes, 0);
        for (size_t i = 0; i < idNos.size(); ++i)
            m_vehicles.LastStatusRecord(idNos[i], records.data() + i * kLastStatusInfoBytes);
        return BuildRecordListReply(ConfigKind::LastStatusInfo, records.data(), static_cast<uint32_t>(idNos.size()));
    }
    if (header.mainType == 6 && header.command == 16) {
        int delay = 0;
        {
            // The delay is copied out under a lock of its own, so the sleep happens without
            // m_mutex and does not hold up other connections and commands.
            std::lock_guard lock(m_mutex);
            delay = m_markDelayMs;
        }
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::lock_guard lock(m_mutex);
        // Read after the sleep, so a refusal set during the delay still counts. A refused upload
        // stores nothing.
        if (m_markRefusal >= 0) {
            *result = static_cast<uint8_t>(m_markRefusal);
            return {};
        }
        *result = static_cast<uint8_t>(StoreMarksLocked(body));
        return {};
    }
    if (header.mainType == 2 && (header.command == 13 || header.command == 35) &&
        ParsePollRequest(body.data(), body.size(), &idNos)) {
        std::vector<uint8_t> reply;
        if (header.command == 13) {
            // The rows, then a flag per row, written in place.
            const size_t count = idNos.size();
            // The rows come first and the flags after the last row: for three id-nos the flags
            // start at 3 * kStatusRowBytes and take three bytes.
            reply.resize(count * (kStatusRowBytes + 1));
            m_vehicles.StatusRows(idNos, reply.data(), reply.data() + count * kStatusRowBytes);
        } else {
            reply.resize(idNos.size() * kVehicleOnlineBytes);
            m_vehicles.OnlineRecords(idNos, reply.data());
        }
        // One byte less makes the length disagree with the number of id-nos asked for. An empty
        // reply has no byte to lose, and pop_back on it would be undefined.
        if (malformed && !reply.empty())
            reply.pop_back();
        return reply;
    }
    *result = 2; // an unknown request
    return {};
}

void CSimDataService::ServeSubscriber(SOCKET socket, int wakeFd, const std::vector<uint8_t>& body)
{
    // Shared, because Push works on a copy of the list and may still hold the subscriber after
    // this method has returned.
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->socket = socket;
    std::vector<std::string> idNos;
    // The kind takes the first four bytes and the entries follow. The size is tested first, as
    // body.size() - 4 would wrap for a shorter body.
    const bool valid = body.size() >= 8 && ParseSubscribeEntries(body.data() + 4, body.size() - 4, &idNos);
    if (valid)
        memcpy(&subscriber->kind, body.data(), 4);
    _IDNPacketHeader request{};
    request.mainType = kSubscribeMainType;
    const std::vector<uint8_t> reply = Reply(request, kSubscribeReply, valid ? 0 : 2, {});
    // Sent before the subscriber joins the list, so a pushed frame cannot overtake the reply. A
    // client may therefore have its reply a moment before it is registered, which is what the
    // WaitFor methods are for.
    SendAll(socket, reply.data(), reply.size(), 5000, wakeFd);
    if (!valid)
        return;
    subscriber->devices.insert(idNos.begin(), idNos.end());
    {
        std::lock_guard lock(m_mutex);
        m_subscribers.push_back(subscriber);
    }
    m_changed.notify_all();
    _IDNPacketHeader header;
    std::vector<uint8_t> packet;
    // A client that sends nothing for 60 seconds loses its subscription, so it has to send
    // keep-alives or device lists more often than that.
    while (ReadPacket(socket, wakeFd, &header, &packet, 60000)) {
        if (header.mainType != kSubscribeMainType)
            break;
        if (header.command == kSubscribeSetDevices && ParseSubscribeEntries(packet.data(), packet.size(), &idNos)) {
            {
                std::lock_guard lock(subscriber->writeMutex);
                // Replaces the set rather than adding to it, under writeMutex because Push looks
                // devices up on other threads. The kind stays as first subscribed.
                subscriber->devices = std::set<std::string>(idNos.begin(), idNos.end());
            }
            m_changed.notify_all();
        } else if (header.command == kSubscribeKeepAlive) {
            uint8_t frame[kFrameHeaderBytes];
            BuildFrameHeader(frame, kFrameKeepAlive, kFrameHeaderBytes);
            // Keeps the keep-alive frame from landing in the middle of a frame that Push is
            // writing to the same socket.
            std::lock_guard lock(subscriber->writeMutex);
            SendAll(socket, frame, sizeof(frame), 5000, wakeFd);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_subscribers, subscriber);
    }
    // A push that took its copy of the list before the erase must not
    // write to the socket once the listener has closed it.
    std::lock_guard lock(subscriber->writeMutex);
    subscriber->socket = INVALID_SOCKET;
}

// Returns the number of subscribers the frame was sent to in full, which is 0 when no frame could
// be built.
int CSimDataService::Push(uint32_t kind, const std::string& idNo, const std::vector<uint8_t>& payload, uint32_t value)
{
    const std::vector<uint8_t> frame = BuildSubscribeFrame(kind, value, payload.data(), payload.size());
    if (frame.empty())
        return 0;
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the sends run without m_mutex: a client that does not read can take up to
        // the 5-second send timeout, and meanwhile the rest of the service goes on.
        subscribers = m_subscribers;
    }
    int reached = 0;
    for (auto& s : subscribers) {
        std::lock_guard lock(s->writeMutex);
        // Tested under writeMutex, since the subscriber may have left after the list was copied.
        // The kind needs no lock, as it is set before the subscriber is listed and not changed
        // later.
        if (s->socket == INVALID_SOCKET || s->kind != kind || !s->devices.count(idNo))
            continue;
        if (SendAll(s->socket, frame.data(), frame.size(), 5000) == static_cast<int>(frame.size()))
            ++reached;
    }
    return reached;
}

int CSimDataService::SubscriberCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_subscribers.size());
}

bool CSimDataService::WaitForSubscribers(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return static_cast<int>(m_subscribers.size()) >= count; });
}

// Ties the class's own constants to the protocol's, so a change to one side alone stops the build.
static_assert(CSimDataService::kRunningSubscription == kSubscribeRunning &&
              CSimDataService::kAlarmSubscription == kSubscribeAlarm);

bool CSimDataService::WaitForSubscribedDevice(const std::string& idNo, int timeoutMs, uint32_t kind) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& subscriber : m_subscribers) {
            // Taken while m_mutex is held. Code that holds a writeMutex must therefore not ask for
            // m_mutex, or the two threads could wait for each other; Push and ServeSubscriber
            // release one before taking the other.
            std::lock_guard devices(subscriber->writeMutex);
            // Kind 0 matches a subscription of either kind.
            if ((kind == 0 || subscriber->kind == kind) && subscriber->devices.count(idNo))
                return true;
        }
        return false;
    });
}

std::vector<uint8_t> SimMapMarks(uint32_t* count)
{
    // The user's map marks: a circle, a rectangle, a polygon and a route
    // around the demo city, as 4520-byte records (name at 4, id at 264,
    // longitudes at 304, latitudes at 2304, drawing kind at 4316).
    struct Mark {
        int id;
        int kind;
        const char* name;
        // Parallel lists: the first longitude belongs to the first latitude, and so on. Each value
        // ends with a comma, the last one too.
        const char* lngs;
        const char* lats;
    };
    static const Mark marks[] = {
        {101, 11, "Depot circle", "114.057868,114.067868,", "22.543099,22.543099,"},
        {102, 2, "Port rectangle", "113.890000,113.920000,", "22.500000,22.480000,"},
        {103, 3, "Centre polygon", "114.050000,114.080000,114.070000,114.040000,",
         "22.550000,22.552000,22.530000,22.532000,"},
        {104, 6, "Airport route", "113.810000,113.850000,113.900000,113.950000,114.000000,",
         "22.630000,22.610000,22.590000,22.570000,22.560000,"},
    };
    // The zero fill ends the texts, since the copies below leave out the terminating zero.
    std::vector<uint8_t> records(std::size(marks) * 4520, 0);
    for (size_t i = 0; i < std::size(marks); ++i) {
        uint8_t* r = records.data() + i * 4520;
        const Mark& m = marks[i];
        // Only the route has type 6. Circle, rectangle and polygon share type 4 and are told apart
        // by the drawing kind at 4316.
        const int32_t type = m.kind == 6 ? 6 : 4;
        memcpy(r, &type, 4);
        memcpy(r + 4, m.name, strlen(m.name));
        memcpy(r + 264, &m.id, 4);
        memcpy(r + 304, m.lngs, strlen(m.lngs));
        memcpy(r + 2304, m.lats, strlen(m.lats));
        memcpy(r + 4304, "FF0000", 6);
        memcpy(r + 4316, &m.kind, 4);
    }
    *count = static_cast<uint32_t>(std::size(marks));
    return records;
}

// Returns the reply packet, or nothing for an unreadable datagram or when silence is asked for.
// While the result is -1 it is still open: a configured result is looked up first, then an offline
// device refuses, then the steering may set or replace it, and last the vehicle's own result is
// used.
std::vector<uint8_t> CSimDataService::HandleCommand(const uint8_t* data, size_t length)
{
    _IDNPacketHeader header;
    MngCmdRequest request;
    if (!ReadPacketHeader(data, length, &header) ||
        !ParseMngCmdRequest(header.mainType, header.command, data + kPacketHeaderBytes, length - kPacketHeaderBytes,
                            &request))
        return {};
    int result;
    {
        std::lock_guard lock(m_mutex);
        // Counting and logging come before the silence test, so commands that get no answer can
        // still be observed.
        ++m_commandDatagrams;
        m_received.push_back(request.info->kind);
        // The body as received, for the control channel's cmdbodies (the
        // last kCommandLogSize).
        m_commandLog.push_back({request.info->kind, std::vector<uint8_t>(data + kPacketHeaderBytes, data + length)});
        if (m_commandLog.size() > kCommandLogSize)
            m_commandLog.erase(m_commandLog.begin());
        // A steering body: the id-no (32 bytes), then channel, action,
        // speed and value (u32 each).
        if (request.info->kind == 3 && length >= kPacketHeaderBytes + 48) {
            // 32 bytes of id-no and four values of 4 bytes make the 48 asked for above. A shorter
            // body is logged but gives no steering record.
            const uint8_t* body = data + kPacketHeaderBytes;
            PtzRecord ptz;
            ptz.idNo = request.idNo;
            memcpy(&ptz.channel, body + 32, 4);
            memcpy(&ptz.action, body + 36, 4);
            memcpy(&ptz.speed, body + 40, 4);
            memcpy(&ptz.value, body + 44, 4);
            m_ptz.push_back(std::move(ptz));
            if (m_ptz.size() > kPtzLogSize)
                m_ptz.erase(m_ptz.begin());
        }
        if (m_commandsSilent)
            return {};
        auto byKind = m_commandResults.find(request.info->kind);
        auto all = m_commandResults.find(0);
        // A result set for the command's kind wins over the one set for kind 0, which serves kinds
        // without their own. With neither, -1 leaves the decision to the steps below.
        result = byKind != m_commandResults.end() ? byKind->second : all != m_commandResults.end() ? all->second : -1;
    }
    // The devices' own state and steering: texts kept, a terminal's
    // parameters answered and applied.
    CSimDevices::Outcome device;
    const int kind = request.info->kind;
    // Loaded once, so the null test and the call below use the same pointer even if it is replaced
    // meanwhile.
    CSimDevices* devices = m_devices.load();
    // A device command (main type 2) for a device that is offline is
    // refused by the server; an SMS (kind 1) goes over the phone network
    // and still goes. A result the steering forces stays.
    int channels = 0;
    // An id-no that LiveState does not report on is not treated as offline.
    bool online = true;
    if (result < 0 && request.info->mainType == 2 && kind != 1 && !request.idNo.empty() &&
        m_vehicles.LiveState(request.idNo, &channels, &online) && !online)
        result = CSimDevices::kOfflineResult;
    else if (devices && !request.idNo.empty()) {
        device = devices->HandleCommand(kind, request.idNo, data + kPacketHeaderBytes, length - kPacketHeaderBytes);
        // The command stays in the log, but since the method ends here, none of its effects
        // further down take place.
        if (device.reply == CSimDevices::Reply::Silent)
            return {};
        if (device.result >= 0)
            result = device.result;
    }
    // Nothing has set a result yet. A command without an id-no succeeds; otherwise the vehicle's
    // own result goes out, with a negative one turned into 2.
    if (result < 0)
        result =
            request.idNo.empty()
                ? 0
                : std::max(0, m_vehicles.CommandResult(request.idNo) < 0 ? 2 : m_vehicles.CommandResult(request.idNo));
    // The record lies behind a four-byte count, and the length test covers both before the copy.
    // Each id in the request gets the same information.
    if (result == 0 && kind == 19 && length >= kPacketHeaderBytes + 4 + sizeof(_tagDeviceInfo)) {
        // The vehicle information goes into the fleet's device records.
        _tagDeviceInfo info;
        memcpy(&info, data + kPacketHeaderBytes + 4, sizeof(info));
        for (uint32_t id : request.ids)
            m_vehicles.SetDeviceInfo(static_cast<int>(id), info);
    }
    // The pointer reaches into the datagram, so it is good only during the call. m_mutex is not
    // held here, which lets the callback use the locking methods of this object.
    if (request.info->kind == 21 && result == 0 && m_onAck)
        m_onAck(request.ids, data + kPacketHeaderBytes + 4); // count, then the record
    if (result == 0) {
        std::lock_guard lock(m_mutex);
        NoteCommandLocked(request.info->kind, data + kPacketHeaderBytes, length - kPacketHeaderBytes);
    }
    // An answer of the kind's length; the terminal configuration answers
    // with the device's record, or echoes its whole request (a refused one
    // too: the client reads the text it sent out of that record).
    std::vector<uint8_t> answer(request.info->answerBytes, 0);
    // Bytes counting up from 1, which pass 255 to 0 and go on. They remain wherever neither a
    // device's answer nor an echo replaces them.
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = static_cast<uint8_t>(i + 1);
    // A device's answer counts only at exactly the kind's length, so the reply keeps its size.
    // Otherwise kind 20 echoes what follows the 32-byte id-no, and where the request is shorter
    // than the answer the counting bytes remain at the end.
    if (device.answer.size() == answer.size() && !answer.empty())
        answer = device.answer;
    else if (kind == 20 && length >= kPacketHeaderBytes + 32)
        memcpy(answer.data(), data + kPacketHeaderBytes + 32,
               std::min(answer.size(), length - kPacketHeaderBytes - 32));
    // Comes after the choice of the answer; cut earlier, the device's answer would fail the length
    // comparison and be dropped.
    if (device.shortAnswer)
        answer.resize(16);
    // A maintenance change that succeeds takes the devices out of service
    // or back (the value follows the count).
    if (request.info->kind == 18 && result == 0) {
        const size_t valueAt = kPacketHeaderBytes + 4; // count, value, then the ids
        if (length >= valueAt + 4) {
            uint32_t value = 0;
            memcpy(&value, data + valueAt, 4);
            m_vehicles.SetMaintenance(request.ids, value != 0);
        }
    }
    return Reply(header, header.command + 1, static_cast<uint8_t>(result), answer);
}

// The function gives the user's key and that user's shield list from the fleet. It is called with
// m_mutex held, so it must not call back into locking methods of this object.
void CSimDataService::SetCurrentUser(UserFn user)
{
    std::lock_guard lock(m_mutex);
    m_currentUser = std::move(user);
}

std::vector<uint32_t> CSimDataService::ShieldList() const
{
    std::lock_guard lock(m_mutex);
    return ShieldListLocked();
}

std::vector<uint32_t> CSimDataService::ShieldListLocked() const
{
    // Without a user function there is one fixed list. Otherwise a list the user has sent comes
    // first, and the fleet's list serves until then.
    if (!m_currentUser)
        return {2, 5, 19};
    const auto [key, fleetList] = m_currentUser();
    auto changed = m_shields.find(key);
    // The sent list replaces the fleet's as a whole, even when it is empty, so a user can clear
    // all shields.
    if (changed != m_shields.end())
        return changed->second;
    return std::vector<uint32_t>(fleetList.begin(), fleetList.end());
}

std::vector<CSimDataService::AckRecord> CSimDataService::ReceivedAcks() const
{
    std::lock_guard lock(m_mutex);
    return m_acks;
}

// What the simulator keeps of a command: a new shield list (kind 15: count,
// then the types), an acknowledged alarm (kind 21: count, then the record).
void CSimDataService::NoteCommandLocked(int kind, const uint8_t* body, size_t length)
{
    uint32_t count = 0;
    if (length >= 4)
        memcpy(&count, body, 4);
    if (kind == 15 && m_currentUser && count <= (length - 4) / 4) {
        std::vector<uint32_t> types(count);
        if (count)
            memcpy(types.data(), body + 4, count * 4);
        // Kept under the current user's key, so other users' lists stay as they are.
        m_shields[m_currentUser().first] = std::move(types);
    } else if (kind == 21 && length >= 4 + sizeof(_IDNAlarmInfo)) {
        _IDNAlarmInfo info;
        memcpy(&info, body + 4, sizeof(info));
        // The id-no may fill its field without a terminating zero, so its length is bounded by the
        // field.
        m_acks.push_back(
            {std::string(info.idNo, strnlen(info.idNo, sizeof(info.idNo))), info.alarmType, info.alarmTime});
    }
}

// A negative result removes the setting, and the command is then decided as usual. Kind 0 sets the
// result for kinds that have none of their own.
void CSimDataService::SetCommandResult(int kind, int resultByte)
{
    std::lock_guard lock(m_mutex);
    if (resultByte < 0)
        m_commandResults.erase(kind);
    else
        m_commandResults[kind] = resultByte;
}

void CSimDataService::SetCommandsSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_commandsSilent = silent;
}

// A negative value turns refusals off; from 0 up, downloads are answered with that result byte and
// no body.
void CSimDataService::SetDownloadRefusal(int resultByte)
{
    std::lock_guard lock(m_mutex);
    m_downloadRefusal = resultByte;
}

void CSimDataService::SetDownloadOverstated(bool overstated)
{
    std::lock_guard lock(m_mutex);
    m_downloadOverstated = overstated;
}

// 0 turns the drip off, and a plain device list is then streamed again.
void CSimDataService::SetDownloadDrip(DWORD intervalMs)
{
    std::lock_guard lock(m_mutex);
    m_downloadDripMs = intervalMs;
}

void CSimDataService::SetPollMalformed(bool malformed)
{
    std::lock_guard lock(m_mutex);
    m_pollMalformed = malformed;
}

std::vector<int> CSimDataService::ReceivedCommands() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

size_t CSimDataService::CommandDatagrams() const
{
    std::lock_guard lock(m_mutex);
    return m_commandDatagrams;
}

std::vector<CSimDataService::PtzRecord> CSimDataService::ReceivedPtz() const
{
    std::lock_guard lock(m_mutex);
    return m_ptz;
}

void CSimDataService::ClearPtz()
{
    std::lock_guard lock(m_mutex);
    m_ptz.clear();
}

namespace {

// The last text starts at 4320 and is 180 wide, so it ends at 4500, inside the record.
constexpr size_t kMarkBytes = 4520;

// In the legacy code page, as the client reads a mark's texts.
void PutMarkText(std::vector<uint8_t>* record, size_t offset, size_t width, const std::string& text)
{
    Utf8ToAnsiField(text, reinterpret_cast<char*>(record->data() + offset), width);
}

} // namespace

void CSimDataService::SetMarkSeed(std::vector<std::vector<uint8_t>> records)
{
    std::lock_guard lock(m_mutex);
    m_markSeed = std::move(records);
    // Users' tables are dropped with the marks uploaded to them; each user gets a fresh copy of
    // the new seed at the next use.
    m_markTables.clear();
    // Records that carry an id keep it; the others are numbered after the
    // highest, and uploads go on from there.
    int32_t highest = 0;
    for (auto& record : m_markSeed) {
        // Done before the id at 264 is read. A shorter record is filled up with zeros, and a
        // longer one is cut.
        record.resize(kMarkBytes);
        int32_t id;
        memcpy(&id, record.data() + 264, 4);
        highest = std::max(highest, id);
    }
    m_nextMarkId = highest + 1;
    // A second pass, because the highest id of the whole set must be known before numbers are
    // given out. Ids of 0, 101 and 0 become 102, 101 and 103, and the next upload gets 104.
    for (auto& record : m_markSeed) {
        int32_t id;
        memcpy(&id, record.data() + 264, 4);
        if (id > 0)
            continue;
        id = m_nextMarkId++;
        memcpy(record.data() + 264, &id, 4);
    }
}

// The id at 264 is left at 0, which makes SetMarkSeed number the record.
std::vector<std::vector<uint8_t>> MakeMarkRecords(const std::vector<SimMark>& marks)
{
    std::vector<std::vector<uint8_t>> out;
    for (const SimMark& mark : marks) {
        std::vector<uint8_t> record(kMarkBytes, 0);
        const int32_t type = mark.type, kind = mark.kind;
        memcpy(record.data(), &type, 4);
        // The widths let neighbouring fields meet without overlapping: name 4 to 104, address up
        // to the id at 264, longitudes 304 to 2304, latitudes up to 4304 and colour up to the
        // drawing kind at 4316.
        PutMarkText(&record, 4, 100, mark.name);
        PutMarkText(&record, 104, 160, mark.address);
        PutMarkText(&record, 304, 2000, mark.longitudes);
        PutMarkText(&record, 2304, 2000, mark.latitudes);
        PutMarkText(&record, 4304, 12, mark.colour);
        memcpy(record.data() + 4316, &kind, 4);
        PutMarkText(&record, 4320, 180, mark.remark);
        out.push_back(std::move(record));
    }
    return out;
}

// A negative value lets uploads through again.
void CSimDataService::SetMarkRefusal(int resultByte)
{
    std::lock_guard lock(m_mutex);
    m_markRefusal = resultByte;
}

void CSimDataService::SetMarkDelayMs(int ms)
{
    std::lock_guard lock(m_mutex);
    m_markDelayMs = ms;
}

// Needs m_mutex held, for the call and for as long as the returned reference is used. A user's
// table is copied from the seed at first use, so one user's changes do not reach another. Without
// a user function there is one table, under the empty key.
std::vector<std::vector<uint8_t>>& CSimDataService::MarkTableLocked()
{
    const std::string key = m_currentUser ? m_currentUser().first : std::string();
    auto it = m_markTables.find(key);
    if (it == m_markTables.end())
        it = m_markTables.emplace(key, m_markSeed).first;
    return it->second;
}

std::vector<std::string> CSimDataService::MarkList() const
{
    std::lock_guard lock(m_mutex);
    const std::string key = m_currentUser ? m_currentUser().first : std::string();
    auto it = m_markTables.find(key);
    // A user without a table is shown the seed; being const, this method creates no table as
    // MarkTableLocked would.
    const auto& table = it != m_markTables.end() ? it->second : m_markSeed;
    std::vector<std::string> out;
    for (const auto& record : table) {
        int32_t id;
        memcpy(&id, record.data() + 264, 4);
        const char* name = reinterpret_cast<const char*>(record.data() + 4);
        // Gives texts such as "101 Depot circle". The name is bounded at 100 bytes, where the
        // address field begins.
        out.push_back(std::to_string(id) + " " + std::string(name, strnlen(name, 100)));
    }
    return out;
}

// Applies an upload to the current user's table: 0, or 2 for a request that
// cannot be read or names no known mark.
int CSimDataService::StoreMarksLocked(const std::vector<uint8_t>& body)
{
    uint32_t count = 0, value = 0;
    const uint8_t* records = nullptr;
    if (!ParseSetMapTabRequest(body.data(), body.size(), &count, &value, &records))
        return 2;
    auto& table = MarkTableLocked();
    // Records are applied one after the other. If the third names no known mark, the result is 2
    // and the first two stay applied.
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> record(records + i * kMarkBytes, records + (i + 1) * kMarkBytes);
        int32_t id;
        memcpy(&id, record.data() + 264, 4);
        auto same = std::find_if(table.begin(), table.end(), [id](const std::vector<uint8_t>& r) {
            int32_t other;
            memcpy(&other, r.data() + 264, 4);
            return other == id;
        });
        if (value == 0) {
            // An added mark gets a new id whatever the record carried. The counter is shared by
            // the users' tables, so two users' new marks never get the same number.
            const int32_t next = m_nextMarkId++;
            memcpy(record.data() + 264, &next, 4);
            table.push_back(std::move(record));
        } else if (value == 1 || value == 2) {
            if (same == table.end())
                return 2;
            if (value == 1)
                *same = std::move(record);
            else
                table.erase(same);
        }
    }
    return 0;
}

// A copy, oldest command first, with at most kCommandLogSize entries.
std::vector<std::pair<int, std::vector<uint8_t>>> CSimDataService::CommandLog() const
{
    std::lock_guard lock(m_mutex);
    return m_commandLog;
}
