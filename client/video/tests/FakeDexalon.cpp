/*
 * Answers the decoder's C calls without decoding, and keeps what the player did in one
 * process-wide object for the test to read. Decoders are counted, frames go to one list and
 * several control calls leave their names in another, while the remaining calls just answer 0. The
 * draw callback is stored but not called here, so a test has to call it to play a drawn picture.
 * The state outlives a test, so Reset must run between tests.
 */
#include "client/video/tests/FakeDexalon.h"

#include "common/FrameTags.h"

FakeDexalon& FakeDexalon::Get()
{
    static FakeDexalon fake;
    return fake;
}

void FakeDexalon::Reset()
{
    std::lock_guard lock(mutex);
    frames.clear();
    calls.clear();
    inputResult = 0;
    captureResult = 0;
    created = destroyed = 0;
    draw = nullptr;
    drawUser = nullptr;
}

namespace {
int g_decoder;
// Locks the mutex itself, and std::mutex is not recursive: a caller must not hold it.
void Note(const char* call)
{
    std::lock_guard lock(FakeDexalon::Get().mutex);
    FakeDexalon::Get().calls.push_back(call);
}
} // namespace

// Every decoder gets the same non-null dummy address, so only the created and destroyed counts
// tell decoders apart.
int DXL_CreateDecoder(void*, DXL_HANDLE* out)
{
    {
        std::lock_guard lock(FakeDexalon::Get().mutex);
        ++FakeDexalon::Get().created;
    }
    *out = &g_decoder;
    return 0;
}
int DXL_DestroyDecoder(DXL_HANDLE)
{
    std::lock_guard lock(FakeDexalon::Get().mutex);
    ++FakeDexalon::Get().destroyed;
    return 0;
}
int DXL_OpenStream(DXL_HANDLE, int, int, int)
{
    return 0;
}
int DXL_SetWindow(DXL_HANDLE, void*)
{
    return 0;
}
int DXL_SetDrawCB(DXL_HANDLE, void* user, DXL_DrawCallback callback)
{
    std::lock_guard lock(FakeDexalon::Get().mutex);
    FakeDexalon::Get().draw = callback;
    FakeDexalon::Get().drawUser = user;
    return 0;
}
// The key test comes first, so a tag both tests accept becomes a key frame; one that neither
// accepts gives type 0.
int DXL_ConvertFrameType(void*, uint32_t tag, int* type)
{
    *type = FrameTag::IsKeyVideo(tag) ? DXL_FRAME_VIDEO_KEY : FrameTag::IsVideo(tag) ? DXL_FRAME_VIDEO : 0;
    return 0;
}
// Records the frame before answering, so frames also holds those refused through inputResult.
int DXL_InputFrame(DXL_HANDLE, const void*, int length, int type, uint32_t, uint32_t)
{
    std::lock_guard lock(FakeDexalon::Get().mutex);
    FakeDexalon::Get().frames.push_back({static_cast<uint32_t>(type), length});
    return FakeDexalon::Get().inputResult;
}
int DXL_ResetBuffer(DXL_HANDLE)
{
    Note("ResetBuffer");
    return 0;
}
int DXL_SetPlayMode(DXL_HANDLE, int)
{
    Note("SetPlayMode");
    return 0;
}
int DXL_SetDelayRange(DXL_HANDLE, int, int)
{
    Note("SetDelayRange");
    return 0;
}
int DXL_SoundOn(DXL_HANDLE)
{
    Note("SoundOn");
    return 0;
}
int DXL_SoundOff(DXL_HANDLE)
{
    Note("SoundOff");
    return 0;
}
int DXL_SetVolume(DXL_HANDLE, int)
{
    Note("SetVolume");
    return 0;
}
int DXL_UpdateWindowSize(DXL_HANDLE)
{
    return 0;
}
int DXL_Refresh(DXL_HANDLE)
{
    return 0;
}
int DXL_CapturePicture(DXL_HANDLE, const char*)
{
    Note("CapturePicture");
    return FakeDexalon::Get().captureResult;
}
