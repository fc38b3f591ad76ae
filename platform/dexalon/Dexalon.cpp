/*
 * Turns the C calls of the decoder front end into calls on CDxlDecoder objects. A handle is the
 * decoder's own address, and the set of live decoders decides whether it counts: creating adds to
 * it, destroying takes out of it, and the other calls that take a handle look it up before they
 * forward. One mutex guards that set and the separate table of render modes, and it is not held
 * while a decoder does its work.
 */
#include "platform/dexalon/Dexalon.h"

#include "common/FrameTags.h"
#include "platform/dexalon/CDxlDecoder.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

std::mutex g_lock;
std::map<void*, std::pair<int, int>> g_modes; // guarded by g_lock
std::set<CDxlDecoder*> g_decoders;            // guarded by g_lock

// Compares the handle as an address only, so a null, freed or foreign one is refused without being
// read through. The lock is released on return, before the caller uses the decoder.
CDxlDecoder* Known(DXL_HANDLE handle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto* decoder = static_cast<CDxlDecoder*>(handle);
    return g_decoders.count(decoder) ? decoder : nullptr;
}

} // namespace

int DXL_SetDisplayMode(void* context, int rgb16, int d3d9)
{
    if (!context)
        return 1;
    std::lock_guard<std::mutex> guard(g_lock);
    // Flags are stored as 0 or 1, so rgb16 = 5 reads back as 1. Setting a context again replaces
    // its pair.
    g_modes[context] = {rgb16 ? 1 : 0, d3d9 ? 1 : 0};
    return 0;
}

int DXL_GetDisplayMode(void* context, int* rgb16, int* d3d9)
{
    if (!rgb16 || !d3d9)
        return 1;
    *rgb16 = 0;
    *d3d9 = 0;
    // Tested after the flags are zeroed, so a null context still leaves both at 0; only a null out
    // pointer leaves them unwritten.
    if (!context)
        return 1;
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_modes.find(context);
    if (it == g_modes.end())
        return 1;
    *rgb16 = it->second.first;
    *d3d9 = it->second.second;
    return 0;
}

int DXL_CreateDecoder(void*, DXL_HANDLE* out)
{
    if (!out)
        return -1;
    *out = nullptr;
    auto* decoder = new CDxlDecoder();
    // A decoder enters the set only once Init has succeeded, so the handle of a failed one never
    // gets out.
    if (!decoder->Init()) {
        delete decoder;
        return -1;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_decoders.insert(decoder);
    *out = decoder;
    return 0;
}

int DXL_DestroyDecoder(DXL_HANDLE handle)
{
    auto* decoder = static_cast<CDxlDecoder*>(handle);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Looking up and removing are one step under the lock: of two calls with the same handle,
        // one deletes and the other gets -1.
        if (!g_decoders.erase(decoder))
            return -1;
    }
    // Deleted outside the lock, so calls on other decoders need not wait for this one's teardown.
    delete decoder;
    return 0;
}

int DXL_OpenStream(DXL_HANDLE handle, int, int, int bufferBytes)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->OpenStream(bufferBytes) : -1;
}

int DXL_SetWindow(DXL_HANDLE handle, void* window)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->SetWindow(static_cast<QWidget*>(window)) : -1;
}

int DXL_SetDrawCB(DXL_HANDLE handle, void* user, DXL_DrawCallback callback)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->SetDrawCallback(user, callback);
    return 0;
}

int DXL_SetUserDataCB(DXL_HANDLE handle, void* user, DXL_UserDataCallback callback)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->SetUserDataCallback(user, callback);
    return 0;
}

int DXL_ConvertFrameType(void*, uint32_t tag, int* type)
{
    if (!type)
        return -1;
    *type = DXL_FRAME_UNKNOWN;
    // Key frames are tested first because IsVideo holds for their tags too. A tag that matches
    // nothing still returns 0, with the type left at DXL_FRAME_UNKNOWN.
    if (FrameTag::IsKeyVideo(tag))
        *type = DXL_FRAME_VIDEO_KEY;
    else if (FrameTag::IsVideo(tag))
        *type = DXL_FRAME_VIDEO;
    else if (FrameTag::IsAudio(tag))
        *type = DXL_FRAME_AUDIO;
    else if (FrameTag::IsUserData(tag))
        *type = DXL_FRAME_USER;
    return 0;
}

int DXL_InputFrame(DXL_HANDLE handle, const void* data, int length, int type, uint32_t timeLow, uint32_t timeHigh)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->InputFrame(data, length, type, timeLow, timeHigh) : -1;
}

int DXL_ResetBuffer(DXL_HANDLE handle)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->ResetBuffer() : -1;
}

int DXL_SetPlayMode(DXL_HANDLE handle, int mode)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->SetPlayMode(mode) : -1;
}

int DXL_SetDelayRange(DXL_HANDLE handle, int minMs, int maxMs)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->SetDelayRange(minMs, maxMs) : -1;
}

int DXL_Pause(DXL_HANDLE handle, int pause)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->Pause(pause != 0);
    return 0;
}

int DXL_SetSpeed(DXL_HANDLE handle, int step)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->SetSpeed(step) : -1;
}

int DXL_GetPlayTime(DXL_HANDLE handle, uint32_t* ms)
{
    CDxlDecoder* d = Known(handle);
    // On failure *ms keeps the caller's value.
    if (!d || !ms)
        return -1;
    *ms = d->PlayTime();
    return 0;
}

int DXL_SetPlayTime(DXL_HANDLE handle, uint32_t ms)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->SetPlayTime(ms);
    return 0;
}

int DXL_SoundOn(DXL_HANDLE handle)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->SoundOn();
    return 0;
}

int DXL_SoundOff(DXL_HANDLE handle)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->SoundOff();
    return 0;
}

int DXL_SetVolume(DXL_HANDLE handle, int volume)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->SetVolume(volume);
    return 0;
}

int DXL_UpdateWindowSize(DXL_HANDLE handle)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->UpdateWindowSize();
    return 0;
}

int DXL_Refresh(DXL_HANDLE handle)
{
    CDxlDecoder* d = Known(handle);
    if (!d)
        return -1;
    d->Refresh();
    return 0;
}

int DXL_CapturePicture(DXL_HANDLE handle, const char* fileName)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->Capture(fileName) : -1;
}

int DXL_GetStats(DXL_HANDLE handle, DxlStats* stats)
{
    CDxlDecoder* d = Known(handle);
    if (!d || !stats)
        return -1;
    *stats = d->Stats();
    return 0;
}

QImage DXL_GetPicture(DXL_HANDLE handle)
{
    CDxlDecoder* d = Known(handle);
    // There is no result code here: an unknown handle gives a null image.
    return d ? d->Picture() : QImage();
}

const char* DXL_GetAudioBackend(DXL_HANDLE handle)
{
    CDxlDecoder* d = Known(handle);
    return d ? d->AudioBackend() : "";
}
