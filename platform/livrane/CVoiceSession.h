// One voice session of our live-media library (LivraneVoice.h): a TCP
// connection to the login server's media service that receives a device's
// voice and plays it; a talk-back also sends the operator's voice,
// captured from the audio input and coded as G.726 at 40 kbit/s
// (PROTOCOL.md).
//
// Threads: the public members run on the caller's thread. The worker
// receives, decodes and plays, and sends what the capture queued; the
// capture callback (the input's thread) codes and queues. The message
// callback runs on the worker under the callback lock, as for live
// sessions.
#pragma once

#include "media/audio/AudioIn.h"
#include "media/audio/AudioOut.h"
#include "media/audio/VoiceCodec.h"
#include "net/CWakeableThread.h"
#include "platform/livrane/LiveProtocol.h"
#include "platform/livrane/LivraneVoice.h"
#include "platform/livrane/VoiceSessionRegistry.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CVoiceSession {
public:
    enum class Kind { Monitor, Talkback };
    CVoiceSession(Kind kind, const char* idNo, int channel);
    ~CVoiceSession();
    CVoiceSession(const CVoiceSession&) = delete;
    CVoiceSession& operator=(const CVoiceSession&) = delete;

    Kind GetKind() const { return m_kind; }
    void SetMessageCallback(void* user, LVR_VoiceMsgCallback callback);
    // 0 when the worker started; 1 when it runs already.
    int Start();
    // 0 when a worker was stopped; 1 when none ran.
    int Stop();
    void SetSound(bool on) { m_soundOn = on; }
    void SetVolume(int volume);

    // Captured voice waiting to go out is capped at this many frames (1 s);
    // the oldest goes first when the link cannot keep up.
    static constexpr size_t kMaxQueuedFrames = 50;
    static constexpr DWORD kConnectMs = 10000;
    static constexpr DWORD kAnswerMs = 15000;
    static constexpr DWORD kSilenceMs = 15000;
    static constexpr DWORD kKeepAliveMs = 5000;
    // A talk-back's worker looks for captured voice this often.
    static constexpr DWORD kSendStepMs = 10;

private:
    uint32_t Work();
    int ReadAnswer(SOCKET socket);
    int RunConnection(SOCKET socket, const std::string& sessionId);
    bool HandlePackets(int* status);
    bool SendQueued(SOCKET socket, uint32_t* sequence);
    void Report(int status);
    void OnCaptured(const int16_t* samples, size_t count);

    const Kind m_kind;
    const VoiceOpenRequest m_request;

    std::recursive_mutex m_callbackLock; // guards the two fields below; held while a callback runs
    void* m_msgUser = nullptr;
    LVR_VoiceMsgCallback m_msgCallback = nullptr;

    std::atomic<bool> m_soundOn{false};
    std::atomic<int> m_volume{100};
    std::unique_ptr<IAudioOut> m_out; // opened by Start, closed by Stop
    std::unique_ptr<IAudioIn> m_in;   // talk-back only

    // The capture side: coded frames waiting for the worker.
    std::mutex m_queueLock; // guards the fields below
    bool m_linkUp = false;  // frames are queued only while the device listens
    struct QueuedFrame {
        std::vector<uint8_t> bytes;
        uint64_t timeUs = 0; // when its last samples were taken
    };
    std::deque<QueuedFrame> m_queue;
    std::vector<int16_t> m_pending; // samples short of a whole block
    CVoiceEncoder m_encoder{VoiceCodec::G726_40};

    // Worker only.
    bool m_flowReported = false;
    CVoiceDecoder m_decoder;
    std::vector<int16_t> m_pcm;
    CStreamPacketParser m_parser;

    CWakeableThread m_worker;
};
