/*
 * Runs voice sessions that play a device's voice and, for a talk-back, send captured voice back
 * over the same connection. The C functions at the end find a session through g_sessions and call
 * it. Start opens the audio and launches Work, which connects, sends the open request, reads the
 * answer and stays in RunConnection until a stop or a failure. Captured samples go from OnCaptured
 * through m_queue to SendQueued on the worker; received bytes go through m_parser to
 * HandlePackets, the decoder and the output.
 */
#include "platform/livrane/CVoiceSession.h"

#include "base/TickClock.h"
#include "common/FrameTags.h"
#include "platform/livrane/CLiveSession.h"
#include "platform/livrane/LiveConnection.h"
#include "protocol/PacketHeader.h"
#include "protocol/WireBytes.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>

namespace {

// G.726 at 40 kbit/s: 160 samples (20 ms) make a block of 100 bytes.
constexpr size_t kBlockSamples = 160;

std::mutex g_tapLock; // guards the tap; held while it runs
LVR_VoiceTapCallback g_tap = nullptr;
void* g_tapUser = nullptr;

uint64_t WallUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// Direction 1 is captured voice, stamped with the local wall clock; 0 is played voice, stamped
// with the time from its packet.
void Tap(CVoiceSession* session, int direction, const int16_t* samples, size_t count, uint64_t timeUs)
{
    std::lock_guard lock(g_tapLock);
    if (g_tap)
        g_tap(session, direction, samples, static_cast<int>(count), timeUs, g_tapUser);
}

// A partial send counts as a failure: the stream would be cut inside a packet, so the callers end
// the connection.
bool SendPacket(SOCKET socket, const std::vector<uint8_t>& bytes, int wakeFd)
{
    return SendAll(socket, bytes.data(), bytes.size(), 5000, wakeFd) == static_cast<int>(bytes.size());
}

std::mutex g_lock;                   // guards g_sessions
std::set<CVoiceSession*> g_sessions; // the open voice sessions

// Looks the pointer up before reading its kind, so a closed or made-up handle is never
// dereferenced. A handle of the other kind gives null as well.
CVoiceSession* Known(LVR_HANDLE handle, CVoiceSession::Kind kind)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto* session = static_cast<CVoiceSession*>(handle);
    return g_sessions.count(session) && session->GetKind() == kind ? session : nullptr;
}

// Only creates and registers the session; no connection is made before Start. A refused call
// leaves null in *session.
int Open(CVoiceSession::Kind kind, const char* idNo, int channel, LVR_HANDLE* session)
{
    if (!session)
        return 1;
    *session = nullptr;
    if (!idNo || channel < 0)
        return 1;
    auto* voice = new CVoiceSession(kind, idNo, channel);
    std::lock_guard<std::mutex> guard(g_lock);
    g_sessions.insert(voice);
    *session = voice;
    return 0;
}

int Close(LVR_HANDLE handle, CVoiceSession::Kind kind)
{
    auto* session = static_cast<CVoiceSession*>(handle);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_sessions.count(session) || session->GetKind() != kind)
            return 1;
        g_sessions.erase(session);
    }
    // Deleted after g_lock is released: the destructor waits for the worker, and a message
    // callback running there may need g_lock for a call of its own.
    delete session;
    return 0;
}

} // namespace

// The id is cut to 31 characters, which leaves room for a closing zero in the request's 32-byte
// field; a null id becomes an empty one.
CVoiceSession::CVoiceSession(Kind kind, const char* idNo, int channel)
    : m_kind(kind), m_request{idNo ? std::string(idNo, strnlen(idNo, 31)) : std::string(),
                              static_cast<uint32_t>(channel)}
{
}

CVoiceSession::~CVoiceSession()
{
    Stop();
}

void CVoiceSession::SetMessageCallback(void* user, LVR_VoiceMsgCallback callback)
{
    std::lock_guard lock(m_callbackLock);
    m_msgUser = user;
    m_msgCallback = callback;
}

// Clamps to 0..100, so 130 becomes 100 and -5 becomes 0. The value is kept when no output is open,
// and Start applies it to the one it creates.
void CVoiceSession::SetVolume(int volume)
{
    m_volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
    if (m_out)
        m_out->SetVolume(m_volume);
}

int CVoiceSession::Start()
{
    if (m_worker.IsRunning())
        return 1;
    m_out = CreateAudioOut();
    if (!m_out->Open(kVoiceSampleRate, 1))
        m_out = CreateAudioOut(AudioBackend::Null); // no output device: the session still runs
    m_out->Open(kVoiceSampleRate, 1);
    m_out->SetVolume(m_volume);
    {
        std::lock_guard lock(m_queueLock);
        m_linkUp = false;
        m_queue.clear();
        m_pending.clear();
    }
    // Capture may start before the connection exists, since OnCaptured drops the voice while
    // m_linkUp is false.
    if (m_kind == Kind::Talkback) {
        m_in = CreateAudioIn();
        auto capture = [this](const int16_t* samples, size_t count) { OnCaptured(samples, count); };
        if (!m_in->Start(kVoiceSampleRate, capture)) {
            m_in = CreateToneSource(kDefaultToneHz); // no microphone: the device hears a tone
            m_in->Start(kVoiceSampleRate, capture);
        }
    }
    const int result = m_worker.Start([this] { return Work(); });
    if (result != 0)
        Stop();
    return result;
}

// The order matters: the input first, since its thread calls OnCaptured, then the worker, which
// writes to m_out in HandlePackets, and the output last. The result is the worker's alone.
int CVoiceSession::Stop()
{
    if (m_in)
        m_in->Stop(); // no capture callback runs after this
    m_in.reset();
    const int result = m_worker.Stop();
    if (m_out)
        m_out->Close();
    m_out.reset();
    return result;
}

void CVoiceSession::Report(int status)
{
    std::lock_guard lock(m_callbackLock);
    if (m_msgCallback)
        m_msgCallback(status, m_msgUser);
}

// Codes whole blocks of 160 samples and queues all blocks of one call as one frame. With 50
// samples pending, a call with 300 makes 350: two blocks are coded and 30 samples stay pending.
void CVoiceSession::OnCaptured(const int16_t* samples, size_t count)
{
    const uint64_t now = WallUs();
    // The tap comes before the link check, so it also hears what is captured while nobody listens.
    Tap(this, 1, samples, count, now);
    QueuedFrame frame;
    frame.timeUs = now;
    {
        std::lock_guard lock(m_queueLock);
        if (!m_linkUp)
            return; // nobody listens yet: the voice is not kept
        m_pending.insert(m_pending.end(), samples, samples + count);
        size_t used = 0;
        while (m_pending.size() - used >= kBlockSamples) {
            m_encoder.EncodeBlock(m_pending.data() + used, kBlockSamples, &frame.bytes);
            used += kBlockSamples;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
        if (frame.bytes.empty())
            return;
        if (m_queue.size() >= kMaxQueuedFrames)
            m_queue.pop_front();
        m_queue.push_back(std::move(frame));
    }
    // The worker picks the frame up within its next short wait. Its wake
    // pipe is left to stops: a send that sees the pipe readable gives up.
}

// Makes one connection and does not retry. The final status is reported only if no stop was asked
// for, so Stop itself brings no message.
uint32_t CVoiceSession::Work()
{
    m_flowReported = false;
    m_parser.Reset();
    m_decoder.Reset();
    char address[80] = {};
    char sessionId[40] = {};
    int port = 0, linkType = 0;
    IRP_GetLoginState(address, &port, sessionId, &linkType);
    const SOCKET socket = LiveConnectWake(address, port, m_worker.WakeFd(), kConnectMs);
    if (socket == INVALID_SOCKET) {
        if (!m_worker.WaitStopEvent(0))
            Report(-2);
        return 0;
    }
    // Voice goes out in small packets as it is captured: none waits for
    // the acknowledgement of the one before.
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    int status = -2;
    const uint16_t command = m_kind == Kind::Monitor ? kVoiceMonitorOpen : kTalkbackOpen;
    if (SendPacket(socket, BuildVoiceOpenRequest(command, sessionId, static_cast<uint8_t>(linkType), m_request),
                   m_worker.WakeFd())) {
        status = ReadAnswer(socket);
        if (status == 0)
            status = RunConnection(socket, sessionId);
    }
    {
        // The capture thread may still run after the connection broke; with m_linkUp false it
        // stops filling the queue.
        std::lock_guard lock(m_queueLock);
        m_linkUp = false;
        m_queue.clear();
    }
    close(socket);
    if (!m_worker.WaitStopEvent(0))
        Report(status);
    return 0;
}

int CVoiceSession::ReadAnswer(SOCKET socket)
{
    return ReadLiveOpenAnswer(socket, m_worker, m_kind == Kind::Monitor ? kVoiceMonitorReply : kTalkbackReply,
                              kAnswerMs);
}

// Takes the whole queue in one swap and sends without the lock, so the capture thread never waits
// for the socket. When a send fails, the frames not yet sent are dropped with the local queue.
bool CVoiceSession::SendQueued(SOCKET socket, uint32_t* sequence)
{
    std::deque<QueuedFrame> frames;
    {
        std::lock_guard lock(m_queueLock);
        frames.swap(m_queue);
    }
    std::vector<uint8_t> packet;
    for (const QueuedFrame& frame : frames) {
        BuildMediaPacket((*sequence)++, FrameTag::kLiveAudio, frame.timeUs, frame.bytes.data(),
                         static_cast<uint32_t>(frame.bytes.size()), &packet);
        if (!SendPacket(socket, packet, m_worker.WakeFd()))
            return false;
    }
    return true;
}

int CVoiceSession::RunConnection(SOCKET socket, const std::string& sessionId)
{
    DWORD lastReceive = GetTickCount();
    DWORD lastKeepAlive = GetTickCount();
    uint32_t sequence = 0;
    if (m_kind == Kind::Talkback) {
        std::lock_guard lock(m_queueLock);
        m_linkUp = true;
    }
    while (!m_worker.WaitStopEvent(0)) {
        if (m_kind == Kind::Talkback && !SendQueued(socket, &sequence))
            return -2;
        if (GetElapsedTicks(lastKeepAlive) >= kKeepAliveMs) {
            lastKeepAlive = GetTickCount();
            // A talk-back's keep-alive belongs to the same packet stream as its voice and takes
            // the next sequence number; a monitor sends a command with the session id instead.
            const std::vector<uint8_t> keepAlive = m_kind == Kind::Monitor
                                                       ? BuildLiveKeepAlive(sessionId.c_str())
                                                       : BuildSmallStreamPacket(kStreamKeepAlive, sequence++, 0);
            if (!SendPacket(socket, keepAlive, m_worker.WakeFd()))
                return -2;
        }
        // The capture does not wake the worker, so a talk-back waits in short steps to look at its
        // queue again; a monitor sends nothing but keep-alives here and can wait longer.
        const DWORD step = m_kind == Kind::Talkback ? kSendStepMs : 100;
        size_t received = 0;
        const LiveReceive got =
            ReceiveLiveBytes(socket, m_worker, step, kSilenceMs, &m_parser, &lastReceive, &received);
        if (got == LiveReceive::Failed)
            return -2;
        if (got == LiveReceive::Idle)
            continue;
        int status = 0;
        if (!HandlePackets(&status))
            return status;
    }
    // A stop ended the loop; Work checks for the same stop and does not report this 0.
    return 0;
}

// Handles packets until the parser has no whole one left. An end packet stops this at once, and
// its code passes only if the session's kind knows it: -13 ends a talk-back with -13 but a monitor
// with -2.
bool CVoiceSession::HandlePackets(int* status)
{
    CStreamPacketParser::Packet packet;
    while (m_parser.Next(&packet)) {
        if (packet.type == kStreamEnd) {
            const int32_t value = StreamEndCode(packet);
            const bool known = value == -9 || (m_kind == Kind::Talkback && (value == -13 || value == -14));
            *status = known ? value : -2;
            return false;
        }
        if (packet.type != kStreamMedia || !FrameTag::IsAudio(packet.tag))
            continue; // keep-alive, video, or a type of a later version
        // Reported once per run, at the first audio packet, even when the sound is off.
        if (!m_flowReported) {
            m_flowReported = true;
            Report(0);
        }
        m_pcm.clear();
        // Decoded with the sound off too, so the decoder's state follows the stream and the sound
        // can be switched on in the middle.
        m_decoder.DecodeFrame(packet.frame, packet.frameLength, &m_pcm);
        if (m_pcm.empty() || !m_soundOn)
            continue;
        m_out->Write(m_pcm.data(), m_pcm.size());
        // The two halves make one 64-bit time: high 1 and low 5 give 4294967301.
        Tap(this, 0, m_pcm.data(), m_pcm.size(),
            (static_cast<uint64_t>(packet.timeHigh) << 32) | static_cast<uint64_t>(packet.timeLow));
    }
    return true;
}

// Emptying the set first makes the handles unknown to the C functions; the sessions are then
// deleted without g_lock, for the same reason as in Close.
void CloseAllVoiceSessions()
{
    std::set<CVoiceSession*> sessions;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        sessions.swap(g_sessions);
    }
    for (CVoiceSession* session : sessions)
        delete session;
}

// ---- The C interface --------------------------------------------------------------

using Kind = CVoiceSession::Kind;

// The three unnamed numbers have no effect.
int LVR_OpenVoiceMonitor(const char* idNo, int channel, int, int, int, LVR_HANDLE* session)
{
    return Open(Kind::Monitor, idNo, channel, session);
}

int LVR_SetVoiceMonitorMsgCB(LVR_HANDLE handle, void* user, LVR_VoiceMsgCallback callback)
{
    CVoiceSession* session = Known(handle, Kind::Monitor);
    if (!session)
        return 1;
    session->SetMessageCallback(user, callback);
    return 0;
}

int LVR_StartVoiceMonitor(LVR_HANDLE handle)
{
    CVoiceSession* session = Known(handle, Kind::Monitor);
    return session ? session->Start() : 1;
}

int LVR_StopVoiceMonitor(LVR_HANDLE handle)
{
    CVoiceSession* session = Known(handle, Kind::Monitor);
    return session ? session->Stop() : 1;
}

// Stops a running session too. The handle is unknown afterwards, so a second close returns 1.
int LVR_CloseVoiceMonitor(LVR_HANDLE handle)
{
    return Close(handle, Kind::Monitor);
}

// A new session is silent until this is called with a non-zero value; the connection and the
// status messages do not depend on it.
int LVR_SetVoiceMonitorSound(LVR_HANDLE handle, int on)
{
    CVoiceSession* session = Known(handle, Kind::Monitor);
    if (!session)
        return 1;
    session->SetSound(on != 0);
    return 0;
}

int LVR_SetVoiceMonitorVolume(LVR_HANDLE handle, int volume)
{
    CVoiceSession* session = Known(handle, Kind::Monitor);
    if (!session)
        return 1;
    session->SetVolume(volume);
    return 0;
}

int LVR_OpenTalkback(const char* idNo, int channel, int, LVR_HANDLE* session)
{
    return Open(Kind::Talkback, idNo, channel, session);
}

int LVR_SetTalkbackMsgCB(LVR_HANDLE handle, void* user, LVR_VoiceMsgCallback callback)
{
    CVoiceSession* session = Known(handle, Kind::Talkback);
    if (!session)
        return 1;
    session->SetMessageCallback(user, callback);
    return 0;
}

int LVR_StartTalkback(LVR_HANDLE handle)
{
    CVoiceSession* session = Known(handle, Kind::Talkback);
    return session ? session->Start() : 1;
}

int LVR_StopTalkback(LVR_HANDLE handle)
{
    CVoiceSession* session = Known(handle, Kind::Talkback);
    return session ? session->Stop() : 1;
}

int LVR_CloseTalkback(LVR_HANDLE handle)
{
    return Close(handle, Kind::Talkback);
}

int LVR_SetTalkbackSound(LVR_HANDLE handle, int on)
{
    CVoiceSession* session = Known(handle, Kind::Talkback);
    if (!session)
        return 1;
    session->SetSound(on != 0);
    return 0;
}

// Acts on the device's voice played here, not on the captured voice.
int LVR_SetTalkbackVolume(LVR_HANDLE handle, int volume)
{
    CVoiceSession* session = Known(handle, Kind::Talkback);
    if (!session)
        return 1;
    session->SetVolume(volume);
    return 0;
}

// Waits for a running tap to end, so once this returns the old callback and its user pointer are
// no longer used. The lock is not recursive, so a tap must not call this function. Null turns the
// tap off.
void LVR_SetVoiceTap(LVR_VoiceTapCallback callback, void* user)
{
    std::lock_guard lock(g_tapLock);
    g_tap = callback;
    g_tapUser = user;
}
