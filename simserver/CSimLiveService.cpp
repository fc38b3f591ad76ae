/*
 * Plays the device side of live video, voice and snapshot connections out of m_media.
 * ServeConnection takes one connection from its opening packet to its end: the request is parsed
 * and answered with a result, and after an acceptance Stream, ServeVoice or SendSnapshot sends the
 * packets. The faults from SetFaults change what the client meets. m_mutex guards these faults,
 * and m_voiceMutex the talkback totals and observer. LoadMedia has to come before serving, because
 * the media is read without a lock.
 */
#include "simserver/CSimLiveService.h"

#include "common/FrameTags.h"
#include "platform/livrane/LiveProtocol.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "simserver/CSimTcpListener.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr uint64_t kFrameIntervalUs = 40000; // 25 frames a second

// Gives the time stamps inside the packets. Pacing uses SteadyUs instead, so setting the system
// clock does not stall or rush a stream.
uint64_t WallUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

uint64_t SteadyUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

CSimLiveService::CSimLiveService(CSimVehicles& vehicles) : m_vehicles(vehicles) {}

bool CSimLiveService::LoadMedia(const std::string& folder)
{
    return m_media.Load(folder);
}

// Returns a copy, so a serving loop holds the lock only for the copying and not while it sends.
SimLiveFaults CSimLiveService::Faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void CSimLiveService::SetFaults(const SimLiveFaults& faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

// Refusal is tested first, so with the refuse fault set a vehicle that is offline is also answered
// with kLiveRefused. Channels count from 0: with 4 channels, 3 is the last one accepted.
uint8_t CSimLiveService::Decide(const std::string& idNo, uint32_t channel, uint32_t stream) const
{
    if (Faults().refuse || !m_media.IsLoaded() || stream > 1)
        return kLiveRefused;
    int channels = 0;
    bool online = false;
    if (!m_vehicles.LiveState(idNo, &channels, &online) || !online || channel >= static_cast<uint32_t>(channels))
        return kLiveOffline;
    return kLiveAccepted;
}

void CSimLiveService::ServeConnection(SOCKET socket, int wakeFd, const uint8_t* head)
{
    _IDNPacketHeader header;
    if (!ReadPacketHeader(head, kPacketHeaderBytes, &header) || header.totalLength < kPacketHeaderBytes ||
        header.totalLength > kPacketHeaderBytes + 64)
        return;
    // The size comes from the client, but the check above keeps it between 0 and 64 bytes.
    std::vector<uint8_t> body(header.totalLength - kPacketHeaderBytes);
    if (header.command == kVoiceMonitorOpen || header.command == kTalkbackOpen) {
        if (SimReadExact(socket, wakeFd, body.data(), body.size(), 15000))
            ServeVoice(socket, wakeFd, header, body);
        return;
    }
    if (header.command == kSnapshotOpen) {
        SnapshotOpenRequest snapshot;
        if (!SimReadExact(socket, wakeFd, body.data(), body.size(), 15000) ||
            !ParseSnapshotOpenRequest(body.data(), body.size(), &snapshot))
            return;
        // A snapshot request names no stream, so 0 is passed, which Decide accepts. The missing
        // picture is tested afterwards, so an offline vehicle still gets kLiveOffline.
        uint8_t result = Decide(snapshot.idNo, snapshot.channel, 0);
        if (result == kLiveAccepted && m_media.Snapshot().empty())
            result = kLiveRefused;
        std::vector<uint8_t> reply =
            BuildPacket(kLiveMainType, kSnapshotOpenReply, nullptr, header.sequence, 0, nullptr, 0);
        reply[45] = result;
        if (SimSend(socket, wakeFd, reply) && result == kLiveAccepted)
            SendSnapshot(socket, wakeFd);
        return;
    }
    LiveOpenRequest request;
    // Reading the body comes first in the condition; an unknown command or a request that does not
    // parse then closes the connection without a reply.
    if (!SimReadExact(socket, wakeFd, body.data(), body.size(), 15000) || header.command != kLiveOpen ||
        !ParseLiveOpenRequest(body.data(), body.size(), &request))
        return;
    const uint8_t result = Decide(request.idNo, request.channel, request.stream);
    std::vector<uint8_t> reply = BuildPacket(kLiveMainType, kLiveOpenReply, nullptr, header.sequence, 0, nullptr, 0);
    reply[45] = result; // the result byte
    if (!SimSend(socket, wakeFd, reply) || result != kLiveAccepted)
        return;
    ++m_open;
    Stream(socket, wakeFd, request.idNo, request.channel, request.stream);
    --m_open;
}

// One call receives once. A packet may arrive in parts or several together, so the bytes wait in
// *pending until a whole packet is there. False tells the caller to end the connection. *audio is
// set by the client's request and not cleared here.
bool CSimLiveService::ReadClient(SOCKET socket, std::vector<uint8_t>* pending, bool* audio)
{
    uint8_t chunk[512];
    const int n = RecvRaw(socket, chunk, sizeof(chunk));
    if (n <= 0)
        return false;
    pending->insert(pending->end(), chunk, chunk + n);
    _IDNPacketHeader header;
    while (ReadPacketHeader(pending->data(), pending->size(), &header)) {
        // A length below the header's, such as 0, would erase nothing and keep this loop running
        // for ever; the upper limit keeps *pending small.
        if (header.totalLength < kPacketHeaderBytes || header.totalLength > 1024)
            return false;
        if (pending->size() < header.totalLength)
            break;
        if (header.mainType == kLiveMainType && header.command == kLiveEnableAudio)
            *audio = true;
        pending->erase(pending->begin(), pending->begin() + header.totalLength);
    }
    return true;
}

// Sends the picture in pieces that carry their offsets, then an end packet. With a fail code set,
// the end packet comes alone and carries that code.
void CSimLiveService::SendSnapshot(SOCKET socket, int wakeFd)
{
    const SimLiveFaults faults = Faults();
    uint32_t sequence = 0;
    if (faults.snapshotFailCode != 0) {
        SimSend(socket, wakeFd, BuildSmallStreamPacket(kStreamEnd, sequence, faults.snapshotFailCode));
        return;
    }
    const std::vector<uint8_t>& picture = m_media.Snapshot();
    const uint32_t size = static_cast<uint32_t>(picture.size());
    // Small pieces, so that the test picture (about 10 KB) comes in several
    // and the shuffled order really arrives out of order.
    constexpr uint32_t kPiece = 2048;
    // In order: consecutive pieces. Shuffled: the pieces from the last to
    // the first, each reaching 100 bytes into the one after it.
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    for (uint32_t offset = 0; offset < size; offset += kPiece)
        pieces.emplace_back(offset, std::min(kPiece, size - offset));
    // For 5000 bytes the pieces in order are 0+2048, 2048+2048 and 4096+904. Shuffled they become
    // 4096+904, 2048+2148 and 0+2148; the minimum keeps the last piece from reaching past the
    // picture.
    if (faults.snapshotShuffled) {
        std::reverse(pieces.begin(), pieces.end());
        for (auto& piece : pieces)
            piece.second = std::min(piece.second + 100, size - piece.first);
    }
    std::vector<uint8_t> packet;
    // Sequence numbers follow the order of sending, so in a shuffled picture the offset alone
    // tells where a piece belongs.
    for (const auto& [offset, length] : pieces) {
        BuildSnapshotPiece(sequence++, offset, picture.data() + offset, length, &packet);
        if (!SimSend(socket, wakeFd, packet))
            return;
    }
    if (SimSend(socket, wakeFd, BuildSmallStreamPacket(kStreamEnd, sequence, kSnapshotDone)))
        ++m_snapshotsSent;
    // Linger until the client closes, so the end packet is read first.
    uint8_t drain[256];
    // A silent client is waited for about 5 seconds, 50 times 100 ms. Bytes it sends are dropped
    // and use up a round.
    for (int i = 0; i < 50; ++i) {
        const WaitResult wait = WaitSocketOrWake(socket, false, wakeFd, 100);
        if (wait == WaitResult::Woken || wait == WaitResult::Error)
            break;
        if (wait == WaitResult::Ready && RecvRaw(socket, drain, sizeof(drain)) <= 0)
            break;
    }
}

// Sends frames until the client closes, the wake comes, the vehicle goes offline, a send fails or
// the cut fault strikes. Faults and the vehicle's state are asked anew for each frame, so a change
// reaches a running stream.
void CSimLiveService::Stream(SOCKET socket, int wakeFd, const std::string& idNo, uint32_t channel, uint32_t stream)
{
    const SimLiveClip& clip = m_media.Clip(static_cast<int>(channel), static_cast<int>(stream));
    const uint64_t startWall = WallUs();
    // Due at once, so the first frame goes out without a wait.
    uint64_t nextDue = SteadyUs();
    uint32_t sequence = 0;
    uint64_t index = 0;
    bool audio = false;
    std::vector<uint8_t> pending, packet;
    for (;;) {
        // Wait for the next frame's time, reading the client meanwhile.
        for (uint64_t now = SteadyUs(); now < nextDue; now = SteadyUs()) {
            // Microseconds are rounded up to milliseconds: with 1 left the wait is 1 ms, where
            // rounding down would give 0 and a busy loop.
            const WaitResult wait =
                WaitSocketOrWake(socket, false, wakeFd, static_cast<DWORD>((nextDue - now + 999) / 1000));
            if (wait == WaitResult::Woken || wait == WaitResult::Error)
                return;
            if (wait == WaitResult::Ready && !ReadClient(socket, &pending, &audio))
                return;
        }
        const SimLiveFaults faults = Faults();
        int channels = 0;
        bool online = false;
        if (!m_vehicles.LiveState(idNo, &channels, &online) || !online) {
            SimSend(socket, wakeFd, BuildSmallStreamPacket(kStreamEnd, sequence, -9));
            return;
        }
        // The count is of video frames already sent: 0 cuts before the first one, and a negative
        // value turns the fault off.
        if (faults.cutAfterFrames >= 0 && index >= static_cast<uint64_t>(faults.cutAfterFrames))
            return; // cut: the connection closes without a word
        const SimLiveFrame& frame = clip.frames[index % clip.frames.size()];
        // The stamp follows the frame's number and not the moment of sending: frame 25 lies one
        // second after the start, even when slowFactor delays it.
        const uint64_t timeUs = startWall + index * kFrameIntervalUs;
        BuildMediaPacket(sequence++, frame.key ? FrameTag::kLiveKeyVideo : FrameTag::kLiveVideo, timeUs,
                         frame.data.data(), static_cast<uint32_t>(frame.data.size()), &packet);
        if (!SimSend(socket, wakeFd, packet))
            return;
        if (audio) {
            // Video and voice frames both last 40 ms, so one index serves for both. They also
            // share the sequence numbers.
            const std::vector<uint8_t>& voice = m_media.Tone()[index % m_media.Tone().size()];
            BuildMediaPacket(sequence++, FrameTag::kLiveAudio, timeUs, voice.data(),
                             static_cast<uint32_t>(voice.size()), &packet);
            if (!SimSend(socket, wakeFd, packet))
                return;
        }
        ++m_framesSent;
        ++index;
        // Adding to the due time, not to the present time, keeps small delays from piling up; a
        // stream that is behind sends without waiting until it has caught up. A slowFactor of 2
        // gives 80 ms a frame, and values below 1 count as 1.
        nextDue += kFrameIntervalUs * static_cast<uint64_t>(std::max(1, faults.slowFactor));
    }
}

uint64_t CSimLiveService::TalkbackBytes(const std::string& idNo) const
{
    std::lock_guard lock(m_voiceMutex);
    auto it = m_talkbackBytes.find(idNo);
    return it == m_talkbackBytes.end() ? 0 : it->second;
}

// The observer is called with m_voiceMutex held, so once this returns the former one is no longer
// called.
void CSimLiveService::SetTalkbackObserver(TalkbackObserver observer)
{
    std::lock_guard lock(m_voiceMutex);
    m_talkbackObserver = std::move(observer);
}

// The parser belongs to the connection and keeps an unfinished packet from one call to the next.
// One receive may complete several packets, so they are taken until Next gives no more.
bool CSimLiveService::ReadTalkback(SOCKET socket, const std::string& idNo, CStreamPacketParser* parser)
{
    const int n = RecvRaw(socket, parser->WriteSpace(), parser->WriteSpaceBytes());
    if (n <= 0)
        return false;
    parser->Commit(static_cast<size_t>(n));
    CStreamPacketParser::Packet packet;
    while (parser->Next(&packet)) {
        if (packet.type != kStreamMedia || !FrameTag::IsAudio(packet.tag))
            continue; // keep-alives
        // The two halves make one 64-bit time: high 1 and low 5 give 4294967301.
        const uint64_t timeUs = (static_cast<uint64_t>(packet.timeHigh) << 32) | packet.timeLow;
        // Held during the observer's call too, so the observer should not call TalkbackBytes or
        // SetTalkbackObserver, which take the same mutex.
        std::lock_guard lock(m_voiceMutex);
        m_talkbackBytes[idNo] += packet.frameLength;
        if (m_talkbackObserver)
            m_talkbackObserver(idNo, packet.frameLength, timeUs);
    }
    return true;
}

// Serves both voice monitoring and talkback. Either way the client is sent the tone; they differ
// in how its own bytes are read, by ReadClient or by ReadTalkback, which counts the voice
// received.
void CSimLiveService::ServeVoice(SOCKET socket, int wakeFd, const _IDNPacketHeader& header,
                                 const std::vector<uint8_t>& body)
{
    const bool talkback = header.command == kTalkbackOpen;
    VoiceOpenRequest request;
    if (!ParseVoiceOpenRequest(body.data(), body.size(), &request))
        return;
    const SimLiveFaults faults = Faults();
    uint8_t result = kLiveAccepted;
    int channels = 0;
    bool online = false;
    // The microphone channel is exempt from the channel count, but the vehicle still has to be
    // online.
    if (faults.refuseVoice || !m_media.IsLoaded() || m_media.Tone().empty())
        result = kLiveRefused;
    else if (!m_vehicles.LiveState(request.idNo, &channels, &online) || !online ||
             (request.channel != kDeviceMicrophoneChannel && request.channel >= static_cast<uint32_t>(channels)))
        result = kLiveOffline;
    std::vector<uint8_t> reply = BuildPacket(kLiveMainType, talkback ? kTalkbackReply : kVoiceMonitorReply, nullptr,
                                             header.sequence, 0, nullptr, 0);
    reply[45] = result;
    if (!SimSend(socket, wakeFd, reply) || result != kLiveAccepted)
        return;
    uint32_t sequence = 0;
    // This refusal comes after an accepting reply, as the end packet of the stream. Values other
    // than these two have no effect.
    if (talkback && (faults.talkbackRefusal == -13 || faults.talkbackRefusal == -14)) {
        SimSend(socket, wakeFd, BuildSmallStreamPacket(kStreamEnd, sequence, faults.talkbackRefusal));
        return;
    }
    // From here on the ways out lead through done, which takes the count back; a plain return
    // would leave it too high.
    ++m_voiceOpen;
    // The value at the start is remembered, and a change ends the connection at its next frame.
    // Connections opened after the change start from the new value and go on.
    const int cut = m_voiceCut;
    const auto& tone = m_media.Tone();
    CStreamPacketParser parser;
    std::vector<uint8_t> pending, packet;
    bool audio = false;
    uint64_t nextDue = SteadyUs();
    for (uint64_t index = 0;; ++index) {
        for (uint64_t now = SteadyUs(); now < nextDue; now = SteadyUs()) {
            const WaitResult wait =
                WaitSocketOrWake(socket, false, wakeFd, static_cast<DWORD>((nextDue - now + 999) / 1000));
            if (wait == WaitResult::Woken || wait == WaitResult::Error)
                goto done;
            if (wait == WaitResult::Ready &&
                !(talkback ? ReadTalkback(socket, request.idNo, &parser) : ReadClient(socket, &pending, &audio)))
                goto done;
        }
        if (m_voiceCut != cut)
            goto done; // cut: the connection closes without a word
        if (!m_vehicles.LiveState(request.idNo, &channels, &online) || !online) {
            SimSend(socket, wakeFd, BuildSmallStreamPacket(kStreamEnd, sequence, -9));
            goto done;
        }
        const std::vector<uint8_t>& voice = tone[index % tone.size()];
        // Stamped with the time of sending, unlike the frames in Stream, whose stamps are computed
        // from the index.
        BuildMediaPacket(sequence++, FrameTag::kLiveAudio, WallUs(), voice.data(), static_cast<uint32_t>(voice.size()),
                         &packet);
        if (!SimSend(socket, wakeFd, packet))
            goto done;
        nextDue += kFrameIntervalUs;
    }
done:
    --m_voiceOpen;
}
