// The 45 ASF_ functions of libQuillan.so.
#include "base/TickClock.h"
#include "common/CBaseThread.h"
#include "common/CLiveHandles.h"
#include "common/CommonHelpers.h"
#include "decoder/include/Quillan.h"
#include "decoder/src/CConvertJob.h"
#include "decoder/src/CIndexFile.h"
#include "decoder/src/CMultiPlayer.h"
#include "decoder/src/QuillanUtil.h"

#include <cstring>
#include <mutex>
#include <typeindex>
#include <typeinfo>

namespace {

// Guards g_warmUp, so initialising and uninitialising cannot overlap.
std::mutex g_initLock;
// Created by the first ASF_Initialize and reused by later ones until ASF_UnInitialize deletes it.
CBaseThread* g_warmUp = nullptr;

// The handles handed out and not closed, with their kind (index builder,
// index reader, player, conversion). A closed (a second close included),
// foreign, other-kind or null handle answers 1 and is never touched.
CLiveHandles<std::type_index> g_live;

// The kind comes from the pointer's static type, so an object must be added as the same T that its
// other functions check for.
template <typename T>
void AddLive(T* object)
{
    g_live.Add(object, std::type_index(typeid(T)));
}

// The kind is part of the test: a live index reader passed to a player function fails here, before
// any cast.
template <typename T>
bool IsLive(ASF_HANDLE handle)
{
    return g_live.IsLive(handle, std::type_index(typeid(T)));
}

// Removes a live handle of that kind; false when it was not one.
template <typename T>
bool TakeLive(ASF_HANDLE handle)
{
    return g_live.Take(handle, std::type_index(typeid(T)));
}

// The cast itself checks nothing, so it must follow a successful IsLive or TakeLive with the same
// T.
template <typename T>
T* As(ASF_HANDLE handle)
{
    return static_cast<T*>(handle);
}

// Each path is a fixed-size array. strnlen stops at its end, so an entry filled to the last byte
// without a terminator is still read within bounds.
std::vector<std::string> Paths(const ASF_PATH paths[], int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(paths[i], strnlen(paths[i], sizeof(ASF_PATH)));
    return out;
}

} // namespace

extern "C" {

QUILLAN_API int ASF_Initialize(void)
{
    std::lock_guard<std::mutex> guard(g_initLock);
    if (!g_warmUp)
        g_warmUp = new CBaseThread;
    // The warm-up runs on its own thread, so the caller need not wait for the codec to open; its
    // duration goes to the debug output.
    g_warmUp->StartThread([] {
        const DWORD start = GetTickCount();
        WarmUpDecoder();
        DebugPrintA(0, "1. Decoder warm-up SpanTime = %d", int(GetTickCount() - start));
        return 0u;
    });
    return 0;
}

QUILLAN_API int ASF_UnInitialize(void)
{
    std::lock_guard<std::mutex> guard(g_initLock);
    if (g_warmUp) {
        // The thread is stopped with no time limit before its object is deleted. Clearing the
        // pointer afterwards makes a second call do nothing and lets a later ASF_Initialize start
        // afresh.
        g_warmUp->StopThread(INFINITE);
        delete g_warmUp;
        g_warmUp = nullptr;
    }
    return 0;
}

QUILLAN_API int ASF_SetDDrawParam(int force)
{
    // Takes no handle, so the choice is not tied to one player. Any non-zero value, negative ones
    // included, counts as true.
    SetRgb565Rendering(force != 0);
    return 0;
}

QUILLAN_API int ASF_SetVideoParam(int show)
{
    SetVerdictLine(show != 0);
    return 0;
}

// ---- index build

QUILLAN_API int ASF_OpenIndexBuild(const char* recordPath, const char* indexPath, ASF_HANDLE* out)
{
    if (!out)
        return 1;
    *out = nullptr;
    auto* builder = new CIndexBuilder;
    // The object is registered only once Open has succeeded. On failure it is deleted here and the
    // caller's handle stays null.
    if (builder->Open(recordPath, indexPath) != 0) {
        delete builder;
        return 1;
    }
    AddLive(builder);
    *out = builder;
    return 0;
}

QUILLAN_API int ASF_SetBuildCallBack(ASF_HANDLE handle, void* user, AsfNotifyCallback callback)
{
    if (!IsLive<CIndexBuilder>(handle))
        return 1;
    As<CIndexBuilder>(handle)->SetCallBack(user, callback);
    return 0;
}

QUILLAN_API int ASF_GetBuildTotalSecond(ASF_HANDLE handle, int* seconds)
{
    // The handle is tested before the pointer, and both before the builder is used; either failing
    // gives 1 and leaves the output unwritten.
    if (!IsLive<CIndexBuilder>(handle) || !seconds)
        return 1;
    *seconds = As<CIndexBuilder>(handle)->GetTotalSecond();
    return 0;
}

QUILLAN_API int ASF_StartIndexBuild(ASF_HANDLE handle)
{
    // A handle that is not live gives 1; otherwise the builder's own result is passed on.
    return IsLive<CIndexBuilder>(handle) ? As<CIndexBuilder>(handle)->Start() : 1;
}

QUILLAN_API int ASF_StopIndexBuild(ASF_HANDLE handle)
{
    return IsLive<CIndexBuilder>(handle) ? As<CIndexBuilder>(handle)->Stop() : 1;
}

QUILLAN_API int ASF_CloseIndexBuild(ASF_HANDLE handle)
{
    // The handle leaves the registry before the object is deleted, so it never names a destroyed
    // builder there.
    if (!TakeLive<CIndexBuilder>(handle))
        return 1;
    delete As<CIndexBuilder>(handle);
    return 0;
}

// ---- index read

QUILLAN_API int ASF_OpenIndexReader(const char* indexPath, ASF_HANDLE* out)
{
    // Here the output is written only on success; after a failure the caller's variable keeps its
    // old value.
    if (!out)
        return 1;
    auto* reader = new CIndexReader;
    if (reader->Open(indexPath) != 0) {
        delete reader;
        return 1;
    }
    AddLive(reader);
    *out = reader;
    return 0;
}

QUILLAN_API int ASF_SetReaderCallBack(ASF_HANDLE handle, void* user, AsfNotifyCallback callback)
{
    if (!IsLive<CIndexReader>(handle))
        return 1;
    As<CIndexReader>(handle)->SetCallBack(user, callback);
    return 0;
}

QUILLAN_API int ASF_GetIndexFileInfo(ASF_HANDLE handle, ASF_SYSTEMTIME out[2])
{
    if (!IsLive<CIndexReader>(handle) || !out)
        return 1;
    // The caller must provide room for two time entries; only a null array is caught.
    As<CIndexReader>(handle)->GetFileInfo(out);
    return 0;
}

QUILLAN_API int ASF_StartIndexReader(ASF_HANDLE handle)
{
    return IsLive<CIndexReader>(handle) ? As<CIndexReader>(handle)->Start() : 1;
}

QUILLAN_API int ASF_StopIndexReader(ASF_HANDLE handle)
{
    return IsLive<CIndexReader>(handle) ? As<CIndexReader>(handle)->Stop() : 1;
}

QUILLAN_API int ASF_CloseIndexReader(ASF_HANDLE handle)
{
    // The kind must match here too: closing a builder's handle through this function gives 1 and
    // leaves the builder open.
    if (!TakeLive<CIndexReader>(handle))
        return 1;
    delete As<CIndexReader>(handle);
    return 0;
}

// ---- player

QUILLAN_API int ASF_OpenFile(const ASF_PATH paths[], void* windows[], int count, ASF_HANDLE* out)
{
    // The count is checked before any path is read, as Paths trusts it. The windows array is
    // handed to Open as it came.
    if (!paths || !out || count < 1 || count > CMultiPlayer::kMaxChannels)
        return 1;
    const std::vector<std::string> names = Paths(paths, count);
    // These pointers lead into the strings of names, so names must stay alive and unchanged until
    // Open returns.
    std::vector<const char*> raw;
    for (const auto& n : names)
        raw.push_back(n.c_str());
    auto* player = new CMultiPlayer;
    if (player->Open(raw.data(), windows, count) != 0) {
        delete player;
        return 1;
    }
    // From here the caller owns the player through its handle and ends it with ASF_CloseFile.
    AddLive(player);
    *out = player;
    return 0;
}

QUILLAN_API int ASF_CloseFile(ASF_HANDLE handle)
{
    // Taking the handle out first makes a repeated close answer 1 instead of deleting twice.
    if (!TakeLive<CMultiPlayer>(handle))
        return 1;
    delete As<CMultiPlayer>(handle);
    return 0;
}

QUILLAN_API int ASF_GetFileInfo(ASF_HANDLE handle, _tagAsfFileInfo* info)
{
    if (!IsLive<CMultiPlayer>(handle) || !info)
        return 1;
    As<CMultiPlayer>(handle)->GetFileInfo(info);
    return 0;
}

QUILLAN_API int ASF_GetTerminalInfo(ASF_HANDLE handle, char buffer[100])
{
    if (!IsLive<CMultiPlayer>(handle) || !buffer)
        return 1;
    // The result is the player's own, so unlike ASF_GetFileInfo a live handle and a good buffer do
    // not by themselves give 0.
    return As<CMultiPlayer>(handle)->GetTerminalInfo(buffer);
}

QUILLAN_API int ASF_GetIOName(ASF_HANDLE handle, char buffer[180])
{
    if (!IsLive<CMultiPlayer>(handle) || !buffer)
        return 1;
    return As<CMultiPlayer>(handle)->GetIOName(buffer);
}

QUILLAN_API int ASF_AdjustedWndRect(ASF_HANDLE handle)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    As<CMultiPlayer>(handle)->AdjustWindows();
    return 0;
}

QUILLAN_API int ASF_Play(ASF_HANDLE handle)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    // Play reports nothing back, so 0 says only that the handle was a live player. The same holds
    // for stop, pause and single step.
    As<CMultiPlayer>(handle)->Play();
    return 0;
}

QUILLAN_API int ASF_Stop(ASF_HANDLE handle)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    As<CMultiPlayer>(handle)->Stop();
    return 0;
}

QUILLAN_API int ASF_Pause(ASF_HANDLE handle, int pause)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    // The C int becomes a bool: 0 passes false, and any other value asks for a pause.
    As<CMultiPlayer>(handle)->Pause(pause != 0);
    return 0;
}

QUILLAN_API int ASF_PlayOneByOne(ASF_HANDLE handle)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    As<CMultiPlayer>(handle)->PlayOneByOne();
    return 0;
}

QUILLAN_API int ASF_SetPlayRate(ASF_HANDLE handle, int rate)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    // The rate goes on unchanged; no range is checked at this level.
    As<CMultiPlayer>(handle)->SetPlayRate(rate);
    return 0;
}

QUILLAN_API int ASF_GetPlayTime(ASF_HANDLE handle, int* ms)
{
    // A null output is refused before the player is asked for its time.
    if (!IsLive<CMultiPlayer>(handle) || !ms)
        return 1;
    *ms = As<CMultiPlayer>(handle)->GetPlayTime();
    return 0;
}

QUILLAN_API int ASF_SetPlayTime(ASF_HANDLE handle, int ms)
{
    // Unlike the play rate, a seek can fail, so the player's result reaches the caller.
    return IsLive<CMultiPlayer>(handle) ? As<CMultiPlayer>(handle)->SetPlayTime(ms) : 1;
}

QUILLAN_API int ASF_ShowOSDText(ASF_HANDLE handle, int channel, const char* text, int x, int y)
{
    // Channel, text and position are not checked here; the player's result tells whether they were
    // accepted.
    return IsLive<CMultiPlayer>(handle) ? As<CMultiPlayer>(handle)->ShowOSDText(channel, text, x, y) : 1;
}

QUILLAN_API int ASF_SetBFrameCallBack(ASF_HANDLE handle, void* user, AsfDataFrameCallback callback)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    // The user pointer is passed along with the callback and is not examined here.
    As<CMultiPlayer>(handle)->SetBFrameCallBack(user, callback);
    return 0;
}

QUILLAN_API int ASF_SetEndCallBack(ASF_HANDLE handle, void* user, AsfEndCallback callback)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    As<CMultiPlayer>(handle)->SetEndCallBack(user, callback);
    return 0;
}

QUILLAN_API int ASF_PlaySound(ASF_HANDLE handle, int channel)
{
    // Starting sound names a channel and returns the player's result, while ASF_StopSound takes no
    // channel and gives 0 for a live player.
    return IsLive<CMultiPlayer>(handle) ? As<CMultiPlayer>(handle)->PlaySound(channel) : 1;
}

QUILLAN_API int ASF_StopSound(ASF_HANDLE handle)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    As<CMultiPlayer>(handle)->StopSound();
    return 0;
}

QUILLAN_API int ASF_SetVolume(ASF_HANDLE handle, int volume)
{
    if (!IsLive<CMultiPlayer>(handle))
        return 1;
    // The volume is forwarded as given, and the caller gets 0 whatever its value.
    As<CMultiPlayer>(handle)->SetVolume(volume);
    return 0;
}

QUILLAN_API int ASF_SetDecCallBack(ASF_HANDLE handle, void*, void*)
{
    // The two pointers are accepted but not used; the answer depends only on whether the handle is
    // a live player.
    return IsLive<CMultiPlayer>(handle) ? 0 : 1;
}

QUILLAN_API int ASF_SetDisplayCallBack(ASF_HANDLE handle, void*, void*)
{
    return IsLive<CMultiPlayer>(handle) ? 0 : 1;
}

QUILLAN_API int ASF_CaptureBMP(ASF_HANDLE handle, int channel, const char* path)
{
    // The channel and path go to the player unchecked, and its result is returned.
    return IsLive<CMultiPlayer>(handle) ? As<CMultiPlayer>(handle)->CaptureBMP(channel, path) : 1;
}

QUILLAN_API int ASF_CaptureJPEG(ASF_HANDLE handle, int, const char*)
{
    return IsLive<CMultiPlayer>(handle) ? 0 : 1;
}

// ---- conversion

QUILLAN_API int ASF_OpenConvert(const ASF_PATH paths[], int count, int reEncode, int audioChannel, ASF_HANDLE* out)
{
    // From 1 to 10 sources are accepted, checked before Paths walks the array. The audio channel
    // is left for Open to judge.
    if (!paths || !out || count < 1 || count > 10)
        return 1;
    auto* job = new CConvertJob;
    // The temporary list of paths lives until Open returns, so no separate copy is kept here.
    if (job->Open(Paths(paths, count), reEncode != 0, audioChannel) != 0) {
        delete job;
        return 1;
    }
    AddLive(job);
    *out = job;
    return 0;
}

QUILLAN_API int ASF_GetConvertFileInfo(ASF_HANDLE handle, _tagConvertFileInfo* info)
{
    if (!IsLive<CConvertJob>(handle) || !info)
        return 1;
    As<CConvertJob>(handle)->GetFileInfo(info);
    return 0;
}

QUILLAN_API int ASF_SetConvertCallBack(ASF_HANDLE handle, void* user, AsfNotifyCallback callback)
{
    if (!IsLive<CConvertJob>(handle))
        return 1;
    // Needs an open conversion, so a caller wanting notice from the beginning sets this between
    // ASF_OpenConvert and ASF_StartConvert.
    As<CConvertJob>(handle)->SetCallBack(user, callback);
    return 0;
}

QUILLAN_API int ASF_StartConvert(ASF_HANDLE handle, int startMs, int endMs, const char* aviPath)
{
    // The time range and the output path are passed on unchecked; 1 also stands for a handle that
    // is not a live conversion.
    return IsLive<CConvertJob>(handle) ? As<CConvertJob>(handle)->Start(startMs, endMs, aviPath) : 1;
}

QUILLAN_API int ASF_StopConvert(ASF_HANDLE handle)
{
    return IsLive<CConvertJob>(handle) ? As<CConvertJob>(handle)->Stop() : 1;
}

QUILLAN_API int ASF_CloseConvert(ASF_HANDLE handle)
{
    // Only a live conversion is taken and deleted; a null or already closed handle ends here with
    // 1.
    if (!TakeLive<CConvertJob>(handle))
        return 1;
    delete As<CConvertJob>(handle);
    return 0;
}

} // extern "C"
