// The simulator's media service: live streams of the fleet's device
// channels on TCP connections to the login port (platform/livrane/
// PROTOCOL.md). Every channel has a main stream (D1 704x576) and a
// sub-stream (CIF 352x288), 25 frames a second with a key frame every
// second, looping the clips of CSimLiveMedia; after "enable audio" a G.726
// tone is added.
//
// A snapshot connection (command 15) gets the test picture's JPEG in
// pieces of at most 16 KiB, then an end packet of status -12; offline
// devices are answered with result 2, as live opens.
//
// Steering: refuse every open; cut each stream after N frames (the
// connection closes without an end packet); slow the streams down (frame
// interval times N). A device set offline (CSimVehicles::SetOnline) is
// refused with result 2 and ends a running stream with an end packet of
// status -9.
//
// Voice monitoring (command 11, channel 98 the device's microphone) and
// talk-back (command 13) connections get the G.726 tone, one 40 ms frame
// every 40 ms; a talk-back's incoming voice frames are counted per device.
// Steering: refuse voice (result 1), refuse talk-back by the device (an end
// packet of -13 or -14 after the answer), cut every running voice session
// (the connection closes without a word).
//
// Threads: connections run on the listener's connection threads; the
// steering members may be called from any thread.
#pragma once

#include "net/NetSocket.h"
#include "platform/livrane/LiveProtocol.h"
#include "protocol/PacketHeader.h"
#include "simserver/CSimLiveMedia.h"
#include "simserver/CSimVehicles.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

struct SimLiveFaults {
    bool refuse = false;
    int snapshotFailCode = 0;      // non-zero: a snapshot ends with this code instead of its pieces
    bool snapshotShuffled = false; // pieces out of order and overlapping
    bool refuseVoice = false;      // voice monitoring and talk-back opens are refused
    int talkbackRefusal = 0;       // -13 or -14: the device refuses every talk-back with it
    int cutAfterFrames = -1;       // -1: never
    int slowFactor = 1;            // frame interval × this
};

class CSimLiveService {
public:
    explicit CSimLiveService(CSimVehicles& vehicles);

    // Loads the clips (see CSimLiveMedia::Load); false when they are
    // missing: every open is then refused.
    bool LoadMedia(const std::string& folder = {});
    const CSimLiveMedia& Media() const { return m_media; }

    // Serves one connection whose first header has been read already.
    void ServeConnection(SOCKET socket, int wakeFd, const uint8_t* head);

    SimLiveFaults Faults() const;
    void SetFaults(const SimLiveFaults& faults);
    int OpenStreams() const { return m_open; }
    // Frames sent over all streams since the start.
    uint64_t FramesSent() const { return m_framesSent; }

private:
    uint8_t Decide(const std::string& idNo, uint32_t channel, uint32_t stream) const;
    void SendSnapshot(SOCKET socket, int wakeFd);
    void Stream(SOCKET socket, int wakeFd, const std::string& idNo, uint32_t channel, uint32_t stream);
    // Reads what the client sent (enable audio, keep-alives); false when
    // it closed.
    bool ReadClient(SOCKET socket, std::vector<uint8_t>* pending, bool* audio);

    CSimVehicles& m_vehicles;
    CSimLiveMedia m_media;      // loaded once before serving
    mutable std::mutex m_mutex; // guards m_faults
    SimLiveFaults m_faults;
    std::atomic<int> m_open{0};
    std::atomic<uint64_t> m_framesSent{0};

public:
    // Snapshots sent complete since the start.
    int SnapshotsSent() const { return m_snapshotsSent; }
    const std::vector<uint8_t>& SnapshotPicture() const { return m_media.Snapshot(); }

    // Voice: sessions running now, talk-back voice bytes received from a
    // device (the frames' data), and cutting every running voice session.
    int VoiceSessions() const { return m_voiceOpen; }
    uint64_t TalkbackBytes(const std::string& idNo) const;
    void CutVoiceSessions() { ++m_voiceCut; }
    // Sees every talk-back voice frame as it arrives: device, frame bytes,
    // the frame's time stamp (microseconds since 1970). Set before serving.
    using TalkbackObserver = std::function<void(const std::string& idNo, size_t bytes, uint64_t timeUs)>;
    void SetTalkbackObserver(TalkbackObserver observer);

private:
    void ServeVoice(SOCKET socket, int wakeFd, const _IDNPacketHeader& header, const std::vector<uint8_t>& body);
    // Reads the talk-back's voice packets; false when the client closed.
    bool ReadTalkback(SOCKET socket, const std::string& idNo, CStreamPacketParser* parser);

    std::atomic<int> m_snapshotsSent{0};
    std::atomic<int> m_voiceOpen{0};
    std::atomic<int> m_voiceCut{0};
    mutable std::mutex m_voiceMutex; // guards the two fields below
    std::map<std::string, uint64_t> m_talkbackBytes;
    TalkbackObserver m_talkbackObserver;
};
