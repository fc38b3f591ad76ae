/*
 * Replaces the live-media library's calls with sessions that do nothing until the test drives
 * them. LVR_OpenLive makes a session and registers it in the process-wide object, the setters
 * store the player's callbacks in it, and the test then calls Status or Frame to run those
 * callbacks as the library's thread would. Start, stop and close only set flags and note the call,
 * so a test can check their order. A closed session stays readable until Reset.
 */
#include "client/video/tests/FakeLivrane.h"

FakeLivrane& FakeLivrane::Get()
{
    static FakeLivrane fake;
    return fake;
}

// Frees every session, closed or not, so pointers taken from Sessions or held by a player are
// invalid afterwards; players must have let go of theirs first.
void FakeLivrane::Reset()
{
    std::lock_guard lock(mutex);
    for (FakeLiveSession* s : m_sessions)
        delete s;
    m_sessions.clear();
    calls.clear();
    bitRate = 0;
}

std::vector<FakeLiveSession*> FakeLivrane::Sessions()
{
    std::lock_guard lock(mutex);
    return m_sessions;
}

int FakeLivrane::OpenCount()
{
    std::lock_guard lock(mutex);
    int open = 0;
    for (FakeLiveSession* s : m_sessions)
        open += s->closed ? 0 : 1;
    return open;
}

// Runs the callback under the session's lock, so a thread replacing the callback waits until it
// has returned. A callback that sets a callback of its own session would deadlock. The fake's own
// mutex is not held, so the callback may make calls that Note records.
void FakeLivrane::Status(FakeLiveSession* s, int status)
{
    std::lock_guard lock(s->callbackLock);
    if (s->msg)
        s->msg(status, s->msgUser);
}

// Locks as Status does. Each frame carries the same time arguments, 1000 and 0, so tests cannot
// tell frames apart by time.
void FakeLivrane::Frame(FakeLiveSession* s, const char* data, int length, uint32_t tag)
{
    std::lock_guard lock(s->callbackLock);
    if (s->data)
        s->data(data, length, tag, 1000, 0, s->dataUser);
}

// The session and its "OpenLive" entry are added under one lock, so a reader holding the mutex
// sees both or neither.
void FakeLivrane::Register(FakeLiveSession* s)
{
    std::lock_guard lock(mutex);
    m_sessions.push_back(s);
    calls.push_back("OpenLive");
}

void FakeLivrane::Note(const std::string& call)
{
    std::lock_guard lock(mutex);
    calls.push_back(call);
}

namespace {
int g_context;
FakeLiveSession* Session(LVR_HANDLE h)
{
    return static_cast<FakeLiveSession*>(h);
}
} // namespace

void* LVR_GetMediaContext(int)
{
    return &g_context;
}

int LVR_Shutdown(void)
{
    return 0;
}

int LVR_HasMediaContext(void)
{
    return 1;
}

int LVR_OpenLive(const char* idNo, int channel, int stream, int mode, int, LVR_HANDLE* out)
{
    auto* s = new FakeLiveSession();
    s->idNo = idNo;
    s->channel = channel;
    s->stream = stream;
    s->mode = mode;
    FakeLivrane::Get().Register(s);
    *out = s;
    return 0;
}

int LVR_SetLiveMsgCB(LVR_HANDLE h, void* user, LVR_LiveMsgCallback callback)
{
    std::lock_guard lock(Session(h)->callbackLock);
    Session(h)->msg = callback;
    Session(h)->msgUser = user;
    return 0;
}

int LVR_SetLiveDataCB(LVR_HANDLE h, void* user, LVR_LiveDataCallback callback)
{
    std::lock_guard lock(Session(h)->callbackLock);
    Session(h)->data = callback;
    Session(h)->dataUser = user;
    return 0;
}

int LVR_StartLive(LVR_HANDLE h, int)
{
    Session(h)->started = true;
    FakeLivrane::Get().Note("StartLive");
    return 0;
}

int LVR_StopLive(LVR_HANDLE h)
{
    Session(h)->stopped = true;
    FakeLivrane::Get().Note("StopLive");
    return 0;
}

int LVR_CloseLive(LVR_HANDLE h)
{
    Session(h)->closed = true; // kept for the test to look at; Reset frees it
    FakeLivrane::Get().Note("CloseLive");
    return 0;
}

// Counts requests whatever the second argument says; switching on and off are not told apart.
int LVR_EnableAudio(LVR_HANDLE h, int)
{
    ++Session(h)->audioRequests;
    FakeLivrane::Get().Note("EnableAudio");
    return 0;
}

int LVR_GetBitRate(LVR_HANDLE, int* kbps)
{
    FakeLivrane::Get().Note("GetBitRate");
    *kbps = FakeLivrane::Get().bitRate;
    return 0;
}

// Voice sessions: the cells only ask the voice objects who is listened to
// or talked with; every session opens and starts, and plays nothing.
namespace {
int g_voiceSession = 0;
// The voice sessions share one dummy address, so a handle does not say which session it is; a null
// out is refused with 1.
int OpenVoice(LVR_HANDLE* out)
{
    if (!out)
        return 1;
    *out = &g_voiceSession;
    return 0;
}
} // namespace

int LVR_OpenVoiceMonitor(const char*, int, int, int, int, LVR_HANDLE* out)
{
    return OpenVoice(out);
}
int LVR_SetVoiceMonitorMsgCB(LVR_HANDLE, void*, LVR_VoiceMsgCallback)
{
    return 0;
}
int LVR_StartVoiceMonitor(LVR_HANDLE)
{
    return 0;
}
int LVR_StopVoiceMonitor(LVR_HANDLE)
{
    return 0;
}
int LVR_CloseVoiceMonitor(LVR_HANDLE)
{
    return 0;
}
int LVR_SetVoiceMonitorSound(LVR_HANDLE, int)
{
    return 0;
}
int LVR_SetVoiceMonitorVolume(LVR_HANDLE, int)
{
    return 0;
}
int LVR_OpenTalkback(const char*, int, int, LVR_HANDLE* out)
{
    return OpenVoice(out);
}
int LVR_SetTalkbackMsgCB(LVR_HANDLE, void*, LVR_VoiceMsgCallback)
{
    return 0;
}
int LVR_StartTalkback(LVR_HANDLE)
{
    return 0;
}
int LVR_StopTalkback(LVR_HANDLE)
{
    return 0;
}
int LVR_CloseTalkback(LVR_HANDLE)
{
    return 0;
}
int LVR_SetTalkbackSound(LVR_HANDLE, int)
{
    return 0;
}
int LVR_SetTalkbackVolume(LVR_HANDLE, int)
{
    return 0;
}
