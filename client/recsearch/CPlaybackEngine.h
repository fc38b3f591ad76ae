// The stream side of the remote playback dialog: a server playback session
// feeding a frame ring, a feeder thread handing the ring's frames to a
// decoder at the pace the decoder takes them, the hold and release of the
// server by the ring's fill, the seek, and the user data of the stream
// (speed and position) read from its "99dc" frames.
//
// The session and decoder calls go through IPlaybackBackend, so tests run
// the engine against fakes; the dialog gives it the real Brevant and
// Dexalon calls.
//
// Threads: Start, Stop, Seek, Pause, SetSpeed and PlayTimeMs on the
// user-interface thread; OnData on the session's thread; the feeder on its
// own thread; OnUserData on the decoder's thread. The engine lock guards
// the ring, the pending frame and the decoder input.
#pragma once

#include "common/CAutoLock.h"
#include "common/CBaseThread.h"
#include "common/CFrameBuf.h"
#include "common/CMutexLock.h"
#include "common/CUniqueHandle.h"
#include "protocol/PlaybackUserData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Microsecond time of the end marker, and the decoder's play time that
// follows it.
constexpr uint64_t kPlaybackEndStampUs = 90000000000ull;
constexpr uint32_t kPlaybackNoPlayTimeMs = 90000000;
constexpr uint32_t kPlaybackKeyTag = 0x63643000;
constexpr uint32_t kDecoderUserDataType = 4; // DXL_FRAME_USER

class IPlaybackBackend {
public:
    using MsgCallback = void (*)(int type, int value, void* user);
    using DataCallback = void (*)(const void* subHeader, int subHeaderLength, const void* data, int length, void* user);
    using UserDataCallback = void (*)(const void* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh,
                                      void* user);
    virtual ~IPlaybackBackend() = default;
    // Session (the server's playback).
    virtual void* OpenSession(void* user, MsgCallback msg, DataCallback data) = 0;
    virtual void StartSession(void* session, const char* idNo, int channel, int year, int month, int day,
                              int beginSecond, int endSecond) = 0;
    virtual void ControlSession(void* session, int code, int value) = 0;
    virtual void CloseSession(void* session) = 0;
    // Decoder: created, opened with its input buffer, shown in the window,
    // in playback mode at the speed step, sound on, the user-data callback
    // set. Null when none could be made.
    virtual void* CreateDecoder(void* window, int speedStep, void* user, UserDataCallback callback) = 0;
    virtual int ConvertFrameType(uint32_t tag) = 0;
    // -3: not taken.
    virtual int InputFrame(void* decoder, const void* data, int length, int type, uint32_t timeLow,
                           uint32_t timeHigh) = 0;
    virtual void ResetBuffer(void* decoder) = 0;
    virtual void SetPlayTime(void* decoder, uint32_t ms) = 0;
    virtual void Pause(void* decoder, int pause) = 0;
    virtual void SetSpeed(void* decoder, int step) = 0;
    virtual uint32_t GetPlayTime(void* decoder) = 0;
    virtual void DestroyDecoder(void* decoder) = 0;
};

struct PlaybackRequest {
    std::string idNo;
    int channel = 0;
    int year = 0, month = 0, day = 0;
    int beginSecond = 0, endSecond = 0;
    void* window = nullptr; // the video area
    int speedStep = 0;
};

class CPlaybackEngine {
public:
    static constexpr int32_t kRingFrames = 10000;
    static constexpr int32_t kRingBytes = 20971520;        // 20 MiB
    static constexpr int32_t kFeedBytes = 608256;          // the largest frame
    static constexpr int32_t kHoldBelowFree = 15728640;    // more than 5 MiB waiting
    static constexpr int32_t kReleaseAboveFree = 18874368; // less than 2 MiB waiting
    // The ring runs out of descriptors long before its bytes with small
    // frames (10000 CIF frames and their voice are a few MiB): it holds the
    // server by the frames waiting too.
    static constexpr int32_t kHoldAboveFrames = 6000;
    static constexpr int32_t kReleaseBelowFrames = 3000;
    static constexpr int kFramesPerPass = 64;
    static constexpr DWORD kPassMs = 10;

    explicit CPlaybackEngine(IPlaybackBackend* backend);
    ~CPlaybackEngine();
    CPlaybackEngine(const CPlaybackEngine&) = delete;
    CPlaybackEngine& operator=(const CPlaybackEngine&) = delete;

    // A new position of the stream's user data (on the decoder's thread).
    void SetPositionHandler(std::function<void(const PlaybackGps&)> handler) { m_onPosition = std::move(handler); }
    // Session messages (type, value) (on the session's thread).
    void SetStateHandler(std::function<void(int, int)> handler) { m_onState = std::move(handler); }

    // Creates the ring, the decoder and the session and starts them; with
    // feederThread false the caller runs the passes (tests).
    bool Start(const PlaybackRequest& request, bool feederThread = true);
    // Stops the feeder (joined), closes the session, destroys the decoder.
    void Stop();
    bool IsPlaying() const { return static_cast<bool>(m_session); }
    bool HasDecoder() const { return static_cast<bool>(m_decoder); }
    void* Decoder() const { return m_decoder.Get(); } // for tests and benchmarks

    // A seek to the second of the day, done by the feeder's next pass.
    void RequestSeek(int secondOfDay);
    void Pause(bool pause);
    void SetSpeed(int step); // the decoder only: the server is paced by the ring
    // The decoder's play time in ms of the day, the end second's when the
    // end marker was shown; 0 without a decoder.
    uint32_t PlayTimeMs() const;

    // One pass of the feeder: the seek, the flow control, then frames until
    // one is refused, the ring is empty or kFramesPerPass went.
    void FeedPass();

    // The session's data callback.
    void OnData(const void* subHeader, int subHeaderLength, const void* data, int length);
    void OnUserData(const void* data, int length, uint32_t tag);

    // Observation.
    bool ServerHeld() const { return m_serverHeld; }
    int32_t RingUsedBytes();
    int32_t PeakRingBytes() const { return m_peakUsed; }
    uint64_t LostFrames() const { return m_lost; }
    uint64_t FedFrames() const { return m_fed; }
    int LastSpeedTenths() const { return m_speedTenths; }
    bool LastSpeedMiles() const { return m_speedMiles; }

private:
    static void DataThunk(const void* subHeader, int subHeaderLength, const void* data, int length, void* user);
    static void MsgThunk(int type, int value, void* user);
    static void UserDataThunk(const void* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh,
                              void* user);
    // Offers the frame in the feed buffer; true when taken.
    bool OfferFrame(const _tagFrameHead& head);

    IPlaybackBackend* m_backend;
    CMutexLock m_lock; // the ring, the pending frame, the decoder input
    CFrameBuf m_ring;
    std::vector<uint8_t> m_feed;
    _tagFrameHead m_pending{};
    bool m_hasPending = false;
    bool m_waitKey = true;
    bool m_serverHeld = false;
    CUniqueCallsHandle<IPlaybackBackend, void*, &IPlaybackBackend::CloseSession> m_session{m_backend};
    CUniqueCallsHandle<IPlaybackBackend, void*, &IPlaybackBackend::DestroyDecoder> m_decoder{m_backend};
    int m_endSecond = 0;
    std::atomic<int> m_seekSecond{-1};
    std::atomic<int> m_speedTenths{0};
    std::atomic<bool> m_speedMiles{false};
    std::atomic<int32_t> m_peakUsed{0};
    std::atomic<uint64_t> m_lost{0};
    std::atomic<uint64_t> m_fed{0};
    CBaseThread m_feeder;
    std::function<void(const PlaybackGps&)> m_onPosition;
    std::function<void(int, int)> m_onState;
};
