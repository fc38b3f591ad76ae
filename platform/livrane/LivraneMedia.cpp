/*
 * Puts a C interface over CLiveSession and owns both the open sessions and the single media
 * context. A handle is the session's own address, and it counts only while that address is in
 * g_sessions, which the open calls fill and the close calls and LVR_Shutdown empty. Live and
 * snapshot sessions share the class and the set; the snapshot setters, start and stop also check
 * the kind.
 */
#include "platform/livrane/LivraneMedia.h"

#include "platform/livrane/CLiveSession.h"
#include "platform/livrane/VoiceSessionRegistry.h"

#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

// What a media context holds.
struct MediaContext {
    int generation = 0;
};

std::mutex g_lock;
MediaContext* g_context = nullptr; // guarded by g_lock
int g_generation = 0;
std::set<CLiveSession*> g_sessions; // guarded by g_lock; the open sessions

// The handle is only compared with the set's entries, not dereferenced, so a null or foreign
// pointer gives null and the caller returns 1.
CLiveSession* Known(LVR_HANDLE handle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto* session = static_cast<CLiveSession*>(handle);
    return g_sessions.count(session) ? session : nullptr;
}

} // namespace

void* LVR_GetMediaContext(int reserved)
{
    if (reserved != 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_context) {
        g_context = new MediaContext();
        // The counter outlives the context: the first context gets 1, and one made after a
        // shut-down gets 2.
        g_context->generation = ++g_generation;
    }
    return g_context;
}

int LVR_Shutdown(void)
{
    bool released = false;
    std::set<CLiveSession*> sessions;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        released = g_context != nullptr;
        delete g_context;
        g_context = nullptr;
        // Emptying the set under the lock makes the handles unknown at once. The deletes come
        // after it, because closing a session waits for a running callback, and that callback may
        // itself need g_lock to call in here.
        sessions.swap(g_sessions);
    }
    for (CLiveSession* session : sessions)
        delete session;
    CloseAllVoiceSessions();
    IRP_UnInitialize();
    return released ? 0 : 1;
}

int LVR_HasMediaContext(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_context ? 1 : 0;
}

int LVR_OpenLive(const char* idNo, int channel, int stream, int connectMode, int reserved, LVR_HANDLE* session)
{
    if (!session)
        return 1;
    *session = nullptr;
    if (!idNo || channel < 0 || (stream != 0 && stream != 1))
        return 1;
    auto* live = new CLiveSession(idNo, channel, stream, connectMode, reserved);
    std::lock_guard<std::mutex> guard(g_lock);
    g_sessions.insert(live);
    *session = live;
    return 0;
}

int LVR_SetLiveMsgCB(LVR_HANDLE handle, void* user, LVR_LiveMsgCallback callback)
{
    CLiveSession* session = Known(handle);
    if (!session)
        return 1;
    session->SetMessageCallback(user, callback);
    return 0;
}

int LVR_SetLiveDataCB(LVR_HANDLE handle, void* user, LVR_LiveDataCallback callback)
{
    CLiveSession* session = Known(handle);
    if (!session)
        return 1;
    session->SetDataCallback(user, callback);
    return 0;
}

int LVR_StartLive(LVR_HANDLE handle, int)
{
    CLiveSession* session = Known(handle);
    return session ? session->Start() : 1;
}

int LVR_StopLive(LVR_HANDLE handle)
{
    CLiveSession* session = Known(handle);
    return session ? session->Stop() : 1;
}

int LVR_CloseLive(LVR_HANDLE handle)
{
    auto* session = static_cast<CLiveSession*>(handle);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Erasing decides who deletes: of two closes of one handle, only the one that finds the
        // entry goes on, and the other returns 1. The delete is outside the lock for the same
        // reason as in LVR_Shutdown.
        if (!g_sessions.erase(session))
            return 1;
    }
    delete session;
    return 0;
}

int LVR_EnableAudio(LVR_HANDLE handle, int enable)
{
    CLiveSession* session = Known(handle);
    if (!session)
        return 1;
    // Zero sends nothing and still returns 0; it does not turn running audio off.
    if (enable)
        session->EnableAudio();
    return 0;
}

int LVR_GetBitRate(LVR_HANDLE handle, int* kbps)
{
    CLiveSession* session = Known(handle);
    if (!session || !kbps)
        return 1;
    *kbps = session->BitRateKbps();
    return 0;
}

int LVR_OpenSnapshot(LVR_HANDLE* session, const char* idNo, int channel)
{
    if (!session)
        return 1;
    *session = nullptr;
    if (!idNo || channel < 0)
        return 1;
    // The SnapshotKind argument selects the snapshot constructor, which takes no stream or
    // connection mode.
    auto* snapshot = new CLiveSession(CLiveSession::SnapshotKind{}, idNo, channel);
    std::lock_guard<std::mutex> guard(g_lock);
    g_sessions.insert(snapshot);
    *session = snapshot;
    return 0;
}

int LVR_SetSnapshotMsgCB(LVR_HANDLE handle, void* user, LVR_SnapshotMsgCallback callback)
{
    CLiveSession* session = Known(handle);
    if (!session || !session->IsSnapshot())
        return 1;
    session->SetMessageCallback(user, callback);
    return 0;
}

int LVR_SetSnapshotDataCB(LVR_HANDLE handle, void* user, LVR_SnapshotDataCallback callback)
{
    CLiveSession* session = Known(handle);
    if (!session || !session->IsSnapshot())
        return 1;
    session->SetSnapshotDataCallback(user, callback);
    return 0;
}

int LVR_StartSnapshot(LVR_HANDLE handle)
{
    CLiveSession* session = Known(handle);
    // Groups as (session && IsSnapshot()) ? Start() : 1, so an unknown handle and a live session's
    // handle both give 1.
    return session && session->IsSnapshot() ? session->Start() : 1;
}

int LVR_StopSnapshot(LVR_HANDLE handle)
{
    CLiveSession* session = Known(handle);
    return session && session->IsSnapshot() ? session->Stop() : 1;
}

int LVR_CloseSnapshot(LVR_HANDLE handle)
{
    return LVR_CloseLive(handle);
}
